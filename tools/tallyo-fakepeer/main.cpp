// tallyo-fakepeer --port N
//
// Stands in for the desk's web peers on 127.0.0.1:N, to try the desk by hand with every Deploy address
// pointing here:
// - SMS gateway: both sends answer "1", the balance query "500";
// - short-URL service: every long address gets a short link on this peer ("http://127.0.0.1:N/s/<k>"),
//   which answers with a redirect to that long address;
// - QR upload server: PUT answers 201, HEAD 200.
// Prints the method, the path and the mobile parameter of each request, one line each; never the query
// otherwise, so no password or token reaches the screen.

#include "desk/support/fake_gateway.h"

#include <QCoreApplication>
#include <QHash>
#include <QStringList>

#include <cstdio>

namespace {

QByteArray queryValue(const QByteArray &query, const QByteArray &name)
{
    for (const QByteArray &pair : query.split('&'))
        if (pair.startsWith(name + '=')) return pair.mid(name.size() + 1);
    return {};
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool ok = false;
    const int port = args.size() == 3 && args.at(1) == QLatin1String("--port") ? args.at(2).toInt(&ok) : 0;
    if (!ok || port < 1 || port > 65535) {
        std::fprintf(stderr, "usage: tallyo-fakepeer --port N\n"
                             "Answers as the SMS gateway, the short-URL service and the QR upload server on "
                             "127.0.0.1:N.\n");
        return 2;
    }

    fakegw::FakeGateway peer(static_cast<quint16>(port));
    if (peer.port() == 0) {
        std::fprintf(stderr, "Cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    const QByteArray self = "http://127.0.0.1:" + QByteArray::number(port);
    // Only the peer's thread touches these.
    QList<QByteArray> links;

    peer.setResponder([self, &links](const fakegw::Request &r) -> std::optional<fakegw::Script> {
        const QByteArray mobile = queryValue(r.query, "mobile");
        std::printf("%s %s%s%s\n", r.method.constData(), r.path.constData(),
                    mobile.isEmpty() ? "" : " mobile=", mobile.constData());
        std::fflush(stdout);

        if (r.path == "/sendSms.do" || r.path == "/sendManySms.do") return fakegw::Script::reply("1");
        if (r.path == "/balance.do") return fakegw::Script::reply("500");
        if (r.path == "/2/short_url/shorten.json") {
            const QByteArray longUrl = QByteArray::fromPercentEncoding(queryValue(r.query, "url_long"));
            // It goes into a Location header later.
            if (longUrl.isEmpty() || longUrl.contains('\r') || longUrl.contains('\n'))
                return fakegw::Script::reply(R"({"error":"bad url_long"})", 400);
            links.append(longUrl);
            const QByteArray link = self + "/s/" + QByteArray::number(links.size());
            return fakegw::Script::reply(R"({"urls":[{"result":true,"url_short":")" + link + R"(","type":0}]})");
        }
        if (r.method == "GET" && r.path.startsWith("/s/")) {
            const int k = r.path.mid(3).toInt();
            if (k >= 1 && k <= links.size())
                return fakegw::Script::rawBytes("HTTP/1.1 302 Found\r\nLocation: " + links.at(k - 1) +
                                                "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        }
        if (r.method == "PUT") return fakegw::Script::reply(QByteArray(), 201);
        if (r.method == "HEAD") return fakegw::Script::reply(QByteArray(), 200);
        return fakegw::Script::reply(QByteArray(), 404);
    });

    std::printf("tallyo-fakepeer listening on 127.0.0.1:%d\n", port);
    std::fflush(stdout);
    return app.exec();
}
