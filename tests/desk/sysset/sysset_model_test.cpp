// The settings dialog's model: every control round-trips through the store and the file, the number boxes
// are checked before anything is taken over, texts are cleaned and capped, and the SMS account is saved on
// its own.

#include "settings/uglobalvar.h"
#include "sysset/sysset_model.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Settings pass through three forms here: the model's boxes, a store object and the text of
// vtqd.ini. The tests edit the model, save it, and then look at the store in memory, at the raw
// bytes of the file and at another store read anew from disk. That third view proves that a value
// was really written and not just remembered. The fixture has to install the default file, read it
// into the store and load the model, in that order, before a test can save anything.
QByteArray readAll(const QString &p)
{
    QFile f(p);
    // The marker text cannot be mistaken for an empty file, so a comparison shows whether the file
    // was there at all.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// GoogleTest builds a new fixture object for each test, so every test has its own directory, store
// and model, and the directory goes away with the object.
class SysSetModelTest : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so no test works on a half-filled
    // store.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(UGlobalvar::InstallDefaultIni(dir.path()));
        store = fresh();
        ASSERT_TRUE(store.ReadSysSetIni(dir.path()));
        model.load(store);
    }

    // Stores made here share one key path inside the temporary directory. A password saved through
    // one of them can therefore be read through the next.
    UGlobalvar fresh() const
    {
        UGlobalvar g;
        g.setKeyFilePath(dir.filePath(QStringLiteral("key/vtqd.key")));
        return g;
    }
    UGlobalvar readBack() const
    {
        UGlobalvar g = fresh();
        // EXPECT is used because ASSERT returns without a value and does not compile in a function
        // that returns one.
        EXPECT_TRUE(g.ReadSysSetIni(dir.path()));
        return g;
    }
    QString ini() const { return dir.filePath(QStringLiteral("vtqd.ini")); }
    int linesStarting(const QByteArray &start) const
    {
        int n = 0;
        // The match is by prefix: "PlaySound=" counts that key alone, while a bare key name would
        // also count longer keys that begin with it.
        for (const QByteArray &line : readAll(ini()).split('\n')) n += line.startsWith(start) ? 1 : 0;
        return n;
    }

    QTemporaryDir dir;
    UGlobalvar store;
    SysSetModel model;
};

// Gives every control a value that differs from the default file's, saves, and reads it back into a
// fresh store and model: each control shows what was entered.
TEST_F(SysSetModelTest, EveryControlRoundTripsThroughTheFile)
{
    QHash<QString, QVariant> entered;
    int n = 0;
    // The loop follows the model's own field table, so a new field is tested without a change
    // here. A new kind needs its own case, or its field is compared with its default value only.
    for (const SysSetModel::Field &f : SysSetModel::fields()) {
        const QString key = QLatin1String(f.key);
        // The counter makes most values unique to their field, so a value stored under the wrong
        // key is noticed. Checks and choices can only be flipped.
        ++n;
        switch (f.kind) {
        case SysSetModel::Kind::Check:
            model.setChecked(key, !model.checked(key));
            break;
        case SysSetModel::Kind::Text:
            // Blanks, quotes and an equals sign inside the value test the quoting and the
            // splitting of a line at its first "=".
            model.setText(key, QStringLiteral("文字%1 \"q\" =x").arg(n));
            break;
        case SysSetModel::Kind::LongText:
            // With a one-digit counter the piece has 11 characters, so eight copies give 88.
            model.setText(key, QStringLiteral("{Name} 长文字%1").arg(n).repeated(8));
            break;
        case SysSetModel::Kind::Notice:
            model.setText(key, QStringLiteral("a\nb"));
            break;
        case SysSetModel::Kind::Number:
            // Values above 1000 pass the checks that refuse an empty box or a zero.
            model.setText(key, QString::number(1000 + n));
            break;
        case SysSetModel::Kind::Choice:
            // This flips 0 and 1, so it suits choices with exactly two positions.
            model.setPosition(key, 1 - model.position(key));
            break;
        case SysSetModel::Kind::Colour:
            model.setPosition(key, 0x123456 + n);
            break;
        case SysSetModel::Kind::List:
            model.setPosition(key, 3 + n);
            break;
        }
        // The value is taken from the model after its own cleaning, not from what was typed. The
        // later comparisons thus test storing alone.
        entered.insert(key, model.value(key));
    }
    ASSERT_TRUE(model.save(store, dir.path())) << model.message().toStdString() << model.lastError().toStdString();

    SysSetModel again;
    again.load(readBack());
    for (const SysSetModel::Field &f : SysSetModel::fields()) {
        const QString key = QLatin1String(f.key);
        EXPECT_EQ(again.value(key), entered.value(key)) << f.key;
    }
    // The model's "\n" becomes CR LF in the store and "<#10>" in the file, which keeps the notice
    // on one line there.
    EXPECT_EQ(readBack().Notice, QStringLiteral("a\r\nb"));
    EXPECT_TRUE(readAll(ini()).contains("Notice=a<#10>b\n") || readAll(ini()).contains("Notice=a<#10>b\r\n"));
    // The store took the same values as the file.
    SysSetModel fromStore;
    // Without this comparison, a save that wrote the file but left the running store at its old
    // values would pass.
    fromStore.load(store);
    for (const SysSetModel::Field &f : SysSetModel::fields())
        EXPECT_EQ(fromStore.value(QLatin1String(f.key)), entered.value(QLatin1String(f.key))) << f.key;
}

TEST_F(SysSetModelTest, ColoursAreWindowsValues)
{
    // 16777201 is 0xFFFFF1 with red in the lowest byte: red 0xF1 = 241, green 255, blue 255.
    // Reading it as RGB would swap red and blue.
    EXPECT_EQ(model.position(QStringLiteral("NoticeFontColor")), 16777201);
    EXPECT_EQ(UGlobalvar::toColor(16777201), QColor(241, 255, 255));
    model.setPosition(QStringLiteral("WriteFontColor"), UGlobalvar::fromColor(QColor(241, 255, 255)));
    ASSERT_TRUE(model.save(store, dir.path()));
    EXPECT_EQ(readBack().WriteFontColor, 16777201);
}

// A failed check changes neither the store nor the file; the four first checks come in their order
// before any other empty box.
TEST_F(SysSetModelTest, ValidationLeavesStoreAndFileUnchanged)
{
    struct Case {
        // A list, because the cases about order need two bad boxes at once.
        QList<QPair<const char *, const char *>> boxes;
        const char *message;
    };
    const Case cases[] = {
        {{{"printNumber", ""}}, "对不起，打印份数设置错误，请重新输入！"},
        {{{"PaperWidth", "0"}}, "对不起，纸张宽度设置错误，请重新输入！"},
        {{{"PaperHeight", "0"}}, "对不起，纸张高度设置错误，请重新输入！"},
        {{{"PaperHeight", ""}}, "对不起，纸张高度设置错误，请重新输入！"},
        {{{"FontSize", "0"}}, "对不起，字体大小设置错误，请重新输入！"},
        {{{"RecTop", ""}}, "对不起，截取区域上边距设置错误，请重新输入！"},
        {{{"GroupNoLeft", ""}}, "对不起，显示座位号左边距设置错误，请重新输入！"},
        // Order: the copies before the width, the four before the others.
        {{{"PaperWidth", "0"}, {"printNumber", ""}}, "对不起，打印份数设置错误，请重新输入！"},
        {{{"NoticeLeft", ""}, {"FontSize", "0"}}, "对不起，字体大小设置错误，请重新输入！"},
    };
    const QByteArray before = readAll(ini());
    for (const Case &c : cases) {
        // A new model per case keeps one case's bad box from causing the next case's message.
        SysSetModel m;
        m.load(store);
        // These two edits are valid. If save took over good fields before it met the bad one, they
        // would show up in the store.
        m.setText(QStringLiteral("PrintTitle"), QStringLiteral("changed"));
        m.setChecked(QStringLiteral("PlaySound"), !store.PlaySound);
        for (const auto &b : c.boxes) m.setText(QLatin1String(b.first), QString::fromUtf8(b.second));
        const UGlobalvar was = store;
        EXPECT_FALSE(m.save(store, dir.path()));
        EXPECT_EQ(m.message(), QString::fromUtf8(c.message));
        EXPECT_EQ(store.PrintTitle, was.PrintTitle);
        EXPECT_EQ(store.PlaySound, was.PlaySound);
        EXPECT_EQ(store.PaperWidth, was.PaperWidth);
        EXPECT_EQ(readAll(ini()), before);
    }
}

TEST_F(SysSetModelTest, WelcomeTextOverItsStoredCapIsRefused)
{
    // 60 + "<#10>" + 62 = 127 is allowed; one more is not.
    const QString ok = QString(60, QLatin1Char('a')) + QLatin1Char('\n') + QString(62, QLatin1Char('b'));
    // The typed text has 123 characters, but its break counts as five in the stored form, which
    // gives 127. A text over the cap is refused here, not cut.
    model.setText(QStringLiteral("Notice"), ok);
    EXPECT_TRUE(model.validate().isEmpty());
    model.setText(QStringLiteral("Notice"), ok + QLatin1Char('c'));
    EXPECT_EQ(model.validate(), QStringLiteral("对不起，欢迎词显示模板过长，请重新输入！"));
    // CR LF counts as one break.
    model.setText(QStringLiteral("Notice"), QStringLiteral("a\r\nb"));
    EXPECT_EQ(model.text(QStringLiteral("Notice")), QStringLiteral("a\nb"));
}

// Hostile texts stay one value of their own key: no line of the file is added or changed but theirs.
TEST_F(SysSetModelTest, HostileTextsStayOneValue)
{
    struct Case {
        const char *key;
        QString typed;
        QString stored;
    };
    const QString big(10 * 1024, QLatin1Char('x'));
    // A line break becomes one blank, also when it is CR LF, and the ESC character is dropped. The
    // 10240 characters of the long text are cut to 127.
    const Case cases[] = {
        {"PrintTitle", QStringLiteral("x\nPlaySound=true"), QStringLiteral("x PlaySound=true")},
        {"printFootNOte", QStringLiteral("[Sys]"), QStringLiteral("[Sys]")},
        {"printContact", QStringLiteral("\"quoted\""), QStringLiteral("\"quoted\"")},
        {"SmsTemplate", QStringLiteral("a=b\r\n[Print]\x1b"), QStringLiteral("a=b [Print]")},
        {"VoinceTemplate", big, QString(127, QLatin1Char('x'))},
        {"PrintTitle", QStringLiteral(" padded "), QStringLiteral(" padded ")},
    };
    // Each save also changes the shared store, so later cases run on top of the texts saved by
    // earlier ones.
    for (const Case &c : cases) {
        SysSetModel m;
        m.load(store);
        // The first text tries to switch this setting on. Were it to break out into a line of its
        // own, the box would read back checked or the key would appear twice.
        m.setChecked(QStringLiteral("PlaySound"), false);
        m.setText(QLatin1String(c.key), c.typed);
        ASSERT_TRUE(m.save(store, dir.path()));
        SysSetModel back;
        back.load(readBack());
        EXPECT_EQ(back.text(QLatin1String(c.key)), c.stored) << c.key;
        EXPECT_FALSE(back.checked(QStringLiteral("PlaySound"))) << c.key;
        EXPECT_EQ(linesStarting("PlaySound="), 1) << c.key;
        // The footnote's value is "[Sys]" too, but its line begins with its key, so the count
        // stays at one.
        EXPECT_EQ(linesStarting("[Sys]"), 1) << c.key;
        EXPECT_EQ(linesStarting(c.key), 1) << c.key;
    }
    // Number boxes keep digits only, at most nine.
    model.setText(QStringLiteral("VideoWidth"), QStringLiteral("12ab34567890123"));
    // Dropping the letters leaves 1234567890123, and the first nine digits are kept.
    EXPECT_EQ(model.text(QStringLiteral("VideoWidth")), QStringLiteral("123456789"));
}

TEST_F(SysSetModelTest, NoListChoiceKeepsTheStoredPosition)
{
    store.cardprinter = 2;
    store.printType = 1;
    store.WriteCamera = 3;
    model.load(store);
    // -1 is the index a Qt list gives when nothing is selected. Stored as it is, it would lose the
    // printer or camera chosen earlier.
    for (const char *key : {"cardprinter", "printType", "WriteCamera"}) model.setPosition(QLatin1String(key), -1);
    ASSERT_TRUE(model.save(store, dir.path()));
    const UGlobalvar back = readBack();
    EXPECT_EQ(back.cardprinter, 2);
    EXPECT_EQ(back.printType, 1);
    EXPECT_EQ(back.WriteCamera, 3);
}

TEST_F(SysSetModelTest, FailedWriteKeepsTheStore)
{
    QFile blocker(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString below = dir.filePath(QStringLiteral("plain/sub"));  // beneath a regular file: fails for root too
    const UGlobalvar was = store;
    model.setText(QStringLiteral("PrintTitle"), QStringLiteral("new title"));
    EXPECT_FALSE(model.save(store, below));
    // The two texts tell the failures apart: message() is for a refused entry, lastError() for a
    // write that failed.
    EXPECT_TRUE(model.message().isEmpty());
    EXPECT_FALSE(model.lastError().isEmpty());
    // The store must not run ahead of the file, or the program would use settings that are gone
    // after a restart.
    EXPECT_EQ(store.PrintTitle, was.PrintTitle);

    model.smsAccount = QStringLiteral("acct");
    model.smsPasswordInput = QStringLiteral("pw");
    EXPECT_FALSE(model.saveSmsAccount(store, below));
    EXPECT_FALSE(model.lastError().isEmpty());
    EXPECT_EQ(store.SmsSerialNumber, was.SmsSerialNumber);
    EXPECT_EQ(store.SmsPassword, was.SmsPassword);
}

TEST_F(SysSetModelTest, SmsAccountIsStoredProtectedAndAnEmptyBoxKeepsThePassword)
{
    EXPECT_FALSE(model.smsPasswordStored());
    model.smsAccount = QStringLiteral("acct-1");
    model.smsPasswordInput = QStringLiteral("s3cret-pw");
    ASSERT_TRUE(model.saveSmsAccount(store, dir.path())) << model.lastError().toStdString();
    EXPECT_TRUE(model.smsPasswordStored());
    // The box is emptied after a save because an empty box means "keep the password" at the next
    // one.
    EXPECT_TRUE(model.smsPasswordInput.isEmpty());
    QByteArray file = readAll(ini());
    // The value carries the "enc1:" prefix, and the search for the plain password covers the whole
    // file, not just this key.
    EXPECT_TRUE(file.contains("SmsPassword=enc1:"));
    EXPECT_FALSE(file.contains("s3cret-pw"));
    EXPECT_EQ(readBack().SmsPassword, QStringLiteral("s3cret-pw"));

    // A fresh load never shows the stored password.
    SysSetModel again;
    again.load(readBack());
    EXPECT_TRUE(again.smsPasswordInput.isEmpty());
    EXPECT_TRUE(again.smsPasswordStored());
    // Only the account name changes here, and the password box stays empty, so the old password
    // has to survive the save.
    again.smsAccount = QStringLiteral("acct-2");
    ASSERT_TRUE(again.saveSmsAccount(store, dir.path()));
    EXPECT_EQ(readBack().SmsSerialNumber, QStringLiteral("acct-2"));
    EXPECT_EQ(readBack().SmsPassword, QStringLiteral("s3cret-pw"));
    // The main save leaves the account alone.
    EXPECT_TRUE(again.save(store, dir.path()));
    EXPECT_EQ(readBack().SmsPassword, QStringLiteral("s3cret-pw"));
}

}  // namespace
