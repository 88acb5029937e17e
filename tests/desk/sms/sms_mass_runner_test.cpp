// Mass sending against a scripted gateway on a throw-away database (SQLite, and PostgreSQL when
// configured): what goes on the wire, what is recorded, how each answer is counted, and that a stopped or
// failed run continues without sending anyone twice.

#include "gateway_settings.h"
#include "desk/meetings/meetings_fixture.h"
#include "desk/support/fake_gateway.h"
#include "sms/sms_mass_runner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <optional>

namespace {

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

using fakegw::Script;

const QByteArray kManyPath = "/sendManySms.do";

// A query parameter as the gateway reads it.
QString param(const fakegw::Request &r, const QByteArray &name)
{
    for (const QByteArray &pair : r.query.split('&')) {
        if (!pair.startsWith(name + '=')) continue;
        QByteArray v = pair.mid(name.size() + 1);
        v.replace('+', ' ');
        return QString::fromUtf8(QByteArray::fromPercentEncoding(v));
    }
    return QStringLiteral("<missing>");
}

QStringList mobilesOf(const QList<fakegw::Request> &requests)
{
    QStringList out;
    for (const fakegw::Request &r : requests) out << param(r, "mobile");
    return out;
}

QString mobile(int i)
{
    return QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0'));
}

class MassRun : public meettest::OnBackend {
protected:
    void SetUp() override
    {
        meettest::OnBackend::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NE(gw.port(), 0);
        ASSERT_TRUE(dir.isValid());
        AppContext &ctx = m->ctx;
        smstest::aimAtFakeGateway(ctx, dir.path(), gw.port());
        gw.script(kManyPath, Script::reply("1"));
        runner = std::make_unique<SmsMassRunner>(ctx);
        runner->setPauseMs(0);
        runner->client().setTimeoutMs(800);
        QObject::connect(runner.get(), &SmsMassRunner::finished, [this](const SmsMassSummary &s) {
            summary = s;
            ++finishedCount;
        });
        ASSERT_TRUE(m->addCategory(QStringLiteral("01"), u("办公室")));
    }

    // Persons P01.. with distinct mobiles, names 人1.., seats S1..; added to `meetingId` unsent.
    void addPeople(int meetingId, int n, int from = 1)
    {
        for (int i = from; i < from + n; ++i) {
            const QString emp = QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0'));
            ASSERT_TRUE(m->addPerson(emp, u("人") + QString::number(i), QStringLiteral("01"), QString()));
            ASSERT_TRUE(m->exec(QStringLiteral("UPDATE Employee SET Mobile = ?, GroupNo = ? WHERE EmpNo = ?"),
                                {mobile(i), QStringLiteral("S%1").arg(i), emp}));
            ASSERT_TRUE(m->addParticipant(meetingId, emp));
        }
    }

    // Delivers events until the run has ended.
    void waitFinished()
    {
        QElapsedTimer t;
        t.start();
        while (runner->running() && t.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
        ASSERT_FALSE(runner->running());
    }

    int sentFlags(int meetingId)
    {
        return m->count(QStringLiteral("SELECT count(*) FROM Participants WHERE MeetingId = ? AND IsSend = 1"),
                        {meetingId});
    }
    // The first column of every row, joined by ",".
    QString column(const QString &sql, const QVariantList &binds = {})
    {
        QSqlQuery q(m->ctx.conn.database());
        q.prepare(sql);
        for (const QVariant &v : binds) q.addBindValue(v);
        if (!q.exec()) return QStringLiteral("<error>");
        QStringList out;
        while (q.next()) out << q.value(0).toString();
        return out.join(QLatin1Char(','));
    }
    int logRows() { return m->count(QStringLiteral("SELECT count(*) FROM SmsLog")); }

    fakegw::FakeGateway gw;
    QTemporaryDir dir;
    std::unique_ptr<SmsMassRunner> runner;
    SmsMassSummary summary;
    int finishedCount = 0;
};

TEST_P(MassRun, TypedNumbersGoOneHundredARequest)
{
    QStringList lines;
    for (int i = 0; i < 250; ++i) lines << mobile(i);
    lines.insert(200, QStringLiteral(" ") + mobile(49));  // a duplicate further down
    lines << QStringLiteral("1380000000") << QStringLiteral("19912345678");
    ASSERT_TRUE(runner->startCustom(lines, u("会议通知※明天 9 点")));
    EXPECT_FALSE(runner->startCustom(lines, u("again")));  // one run at a time
    waitFinished();

    const QList<fakegw::Request> reqs = gw.requests();
    ASSERT_EQ(reqs.size(), 3);
    QStringList want[3];
    for (int i = 0; i < 250; ++i) want[i / 100] << mobile(i);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(reqs[k].path, kManyPath);
        EXPECT_EQ(param(reqs[k], "mobile"), want[k].join(QLatin1Char(','))) << k;
        EXPECT_EQ(param(reqs[k], "content"), u("会议通知＊明天 9 点"));
    }
    EXPECT_EQ(finishedCount, 1);
    EXPECT_TRUE(summary.success);
    EXPECT_EQ(summary.caption, u("成功"));
    EXPECT_EQ(summary.text, u("短信提交成功，请查询短信发送记录！"));
    EXPECT_EQ(logRows(), 250);
    EXPECT_EQ(m->count(QStringLiteral("SELECT count(*) FROM SmsLog WHERE CardId = ? AND Name = ? AND Num = 100"),
                       {u("自定义群发"), u("自定义群发")}),
              2);
}

// Typed numbers keep their pace by the line: every line read, a blank or invalid one too, waits its turn
// before the request its numbers fill goes out.
TEST_P(MassRun, TypedNumbersArePacedByTheLine)
{
    runner->setPauseMs(100);
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(runner->startCustom({mobile(1), u("abc"), mobile(2), u(""), mobile(1)}, u("x")));
    EXPECT_EQ(gw.requestCount(), 0);  // not before its lines' wait
    waitFinished();
    EXPECT_GE(t.elapsed(), 450);  // five lines of 100 ms; a coarse timer may fire up to 5 % early
    ASSERT_EQ(gw.requestCount(), 1);
    EXPECT_EQ(param(gw.requests()[0], "mobile"), mobile(1) + u(",") + mobile(2));
    EXPECT_TRUE(summary.success);
}

TEST_P(MassRun, TypedNumbersRefusedBeforeAnyRequest)
{
    ASSERT_TRUE(runner->startCustom({u("abc"), u("1391234567")}, u("x")));
    waitFinished();
    EXPECT_EQ(summary.ending, SmsMassSummary::Ending::NothingToSend);
    EXPECT_EQ(summary.text, u("没有可发送的手机号码，未发送短信！"));

    ASSERT_TRUE(runner->startCustom({mobile(1)}, QString(501, QLatin1Char('a'))));
    waitFinished();
    EXPECT_EQ(summary.text, u("短信内容过长，最多支持500个！"));
    EXPECT_EQ(gw.requestCount(), 0);
    EXPECT_EQ(finishedCount, 2);
}

TEST_P(MassRun, MeetingSendsPersonalTextsTwoARequest)
{
    const int meeting = m->addMeeting(u("年度工作会议"));
    const int other = m->addMeeting(u("另一个会议"));
    addPeople(meeting, 4);
    ASSERT_TRUE(
        m->exec(QStringLiteral("UPDATE Participants SET IsSend = 1 WHERE MeetingId = ? AND EmpNo = 'P03'"), {meeting}));
    ASSERT_TRUE(m->addParticipant(other, QStringLiteral("P01")));
    // A mobile with blanks around it is taken trimmed; one that is no mobile number is left out.
    ASSERT_TRUE(m->exec(QStringLiteral("UPDATE Employee SET Mobile = ? WHERE EmpNo = 'P02'"), {u(" ") + mobile(2)}));
    addPeople(meeting, 1, 5);
    ASSERT_TRUE(m->exec(QStringLiteral("UPDATE Employee SET Mobile = '1234' WHERE EmpNo = 'P05'")));

    ASSERT_TRUE(runner->startMeeting(meeting, SmsMassFilter::All, u("您好 {name}，座位{SEATNO}※{CardID}")));
    waitFinished();

    const QList<fakegw::Request> reqs = gw.requests();
    ASSERT_EQ(reqs.size(), 2);
    EXPECT_EQ(param(reqs[0], "mobile"), mobile(1) + u(",") + mobile(2));
    EXPECT_EQ(param(reqs[0], "content"), u("您好人1，座位S1＊P01※您好人2，座位S2＊P02"));
    EXPECT_EQ(param(reqs[1], "mobile"), mobile(4));
    EXPECT_EQ(param(reqs[1], "content"), u("您好人4，座位S4＊P04"));

    EXPECT_EQ(summary.text, u("短信提交成功，请查询短信发送记录！"));
    EXPECT_EQ(
        column(QStringLiteral("SELECT Mobile || ':' || Num FROM SmsLog WHERE CardId = ? AND Name = ? ORDER BY ID"),
               {u("群发"), u("群发")}),
        mobile(1) + u(":1,") + mobile(2) + u(":2,") + mobile(4) + u(":1"));
    EXPECT_EQ(sentFlags(meeting), 4);  // P05 has no mobile number
    EXPECT_EQ(sentFlags(other), 0);

    // Nothing is left to send.
    ASSERT_TRUE(runner->startMeeting(meeting, SmsMassFilter::All, u("x")));
    waitFinished();
    EXPECT_EQ(summary.text, u("没有可发送的手机号码，未发送短信！"));
    EXPECT_EQ(gw.requestCount(), 2);
}

// A person number that ends in a blank the desk keeps (U+3000, not trimmed by the person editor) is
// claimed as stored: the participant is sent to and recorded, not dropped from the run as taken elsewhere.
TEST_P(MassRun, PersonNumberIsClaimedAsStored)
{
    const int meeting = m->addMeeting(u("会"));
    const QString emp = u("P09\u3000");
    ASSERT_TRUE(m->addPerson(emp, u("人9"), QStringLiteral("01"), QString()));
    ASSERT_TRUE(m->exec(QStringLiteral("UPDATE Employee SET Mobile = ? WHERE EmpNo = ?"), {mobile(9), emp}));
    ASSERT_TRUE(m->addParticipant(meeting, emp));
    ASSERT_TRUE(runner->startMeeting(meeting, SmsMassFilter::All, u("t")));
    waitFinished();
    ASSERT_EQ(gw.requestCount(), 1);
    EXPECT_EQ(param(gw.requests()[0], "mobile"), mobile(9));
    EXPECT_EQ(summary.counts.total, 1);
    EXPECT_EQ(summary.counts.accepted, 1);
    EXPECT_EQ(sentFlags(meeting), 1);
}

// Every recipient sent to by another desk between the press and the claims: nothing went from this desk,
// and the run says so rather than reporting a successful submission.
TEST_P(MassRun, EveryoneTakenElsewhereIsNothingToSend)
{
    const int meeting = m->addMeeting(u("会"));
    addPeople(meeting, 3);
    ASSERT_TRUE(runner->startMeeting(meeting, SmsMassFilter::All, u("t")));
    ASSERT_TRUE(runner->running());
    ASSERT_TRUE(m->exec(QStringLiteral("UPDATE Participants SET IsSend = 1 WHERE MeetingId = ?"), {meeting}));
    waitFinished();
    EXPECT_EQ(gw.requestCount(), 0);
    EXPECT_FALSE(summary.success);
    EXPECT_EQ(summary.ending, SmsMassSummary::Ending::NothingToSend);
    EXPECT_EQ(summary.caption, u("提示"));
    EXPECT_EQ(summary.text, u("没有可发送的手机号码，未发送短信！"));
}

// One answer per request; the run goes on after failures and ends on an account-wide code.
TEST_P(MassRun, OutcomeTable)
{
    const int meeting = m->addMeeting(u("会"));
    addPeople(meeting, 18);
    const Script answers[] = {Script::reply("1"), Script::reply("0"), Script::reply("abc"), Script::reply("", 500),
                              Script::reply("1"), Script::close(),    Script::hang(),       Script::reply("2")};
    for (const Script &s : answers) gw.queue(kManyPath, s);
    int progressCalls = 0;
    QObject::connect(runner.get(), &SmsMassRunner::progress, [&](const SmsMassProgress &) { ++progressCalls; });

    ASSERT_TRUE(runner->startMeeting(meeting, SmsMassFilter::All, u("t{EmpNo}")));
    waitFinished();

    EXPECT_EQ(gw.requestCount(), 8);  // P17 and P18 are never sent to
    EXPECT_EQ(finishedCount, 1);
    EXPECT_EQ(summary.ending, SmsMassSummary::Ending::Aborted);
    EXPECT_EQ(summary.counts.accepted, 4);
    EXPECT_EQ(summary.counts.failed, 4);
    EXPECT_EQ(summary.counts.unknown, 8);
    EXPECT_EQ(summary.caption, u("错误"));
    QString reason = smsSendCodeText(2, false);
    while (reason.endsWith(u("！"))) reason.chop(1);
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(summary.text, u("短信群发已停止：") + reason + u("。未发送的人员可再按“马上发送”继续。"));
    EXPECT_GE(progressCalls, 8);

    EXPECT_EQ(column(QStringLiteral("SELECT EmpNo FROM Participants WHERE MeetingId = ? AND IsSend = 1 ORDER BY EmpNo"),
                     {meeting}),
              u("P01,P02,P09,P10"));
    EXPECT_EQ(column(QStringLiteral("SELECT Content FROM SmsLog ORDER BY ID")), u("tP01,tP02,tP09,tP10"));
}

TEST_P(MassRun, FailuresCountedAndFiveInARowEndTheRun)
{
    const int meeting = m->addMeeting(u("会"));
    addPeople(meeting, 6);
    gw.queue(kManyPath, Script::reply("1"));
    gw.queue(kManyPath, Script::reply("0"));
    ASSERT_TRUE(runner->startMeeting(meeting, SmsMassFilter::All, u("t")));
    waitFinished();
    EXPECT_EQ(summary.ending, SmsMassSummary::Ending::Done);
    EXPECT_FALSE(summary.success);
    EXPECT_EQ(summary.caption, u("提示"));
    EXPECT_EQ(summary.text, u("短信群发结束：共6条，已提交4条，失败2条，结果未知0条，请查询短信发送记录！"));

    // The refused pair goes on the next press; a gateway that is not there ends the run after five requests.
    ASSERT_TRUE(m->exec(QStringLiteral("UPDATE Participants SET IsSend = 0 WHERE MeetingId = ?"), {meeting}));
    addPeople(meeting, 6, 7);
    gw.queue(kManyPath, Script::reply("1"));
    for (int i = 0; i < 5; ++i) gw.queue(kManyPath, Script::reply("x", 503));
    gw.clear();
    ASSERT_TRUE(runner->startMeeting(meeting, SmsMassFilter::All, u("t")));
    waitFinished();
    EXPECT_EQ(gw.requestCount(), 6);
    EXPECT_EQ(summary.ending, SmsMassSummary::Ending::Aborted);
    EXPECT_EQ(summary.counts.unknown, 10);
    EXPECT_EQ(sentFlags(meeting), 2);
}

TEST_P(MassRun, UnknownResultsAreSaidToMaySendAgain)
{
    const int meeting = m->addMeeting(u("会"));
    addPeople(meeting, 3);
    gw.queue(kManyPath, Script::reply("5"));
    ASSERT_TRUE(runner->startMeeting(meeting, SmsMassFilter::All, u("t")));
    waitFinished();
    EXPECT_EQ(summary.text, u("短信群发结束：共3条，已提交1条，失败0条，结果未知2条，请查询短信发送记录！"
                              "结果未知的人员可能已收到短信，再按“马上发送”会再次发送。"));
    EXPECT_EQ(sentFlags(meeting), 1);
}

TEST_P(MassRun, StopAndContinueReachEachNumberOnce)
{
    const int meeting = m->addMeeting(u("会"));
    addPeople(meeting, 20);
    for (int i = 0; i < 3; ++i) gw.queue(kManyPath, Script::reply("1"));
    gw.queue(kManyPath, Script::hold(Script::reply("1")));
    ASSERT_TRUE(runner->startMeeting(meeting, SmsMassFilter::All, u("t")));
    ASSERT_TRUE(gw.waitForRequests(4));
    QElapsedTimer t;
    t.start();
    while (gw.heldCount() == 0 && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(runner->requestInFlight());
    runner->stop();
    EXPECT_TRUE(runner->running());  // the request in flight is answered first
    ASSERT_TRUE(gw.release());
    waitFinished();
    EXPECT_EQ(gw.requestCount(), 4);
    EXPECT_EQ(summary.ending, SmsMassSummary::Ending::Stopped);
    EXPECT_EQ(summary.text, u("短信群发已停止：已提交8条，未发送12条。"));
    EXPECT_EQ(sentFlags(meeting), 8);

    // Pressing again continues; a refused request leaves its people for the press after.
    gw.queue(kManyPath, Script::reply("0"));
    ASSERT_TRUE(runner->startMeeting(meeting, SmsMassFilter::All, u("t")));
    waitFinished();
    EXPECT_EQ(summary.counts.total, 12);
    EXPECT_EQ(summary.counts.failed, 2);
    ASSERT_TRUE(runner->startMeeting(meeting, SmsMassFilter::All, u("t")));
    waitFinished();
    EXPECT_TRUE(summary.success);
    EXPECT_EQ(summary.counts.total, 2);

    QMap<QString, int> reached;
    for (const QString &list : mobilesOf(gw.requests()))
        for (const QString &n : list.split(QLatin1Char(','))) ++reached[n];
    EXPECT_EQ(reached.size(), 20);
    EXPECT_EQ(reached.value(mobile(9)), 2);  // the refused request's pair
    EXPECT_EQ(reached.value(mobile(10)), 2);
    for (auto it = reached.cbegin(); it != reached.cend(); ++it) {
        if (it.key() != mobile(9) && it.key() != mobile(10)) {
            EXPECT_EQ(it.value(), 1) << it.key().toStdString();
        }
    }
    EXPECT_EQ(m->count(QStringLiteral("SELECT count(DISTINCT Mobile) FROM SmsLog")), 20);
    EXPECT_EQ(logRows(), 20);
    EXPECT_EQ(sentFlags(meeting), 20);
}

// The screen may stop the run from its progress slot: the run ends there, once.
TEST_P(MassRun, StopFromProgressEndsOnce)
{
    QStringList lines;
    for (int i = 0; i < 300; ++i) lines << mobile(i);
    QObject::connect(runner.get(), &SmsMassRunner::progress, [&](const SmsMassProgress &p) {
        if (p.accepted == 100) runner->stop();
    });
    ASSERT_TRUE(runner->startCustom(lines, u("x")));
    waitFinished();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(gw.requestCount(), 1);
    EXPECT_EQ(finishedCount, 1);
    EXPECT_EQ(summary.text, u("短信群发已停止：已提交100条，未发送200条。"));
}

// A gateway that refuses the link: nothing left the desk, every claim given back, the run goes on.
TEST_P(MassRun, RefusedPortCountsAsFailed)
{
    const int meeting = m->addMeeting(u("会"));
    addPeople(meeting, 4);
    quint16 closed = 0;
    {
        QTcpServer s;
        ASSERT_TRUE(s.listen(QHostAddress::LocalHost, 0));
        closed = s.serverPort();
    }
    m->ctx.settings.WriteDeploySetting(dir.path(), QStringLiteral("SmsGatewayPort"), QString::number(closed));
    ASSERT_TRUE(runner->startMeeting(meeting, SmsMassFilter::All, u("t")));
    waitFinished();
    EXPECT_EQ(summary.ending, SmsMassSummary::Ending::Done);
    EXPECT_EQ(summary.text, u("短信群发结束：共4条，已提交0条，失败4条，结果未知0条，请查询短信发送记录！"));
    EXPECT_EQ(sentFlags(meeting), 0);
    EXPECT_EQ(logRows(), 0);
}

// A personal text over the limit is refused for that person alone; the others of the request go.
TEST_P(MassRun, OverlongPersonalTextIsRefused)
{
    const int meeting = m->addMeeting(u("会"));
    addPeople(meeting, 3);
    ASSERT_TRUE(
        m->exec(QStringLiteral("UPDATE Employee SET Name = ? WHERE EmpNo = 'P02'"), {QString(40, QLatin1Char('n'))}));
    ASSERT_TRUE(runner->startMeeting(meeting, SmsMassFilter::All, QString(470, QLatin1Char('t')) + u("{Name}")));
    waitFinished();
    EXPECT_EQ(mobilesOf(gw.requests()), QStringList({mobile(1), mobile(3)}));
    EXPECT_EQ(summary.counts.failed, 1);
    EXPECT_EQ(summary.counts.accepted, 2);
    EXPECT_EQ(column(QStringLiteral("SELECT EmpNo FROM Participants WHERE IsSend = 0")), u("P02"));
}

// Two desks on one meeting, each with its own connection: each participant reaches the gateway once.
TEST_P(MassRun, TwoDesksOnOneMeetingSendEachOnce)
{
    const int meeting = m->addMeeting(u("会"));
    addPeople(meeting, 15);
    AppContext other;
    other.settings = m->ctx.settings;
    ASSERT_TRUE(desktest::connectContext(other, m->db));
    SmsMassRunner second(other);
    second.setPauseMs(0);
    ASSERT_TRUE(runner->startMeeting(meeting, SmsMassFilter::All, u("t")));
    ASSERT_TRUE(second.startMeeting(meeting, SmsMassFilter::All, u("t")));
    QElapsedTimer t;
    t.start();
    while ((runner->running() || second.running()) && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_FALSE(runner->running() || second.running());

    QStringList reached;
    for (const QString &list : mobilesOf(gw.requests())) reached << list.split(QLatin1Char(','));
    EXPECT_EQ(reached.size(), 15);
    reached.removeDuplicates();
    EXPECT_EQ(reached.size(), 15);
    EXPECT_EQ(runner->counts().accepted + second.counts().accepted, 15);
    EXPECT_EQ(logRows(), 15);
}

TEST_P(MassRun, ShortLinksFillUrlSlot)
{
    const int meeting = m->addMeeting(u("会"));
    addPeople(meeting, 3);
    AppContext &ctx = m->ctx;
    ctx.a_Domain = std::make_unique<TDomain>();
    ctx.a_Domain->f_ManageMode(QStringLiteral("0"));
    ctx.settings.CodePageBaseUrl = QStringLiteral("http://code.example/qr");

    // No short-link service: the long address at once.
    ASSERT_TRUE(runner->startMeeting(meeting, SmsMassFilter::All, u("{Name} {URL}")));
    waitFinished();
    ASSERT_EQ(gw.requestCount(), 2);
    EXPECT_EQ(
        param(gw.requests()[0], "content"),
        u("人1http://code.example/qr/showerweima.asq?cardid=P01※人2http://code.example/qr/showerweima.asq?cardid=P02"));

    // With the service: each person's short link, asked just before their request.
    ASSERT_TRUE(m->exec(QStringLiteral("UPDATE Participants SET IsSend = 0")));
    gw.clear();
    ctx.settings.ShortUrlHost = QStringLiteral("127.0.0.1:") + QString::number(gw.port());
    gw.scriptDefault(Script::reply(R"({"urls":[{"result":true,"url_short":"http://t.cn/ab"}]})"));
    ASSERT_TRUE(runner->startMeeting(meeting, SmsMassFilter::All, u("{Name} {URL}")));
    waitFinished();
    EXPECT_TRUE(summary.success);
    QStringList paths;
    for (const fakegw::Request &r : gw.requests()) paths << QString::fromLatin1(r.path == kManyPath ? "sms" : "link");
    EXPECT_EQ(paths.join(QLatin1Char(' ')), u("link link sms link sms"));
    EXPECT_EQ(param(gw.requests()[2], "content"), u("人1http://t.cn/ab※人2http://t.cn/ab"));

    // {url} without a code-page address: nothing is sent.
    ASSERT_TRUE(m->exec(QStringLiteral("UPDATE Participants SET IsSend = 0")));
    gw.clear();
    ctx.a_Domain->f_ManageMode(QStringLiteral("2"));
    ASSERT_TRUE(runner->startMeeting(meeting, SmsMassFilter::All, u("{url}")));
    waitFinished();
    EXPECT_EQ(summary.text, u("无法生成二维码网页地址，请检查使用单位的管理模式和二维码网页地址设置！"));
    EXPECT_EQ(gw.requestCount(), 0);
    EXPECT_EQ(sentFlags(meeting), 0);
}

TEST_P(MassRun, TimedStartWaitsAndCanBeStopped)
{
    QDateTime startsAt;
    QObject::connect(runner.get(), &SmsMassRunner::progress, [&](const SmsMassProgress &p) { startsAt = p.startsAt; });
    ASSERT_TRUE(runner->startCustom({mobile(1)}, u("x"), QDateTime::currentDateTime().addSecs(3600)));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(runner->running());
    EXPECT_TRUE(startsAt.isValid());
    EXPECT_EQ(gw.requestCount(), 0);
    runner->stop();
    EXPECT_FALSE(runner->running());
    EXPECT_EQ(summary.text, u("短信群发已停止：已提交0条，未发送1条。"));

    // A time already past sends at once.
    ASSERT_TRUE(runner->startCustom({mobile(1)}, u("x"), QDateTime::currentDateTime().addSecs(-60)));
    waitFinished();
    EXPECT_TRUE(summary.success);
    EXPECT_EQ(gw.requestCount(), 1);
}

MEET_ON_BACKENDS(MassRun);

}  // namespace
