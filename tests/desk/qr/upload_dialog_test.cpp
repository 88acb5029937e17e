// The dialog "上传二维码" offscreen against a loopback upload server, with the settings it reads written
// the way the desk writes them (the token protected in "vtqd.ini").

#include "app/app_context.h"
#include "app/messenger.h"
#include "desk/support/shots.h"
#include "qr/qr_uploader.h"
#include "qr/trans_qr_code_img_form.h"
#include "upload_server.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using uploadtest::UploadServer;
using uploadtest::waitFor;

namespace {

// Drives the upload dialog through its buttons and checks what the user sees against what a local
// HTTP server received. The fixture writes the export folder, server address and token to a
// settings file in a temporary directory, sets the manage mode, and builds the dialog from the
// shared context. Settings and mode must therefore be in place before open(). Message boxes land
// in a recorder, so tests wait on it while the event loop runs, then compare texts, widget states
// and request counts.
const QString kToken = QStringLiteral("upl-9f3c-token");

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // WriteOnly truncates, so writing over an existing file replaces its whole content. A short
    // write counts as failure.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class UploadDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion in SetUp makes gtest skip the test body, so no test runs without a
        // folder or a listening server.
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(server.listening());
        images = QDir(home.path()).filePath("wximage");
        ASSERT_TRUE(QDir().mkpath(images));
        ctx.setMessenger(&msgs);
        // The key path is set before the token is written, which keeps the key inside the
        // temporary directory too.
        ctx.settings.setKeyFilePath(QDir(home.path()).filePath("key/vtqd.key"));
        ASSERT_TRUE(ctx.settings.WriteDeploySetting(home.path(), "QrExportFolder", images));
        ASSERT_TRUE(ctx.settings.WriteDeploySetting(home.path(), "QrUploadServerAddress", server.base()));
        ASSERT_TRUE(ctx.settings.WriteDeploySetting(home.path(), "QrUploadToken", kToken));
        // Mode 1 sends nothing when the dialog is shown, so request counts start from zero unless
        // a test picks another mode.
        setManageMode("1");
    }
    void TearDown() override
    {
        if (dlg) dlg->close();
    }

    void setManageMode(const QString &mode)
    {
        ctx.a_Domain = std::make_unique<TDomain>();
        ctx.a_Domain->f_ManageMode(mode);
    }
    void addJpegs(int n)
    {
        // Names count from 1: addJpegs(2) gives 20241.jpg and 20242.jpg. The space after \xD8 also
        // ends the hex escape.
        for (int i = 1; i <= n; ++i)
            ASSERT_TRUE(writeFile(QDir(images).filePath(QStringLiteral("2024%1.jpg").arg(i)), "\xFF\xD8 jpeg"));
    }
    TfrmTransQrCodeImg &open()
    {
        // On a repeated call the new dialog is built before the assignment destroys the old one,
        // so references from an earlier open() dangle afterwards.
        dlg = std::make_unique<TfrmTransQrCodeImg>(ctx);
        dlg->show();
        return *dlg;
    }
    bool waitMessage()
    {
        // Returns false when no message arrives within waitFor's default of 5000 ms.
        return waitFor([this] { return !msgs.empty(); });
    }

    // Members are destroyed in reverse order: the dialog goes first, then the context it was built
    // from, then the messenger that context points to.
    QTemporaryDir home;
    QString images;
    UploadServer server;
    RecordingMessenger msgs;
    AppContext ctx;
    std::unique_ptr<TfrmTransQrCodeImg> dlg;
};

TEST_F(UploadDialog, UploadsTheExportFolderAndSaysSo)
{
    addJpegs(3);
    ASSERT_TRUE(writeFile(QDir(images).filePath("readme.txt"), "not a picture"));
    // A directory and a symbolic link, both with a .jpg name, must be left out like the text file,
    // so the total stays at 3.
    ASSERT_TRUE(QDir(images).mkpath("old.jpg"));
    ASSERT_TRUE(QFile::link(QDir(images).filePath("20241.jpg"), QDir(images).filePath("copy.jpg")));

    TfrmTransQrCodeImg &d = open();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("上传二维码"));
    EXPECT_EQ(d.ui().localFolderEdit->text(), images);
    EXPECT_EQ(d.ui().folderLabel->text(), QStringLiteral("二维码导出默认文件夹 ") + images);
    EXPECT_EQ(d.ui().remoteFolderEdit->text(), QStringLiteral("homepage/erweima"));
    EXPECT_FALSE(d.ui().remoteFolderEdit->isVisible());
    EXPECT_EQ(d.ui().uploadButton->text(), QStringLiteral("开始上传"));
    EXPECT_EQ(d.ui().abortButton->text(), QStringLiteral("中断上传"));
    EXPECT_EQ(d.ui().closeButton->text(), QStringLiteral("关 闭"));
    // Gives a wrongly sent connection check time to reach the server before the label and the
    // count are read.
    uploadtest::settle(100);
    EXPECT_EQ(d.ui().statusLabel->text(), QStringLiteral("状态")) << "mode 1 asks nothing at show";
    EXPECT_EQ(server.count(), 0);

    d.ui().uploadButton->click();
    ASSERT_TRUE(waitMessage());
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("上传二维码成功！")});
    EXPECT_EQ(msgs.last().caption, QStringLiteral("提示"));
    EXPECT_EQ(msgs.last().icon, MsgIcon::Information);
    EXPECT_EQ(d.ui().totalBox->value(), 3);
    EXPECT_EQ(d.ui().doneBox->value(), 3);
    EXPECT_EQ(d.ui().overallBar->value(), d.ui().overallBar->maximum());
    desktest::shot(&d, "upload-qr-done");
    ASSERT_EQ(server.count(), 3);
    // Several uploads can be in flight at once, so the loop checks each request without relying on
    // file order.
    for (const auto &r : server.requests()) {
        EXPECT_EQ(r.method, "PUT");
        EXPECT_EQ(r.body, "\xFF\xD8 jpeg");
        EXPECT_EQ(r.header("Authorization"), "Bearer " + kToken.toUtf8()) << "the token read back from the file";
    }
}

TEST_F(UploadDialog, AFailedFileOrNoBindingSaysTheUploadFailed)
{
    struct Case {
        const char *why;
        const char *mode;
        // 0 scripts no failure; the server then keeps its default status.
        int failingStatus;
        // The number of requests expected at the server: 2 in the first case, because both files
        // are sent although one fails.
        int requests;
    };
    const Case cases[] = {
        {"one file answered 500", "1", 500, 2},
        {"manage mode 2 binds nothing", "2", 0, 0},
        {"a manage mode that is no number", "x", 0, 0},
    };
    addJpegs(2);
    for (const Case &c : cases) {
        UploadServer s;
        if (c.failingStatus) s.answer("/homepage/erweima/20242.jpg", c.failingStatus);
        // Each case points the setting at its own server, so the fixture's server must see
        // nothing.
        ASSERT_TRUE(ctx.settings.WriteDeploySetting(home.path(), "QrUploadServerAddress", s.base()));
        setManageMode(QString::fromLatin1(c.mode));
        msgs.clear();
        TfrmTransQrCodeImg &d = open();
        d.ui().uploadButton->click();
        ASSERT_TRUE(waitMessage()) << c.why;
        // Leaves room for a second message or a late request, which the exact comparisons below
        // would catch.
        uploadtest::settle(50);
        EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("上传二维码失败！")}) << c.why;
        EXPECT_EQ(s.count(), c.requests) << c.why;
        EXPECT_EQ(server.count(), 0) << c.why;
        EXPECT_TRUE(d.ui().uploadButton->isEnabled()) << c.why;
    }
}

TEST_F(UploadDialog, AbortSaysWhetherAnUploadRanAndClosingAbortsSilently)
{
    addJpegs(6);
    TfrmTransQrCodeImg &d = open();
    // Nothing is running yet, and the message is expected as soon as click() returns, without the
    // event loop.
    d.ui().abortButton->click();
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("上传中断失败！")});
    EXPECT_EQ(msgs.last().icon, MsgIcon::Information);
    msgs.clear();

    // Unanswered requests keep the upload running until the abort. With six files, the wait below
    // can only succeed if MaxInFlight is at most 6.
    server.hold();
    d.ui().uploadButton->click();
    EXPECT_FALSE(d.ui().uploadButton->isEnabled());
    ASSERT_TRUE(waitFor([&] { return server.count() == QrUploader::MaxInFlight; }));
    d.ui().abortButton->click();
    // Answers come only after the abort; replies to sockets already deleted are skipped. The
    // unchanged count afterwards shows that no waiting file was started.
    server.release();
    uploadtest::settle(300);
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("上传中断成功！")}) << "alone: no failure after it";
    EXPECT_EQ(server.count(), QrUploader::MaxInFlight);
    EXPECT_TRUE(d.ui().uploadButton->isEnabled());
    msgs.clear();

    // Closing during an upload ends it without a word.
    server.hold();
    d.ui().uploadButton->click();
    // The server never resets its count, so the second run adds another MaxInFlight to the first.
    ASSERT_TRUE(waitFor([&] { return server.count() == 2 * QrUploader::MaxInFlight; }));
    d.close();
    // Checked before any events run, so close() itself must stop the uploader.
    EXPECT_FALSE(d.uploader().isRunning());
    server.release();
    uploadtest::settle(300);
    EXPECT_TRUE(msgs.empty()) << msgs.texts().join('|').toStdString();
    EXPECT_EQ(server.count(), 2 * QrUploader::MaxInFlight);
}

TEST_F(UploadDialog, ModeZeroAsksTheServerAtShow)
{
    struct Case {
        const char *why;
        int status;  // 0: nobody listens
        const char *shown;
    };
    const Case cases[] = {
        {"the server answers", 200, "连接成功"},
        {"the token is refused", 401, "连接失败"},
        {"forbidden", 403, "连接失败"},
        {"nobody listens", 0, "连接失败"},
    };
    setManageMode("0");
    for (const Case &c : cases) {
        // Held by pointer so the last case can destroy the server after its address is saved,
        // leaving a port without a listener.
        auto s = std::make_unique<UploadServer>();
        s->defaultStatus = c.status;
        ASSERT_TRUE(ctx.settings.WriteDeploySetting(home.path(), "QrUploadServerAddress", s->base()));
        if (c.status == 0) s.reset();
        TfrmTransQrCodeImg &d = open();
        // The label starts as "状态"; any other text means the check has finished, and the next line
        // decides which result it was.
        ASSERT_TRUE(waitFor([&] { return d.ui().statusLabel->text() != QStringLiteral("状态"); })) << c.why;
        EXPECT_EQ(d.ui().statusLabel->text(), QString::fromUtf8(c.shown)) << c.why;
        if (s) {
            ASSERT_EQ(s->count(), 1) << c.why;
            EXPECT_EQ(s->requests()[0].method, "HEAD");
        }
        EXPECT_TRUE(msgs.empty()) << "the status bar only";
    }
}

TEST_F(UploadDialog, TheTokenIsStoredOnlyInProtectedForm)
{
    const QString ini = QDir(home.path()).filePath("vtqd.ini");
    QByteArray text = readFile(ini);
    EXPECT_FALSE(text.contains(kToken.toUtf8()));
    EXPECT_TRUE(text.contains("QrUploadToken=enc1:")) << text.constData();

    // A second settings object shares only the key file and the ini with the first, so the token
    // must come from disk and not from memory.
    UGlobalvar back;
    back.setKeyFilePath(ctx.settings.keyFilePath());
    ASSERT_TRUE(back.ReadSysSetIni(home.path()));
    EXPECT_EQ(back.QrUploadToken, kToken);
    EXPECT_EQ(back.deployString("QrUploadToken"), kToken);

    // A token typed into the file by hand is protected by the desk's next write.
    ASSERT_TRUE(writeFile(ini, "[Deploy]\nQrUploadToken=typed-by-hand\n"));
    ASSERT_TRUE(back.ReadSysSetIni(home.path()));
    // Writes a different setting on purpose: the token line has to be converted along with it.
    ASSERT_TRUE(back.WriteDeploySetting(home.path(), "QrExportFolder", images));
    text = readFile(ini);
    EXPECT_FALSE(text.contains("typed-by-hand"));
    // Reading once more shows that the converted value still yields the typed text.
    ASSERT_TRUE(back.ReadSysSetIni(home.path()));
    EXPECT_EQ(back.QrUploadToken, QStringLiteral("typed-by-hand"));
}

}  // namespace
