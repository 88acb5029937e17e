#include "settings/secretbox.h"
#include "settings/uglobalvar.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
}

struct UmaskScope {
    explicit UmaskScope(mode_t m) : old(::umask(m)) {}
    ~UmaskScope() { ::umask(old); }
    mode_t old;
};

}  // namespace

// With no umask at all the key's new folders and the key are still only the owner's; a folder that
// was there before keeps its mode.
TEST(KeyFile, NewFoldersArePrivateWhateverTheUmask)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("config")));
    ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath(QStringLiteral("config"))).constData(), 0755), 0);
    const QString key = dir.filePath(QStringLiteral("config/tallyo/deep/vtqd.key"));
    {
        UmaskScope open(0);
        SecretBox box(key);
        ASSERT_TRUE(box.protect(QStringLiteral("pw"), QStringLiteral("SmsPassword")))
            << box.errorString().toStdString();
    }
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("config/tallyo"))), mode_t(0700));
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("config/tallyo/deep"))), mode_t(0700));
    EXPECT_EQ(modeOf(key), mode_t(0600));
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("config"))), mode_t(0755));
}

// An existing key others may read: ours is narrowed to 0600 (saying so on stderr) and used; one we
// cannot narrow is refused, left as it is, and named in the settings message.
TEST(KeyFile, KeyReadableByOthersIsNarrowedOrRefused)
{
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("vtqd.key"));
    QString stored;
    {
        SecretBox box(key);
        stored = box.protect(QStringLiteral("secret-pw"), QStringLiteral("SmsPassword")).value_or(QString());
        ASSERT_FALSE(stored.isEmpty());
    }
    ASSERT_EQ(::chmod(QFile::encodeName(key).constData(), 0644), 0);
    {
        SecretBox box(key);
        testing::internal::CaptureStderr();
        const auto plain = box.reveal(stored, QStringLiteral("SmsPassword"));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(plain.value_or(QString()), QStringLiteral("secret-pw"));
        EXPECT_EQ(modeOf(key), mode_t(0600));
        EXPECT_NE(err.find(key.toStdString()), std::string::npos) << err;
        EXPECT_NE(err.find("0644"), std::string::npos) << err;
        EXPECT_NE(err.find("0600"), std::string::npos) << err;
        EXPECT_FALSE(box.keyTooOpen());
    }

    // A key of another user cannot be narrowed by us: only root can hand a file to another user here.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the key file to another user";
    ASSERT_EQ(::chmod(QFile::encodeName(key).constData(), 0644), 0);
    ASSERT_EQ(::chown(QFile::encodeName(key).constData(), 65534, 65534), 0);
    {
        SecretBox box(key);
        EXPECT_FALSE(box.reveal(stored, QStringLiteral("SmsPassword")).has_value());
        EXPECT_TRUE(box.keyTooOpen());
        EXPECT_TRUE(box.errorString().contains(key));
        EXPECT_EQ(modeOf(key), mode_t(0644));
        // Nor is a new value protected with it.
        EXPECT_FALSE(box.protect(QStringLiteral("x"), QStringLiteral("SmsPassword")).has_value());
    }
    {
        QFile ini(dir.filePath(QStringLiteral("vtqd.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Sms]\nSmsPassword=" + stored.toLatin1() + "\n");
    }
    UGlobalvar g;
    g.setKeyFilePath(key);
    EXPECT_TRUE(g.ReadSysSetIni(dir.path()));
    EXPECT_TRUE(g.SmsPassword.isEmpty());
    EXPECT_EQ(g.unreadableSecrets(), QStringList{QStringLiteral("SmsPassword")});
    EXPECT_TRUE(g.keyFileTooOpen());
    EXPECT_EQ(modeOf(key), mode_t(0644));
}
