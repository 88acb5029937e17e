#include "app_fixture.h"

#include "app/main_window.h"
#include "app/run_desk.h"
#include "app/start_checks.h"
#include "data/schema.h"
#include "data/sqlite_file_check.h"
#include "settings/secretbox.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QSqlQuery>
#include <QTextStream>

#include <sys/stat.h>
#include <unistd.h>

using namespace apptest;

namespace {

// Every entry below dir: files by SHA-256 of their bytes, folders as "<path>/". Equal snapshots mean
// nothing was written, created, moved or removed.
QMap<QString, QByteArray> snapshot(const QString &dir)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(dir).relativeFilePath(path);
        if (it.fileInfo().isDir()) {
            out.insert(rel + QLatin1Char('/'), {});
            continue;
        }
        QFile f(path);
        QCryptographicHash h(QCryptographicHash::Sha256);
        if (f.open(QIODevice::ReadOnly)) h.addData(&f);
        out.insert(rel, h.result().toHex());
    }
    return out;
}

QByteArray pseudoRandom(int n, quint32 seed)
{
    QByteArray out(n, '\0');
    for (int i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        out[i] = static_cast<char>(seed >> 24);
    }
    return out;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Puts `bytes` at `path`; null bytes put a folder there instead, holding a file that must survive.
void placeAt(const QString &path, const QByteArray &bytes)
{
    if (!bytes.isNull()) return writeFile(path, bytes);
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
    writeFile(path + QStringLiteral("/inside/note.txt"), "kept");
}

// A desk database with enough rows to span many pages, closed so that its WAL is folded back in.
QByteArray healthyDatabase(const QString &scratch)
{
    const QString path = QDir(scratch).filePath(QStringLiteral("healthy.db"));
    {
        DbConnection c;
        EXPECT_TRUE(c.openSqlite(path)) << c.lastError().toStdString();
        QString error;
        EXPECT_TRUE(Schema::ensureSchema(c, nullptr, &error)) << error.toStdString();
        QSqlQuery q(c.database());
        EXPECT_TRUE(q.exec(QStringLiteral("CREATE TABLE filler (t text)")));
        for (int i = 0; i < 400; ++i) {
            q.exec(QStringLiteral("INSERT INTO filler VALUES ('%1')").arg(QString(60, QChar(u'a' + i % 26))));
        }
        c.close();
    }
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Desk {
    Context c;
    FakeLogin login;
    QString err;
    QTextStream errStream{&err};
    QString dbFile() const { return c.dir.filePath(QStringLiteral("dizozedoz.db")); }
    QString iniFile() const { return c.dir.filePath(QStringLiteral("vtqd.ini")); }

    Desk() { c.ctx.settings.setKeyFilePath(c.dir.filePath(QStringLiteral("config/tallyo/vtqd.key"))); }
};

}  // namespace

// Each damaged embedded file gives one message naming it and SQLite's finding, ends the start with 1
// before any dialog, and leaves every file in the program folder as it was.
TEST(DamagedFiles, DatabaseEndsTheStartNamingFileAndError)
{
    QTemporaryDir scratch;
    const QByteArray healthy = healthyDatabase(scratch.path());
    ASSERT_GT(healthy.size(), 8 * 4096);

    QByteArray flipped = healthy;
    quint32 seed = 7;
    for (int i = 0; i < 200; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const qsizetype at = 4096 + qsizetype(seed % quint32(flipped.size() - 4096));
        flipped[at] = static_cast<char>(flipped[at] ^ 0xFF);
    }

    const struct {
        const char *label;
        QByteArray bytes;   // the file's content; null: a folder in its place
        const char *error;  // part of the message (the SQLite error); nullptr: any finding
    } cases[] = {
        {"garbage", pseudoRandom(8192, 1), "file is not a database"},
        {"truncated", healthy.left(healthy.size() / 2), "database disk image is malformed"},
        {"folder", QByteArray(), "这是一个文件夹"},
        {"header over garbage", QByteArray("SQLite format 3\0", 16) + pseudoRandom(4080, 2), "file is not a database"},
        {"200 flipped bytes", flipped, nullptr},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.label);
        Desk d;
        ASSERT_NO_FATAL_FAILURE(placeAt(d.dbFile(), t.bytes));
        writeFile(d.iniFile(), "[Sys]\nPlaySound=false\n");
        const auto before = snapshot(d.c.dir.path());

        // The check alone.
        d.c.ctx.applyConnectionDefaults();
        EXPECT_FALSE(StartChecks::checkDatabase(d.c.ctx, d.errStream));
        ASSERT_EQ(d.c.messenger.count(), 1);
        const auto m = d.c.messenger.last();
        EXPECT_EQ(m.caption, QStringLiteral("错误信息"));
        EXPECT_EQ(m.icon, MsgIcon::Error);
        EXPECT_TRUE(m.text.contains(d.dbFile())) << m.text.toStdString();
        if (t.error) {
            EXPECT_TRUE(m.text.contains(QString::fromUtf8(t.error))) << m.text.toStdString();
        }
        EXPECT_TRUE(m.text.startsWith(QStringLiteral("数据库文件已损坏或无法读取：") + d.dbFile() + QLatin1Char('\n')))
            << m.text.toStdString();
        EXPECT_EQ(m.text.contains(QStringLiteral("SQLite 错误：")), !t.bytes.isNull()) << m.text.toStdString();
        EXPECT_TRUE(d.err.contains(d.dbFile())) << d.err.toStdString();

        // The real start-up path: exit code 1, no login, no main window.
        d.c.messenger.clear();
        EXPECT_EQ(runDesk(d.c.ctx, d.login), 1);
        EXPECT_TRUE(d.login.calls.isEmpty());
        EXPECT_EQ(MainWindow::instance(), nullptr);
        EXPECT_EQ(d.c.messenger.count(), 1);
        EXPECT_FALSE(d.c.ctx.conn.isOpen());

        // Nor does a later open write into it.
        EXPECT_FALSE(d.c.ctx.openConnection());
        EXPECT_FALSE(d.c.ctx.lastConnectError().isEmpty());

        EXPECT_EQ(snapshot(d.c.dir.path()), before);
    }
}

// What is not damage passes the check untouched: a missing file (the first start makes it), an empty
// one, a sound database, one with a writer's WAL beside it, and any file when a server is configured.
TEST(DamagedFiles, DatabaseCheckPassesWhatIsNoDamage)
{
    QTemporaryDir scratch;
    const QByteArray healthy = healthyDatabase(scratch.path());
    const struct {
        const char *label;
        QByteArray bytes;  // null: no file
        const char *node;
    } cases[] = {
        {"missing", QByteArray(), "local"},
        {"empty file", QByteArray(""), "local"},
        {"sound database", healthy, ""},
        {"server configured", pseudoRandom(4096, 3), "db.example:5432"},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.label);
        Desk d;
        if (!t.bytes.isNull()) writeFile(d.dbFile(), t.bytes);
        const auto before = snapshot(d.c.dir.path());
        d.c.ctx.settings.NodeAddress = QString::fromLatin1(t.node);
        d.c.ctx.applyConnectionDefaults();
        EXPECT_TRUE(StartChecks::checkDatabase(d.c.ctx, d.errStream));
        EXPECT_TRUE(d.c.messenger.empty()) << d.c.messenger.texts().join(u'|').toStdString();
        EXPECT_EQ(snapshot(d.c.dir.path()), before);
    }

    // A running desk's database: its latest rows are still in the WAL beside the file.
    Desk d;
    writeFile(d.dbFile(), healthy);
    DbConnection writer;
    ASSERT_TRUE(writer.openSqlite(d.dbFile()));
    QSqlQuery q(writer.database());
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO filler VALUES ('late')")));
    ASSERT_GT(QFileInfo(d.dbFile() + QStringLiteral("-wal")).size(), 0);
    EXPECT_EQ(SqliteFileCheck::run(d.dbFile()).result, SqliteFileCheck::Result::Usable);
    EXPECT_TRUE(StartChecks::checkDatabase(d.c.ctx, d.errStream));
}

// A settings file that cannot be used is named with what is wrong in one message; the desk runs on the
// defaults of an empty file, and neither the start nor any later write touches the file.
TEST(DamagedFiles, SettingsFallBackToDefaultsAndStayUntouched)
{
    const QByteArray utf16 = [] {
        const QString text = QStringLiteral("[Sys]\r\nPlaySound=false\r\n");
        QByteArray b("\xFF\xFE");
        for (QChar ch : text)
            b.append(static_cast<char>(ch.unicode() & 0xFF)).append(static_cast<char>(ch.unicode() >> 8));
        return b;
    }();
    QByteArray twoMb = "[Sys]\nPlaySound=false\n";
    while (twoMb.size() < 2 * 1024 * 1024) twoMb.append("Filler=1234567890\n");

    const struct {
        const char *label;
        QByteArray bytes;  // null: a folder in the file's place
        const char *reason;
    } cases[] = {
        {"garbage", pseudoRandom(4096, 4), "既不是 UTF-8 也不是 GBK"},
        {"NUL bytes", QByteArray("[Sys]\nPlaySound=false\nNotice=a\0b\n", 33), "第 3 行含有 NUL 字符"},
        {"truncated UTF-8", "[Sys]\nPlaySound=false\nNotice=欢迎\xE5\x85", "UTF-8 字符中间结束"},
        {"odd-length UTF-16", utf16 + "\x0A", "字节数为奇数"},
        {"2 MB", twoMb, "文件过大"},
        {"folder", QByteArray(), "这是一个文件夹"},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.label);
        Desk d;
        ASSERT_NO_FATAL_FAILURE(placeAt(d.iniFile(), t.bytes));
        const auto before = snapshot(d.c.dir.path());

        StartChecks::readSettings(d.c.ctx, d.errStream);
        ASSERT_EQ(d.c.messenger.count(), 1);
        const auto m = d.c.messenger.last();
        EXPECT_EQ(m.caption, QStringLiteral("提示"));
        EXPECT_EQ(m.icon, MsgIcon::Warning);
        EXPECT_TRUE(m.text.contains(d.iniFile())) << m.text.toStdString();
        EXPECT_TRUE(m.text.contains(QString::fromUtf8(t.reason))) << m.text.toStdString();
        EXPECT_TRUE(m.text.contains(QStringLiteral("使用默认设置"))) << m.text.toStdString();
        EXPECT_TRUE(d.err.contains(d.iniFile())) << d.err.toStdString();

        const UGlobalvar &s = d.c.ctx.settings;
        EXPECT_TRUE(s.PlaySound);
        EXPECT_EQ(s.Notice, QStringLiteral("欢迎您的光临！"));
        EXPECT_EQ(s.NoticeTop, 30);
        EXPECT_EQ(s.printType, 1);
        EXPECT_EQ(s.NodeAddress, QStringLiteral("local"));

        // Every writer of the file refuses it for the rest of the run.
        UGlobalvar &w = d.c.ctx.settings;
        EXPECT_FALSE(w.WriteSysSetIni(d.c.dir.path()));
        EXPECT_FALSE(w.WriteSmsAccount(d.c.dir.path()));
        EXPECT_FALSE(w.WriteDeploySetting(d.c.dir.path(), QStringLiteral("SmsGatewayHost"), QStringLiteral("h")));
        EXPECT_FALSE(w.WriteSystemSection(d.c.dir.path(), QStringLiteral("local"), 1, 2, 3, QStringLiteral("n"),
                                          QStringLiteral("d"), QStringLiteral("33")));

        EXPECT_EQ(snapshot(d.c.dir.path()), before);
    }
}

// Protected values that cannot be decrypted are named in the one message, beside their stderr lines;
// a sound file with sound values gives no message at all.
TEST(DamagedFiles, SettingsMessageNamesUnreadableProtectedValues)
{
    {
        Desk d;
        StartChecks::readSettings(d.c.ctx, d.errStream);  // installs and reads the shipped file
        EXPECT_TRUE(d.c.messenger.empty()) << d.c.messenger.texts().join(u'|').toStdString();
        EXPECT_TRUE(QFileInfo(d.iniFile()).isFile());
    }
    Desk d;
    writeFile(d.iniFile(), "[Sms]\nSmsPassword=enc1:!!notbase64\n[Sys]\nPlaySound=false\n"
                           "[Deploy]\nDbPassword=enc1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n");
    const auto before = snapshot(d.c.dir.path());
    StartChecks::readSettings(d.c.ctx, d.errStream);
    ASSERT_EQ(d.c.messenger.count(), 1);
    const QString text = d.c.messenger.last().text;
    EXPECT_TRUE(text.contains(d.iniFile())) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("SmsPassword、DbPassword"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("默认设置"))) << text.toStdString();
    EXPECT_TRUE(d.err.contains(QStringLiteral("SmsPassword"))) << d.err.toStdString();
    EXPECT_TRUE(d.err.contains(QStringLiteral("DbPassword"))) << d.err.toStdString();
    // The rest of the file is read as it stands.
    EXPECT_FALSE(d.c.ctx.settings.PlaySound);
    EXPECT_EQ(snapshot(d.c.dir.path()), before);
}

// A key file others may read and we cannot narrow is refused; the message names the values it would
// have opened and the key file.
TEST(DamagedFiles, SettingsMessageNamesARefusedKeyFile)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the key file to another user";
    Desk d;
    const QString key = d.c.ctx.settings.keyFilePath();
    SecretBox box(key);
    const auto stored = box.protect(QStringLiteral("pw"), QStringLiteral("SmsPassword"));
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(::chmod(QFile::encodeName(key).constData(), 0640), 0);
    ASSERT_EQ(::chown(QFile::encodeName(key).constData(), 65534, 65534), 0);
    writeFile(d.iniFile(), "[Sms]\nSmsPassword=" + stored->toLatin1() + "\n");
    const auto before = snapshot(d.c.dir.path());

    StartChecks::readSettings(d.c.ctx, d.errStream);
    ASSERT_EQ(d.c.messenger.count(), 1);
    const QString text = d.c.messenger.last().text;
    EXPECT_TRUE(text.contains(QStringLiteral("SmsPassword"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("密钥文件 %1 可被其他用户读取").arg(key))) << text.toStdString();
    EXPECT_TRUE(d.err.contains(QStringLiteral("cannot be restricted"))) << d.err.toStdString();
    EXPECT_TRUE(d.c.ctx.settings.SmsPassword.isEmpty());
    EXPECT_EQ(snapshot(d.c.dir.path()), before);
}
