/*
 * A modal dialog that uploads the QR images of a folder and shows how far the upload has come. The
 * first showEvent() gives the uploader its target through bind(), before the buttons can be used.
 * onUpload() then passes it the folder as typed, and its progress signals drive the two bars and
 * the counts until onFinished() reports the result. The upload button is disabled when a run
 * starts and comes back through either onFinished() or onAbort(), since an aborted run sends no
 * finished signal. Closing the dialog ends a run.
 */
#include "qr/trans_qr_code_img_form.h"

#include "app/form_widgets.h"
#include "app/app_context.h"
#include "app/messenger.h"
#include "meetings/meeting_service.h"
#include "qr/qr_uploader.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>

#include <limits>

namespace {

// Shows a count; the wide range matters because a spin box's default maximum of 99 would cap
// larger values.
QSpinBox *countBox(QWidget *parent)
{
    auto *b = new QSpinBox(parent);
    b->setReadOnly(true);
    b->setButtonSymbols(QAbstractSpinBox::NoButtons);
    b->setRange(0, std::numeric_limits<int>::max());
    return b;
}

using formwidgets::button;

}  // namespace

TfrmTransQrCodeImg::TfrmTransQrCodeImg(AppContext &ctx, QWidget *parent)
    : QDialog(parent), ctx_(ctx), uploader_(new QrUploader(this))
{
    setWindowTitle(QStringLiteral("上传二维码"));
    setModal(true);
    buildUi();

    connect(ui_.uploadButton, &QPushButton::clicked, this, &TfrmTransQrCodeImg::onUpload);
    connect(ui_.abortButton, &QPushButton::clicked, this, &TfrmTransQrCodeImg::onAbort);
    connect(ui_.closeButton, &QPushButton::clicked, this, &QDialog::close);
    connect(uploader_, &QrUploader::progress, this, [this](int total, int done) {
        // An empty folder reports a total of 0, and a range of 0 to 0 would turn the bar into a
        // busy indicator.
        ui_.overallBar->setRange(0, qMax(total, 1));
        ui_.overallBar->setValue(done);
        ui_.totalBox->setValue(total);
        ui_.doneBox->setValue(done);
        // A file just finished: its bar is full until the next file reports.
        if (done > 0) {
            ui_.fileBar->setRange(0, 1000);
            ui_.fileBar->setValue(1000);
        }
    });
    connect(uploader_, &QrUploader::fileProgress, this, [this](qint64 sent, qint64 total) {
        // Scaled to per mille: the bar's int range would not hold the bytes of a large file.
        ui_.fileBar->setRange(0, 1000);
        // 512000 of 2048000 bytes give 250; a total of 0 or -1 (unknown) shows an empty bar
        // instead of dividing by it.
        ui_.fileBar->setValue(total > 0 ? static_cast<int>(sent * 1000 / total) : 0);
    });
    connect(uploader_, &QrUploader::finished, this, &TfrmTransQrCodeImg::onFinished);
    connect(uploader_, &QrUploader::probed, this, [this](bool reachable) {
        ui_.statusLabel->setText(reachable ? QStringLiteral("连接成功") : QStringLiteral("连接失败"));
    });
}

TfrmTransQrCodeImg::~TfrmTransQrCodeImg() = default;

void TfrmTransQrCodeImg::buildUi()
{
    // The setting is only the initial value: onUpload() reads the edit field, so the user can give
    // another folder there.
    const QString folder = QrExporter::folderFrom(ctx_.settings);
    ui_.folderLabel = new QLabel(QStringLiteral("二维码导出默认文件夹 ") + QDir::toNativeSeparators(folder), this);
    ui_.localFolderEdit = new QLineEdit(folder, this);
    ui_.folderLabel->setBuddy(ui_.localFolderEdit);
    ui_.remoteFolderEdit = new QLineEdit(QString::fromLatin1(QrUploader::RemoteFolder), this);
    ui_.remoteFolderEdit->setReadOnly(true);
    ui_.remoteFolderEdit->hide();

    ui_.overallBar = new QProgressBar(this);
    ui_.fileBar = new QProgressBar(this);
    for (QProgressBar *b : {ui_.overallBar, ui_.fileBar}) {
        b->setRange(0, 1);
        b->setValue(0);
    }
    ui_.totalBox = countBox(this);
    ui_.doneBox = countBox(this);

    ui_.uploadButton = button(QStringLiteral("开始上传"), this);
    ui_.abortButton = button(QStringLiteral("中断上传"), this);
    ui_.closeButton = button(QStringLiteral("关 闭"), this);

    auto *bars = new QGridLayout;
    bars->addWidget(new QLabel(QStringLiteral("总体进度"), this), 0, 0);
    bars->addWidget(ui_.overallBar, 0, 1);
    bars->addWidget(new QLabel(QStringLiteral("文件进度"), this), 1, 0);
    bars->addWidget(ui_.fileBar, 1, 1);

    auto *counts = new QHBoxLayout;
    counts->addWidget(new QLabel(QStringLiteral("总共"), this));
    counts->addWidget(ui_.totalBox);
    counts->addWidget(new QLabel(QStringLiteral("个文件"), this));
    counts->addSpacing(24);
    counts->addWidget(new QLabel(QStringLiteral("第"), this));
    counts->addWidget(ui_.doneBox);
    counts->addWidget(new QLabel(QStringLiteral("个文件"), this));
    counts->addStretch();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ui_.uploadButton);
    buttons->addWidget(ui_.abortButton);
    buttons->addWidget(ui_.closeButton);

    auto *status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    ui_.statusLabel = new QLabel(QStringLiteral("状态"), status);
    ui_.statusLabel->setMinimumWidth(50);
    status->addWidget(ui_.statusLabel);

    auto *outer = new QVBoxLayout(this);
    outer->addWidget(ui_.folderLabel);
    outer->addWidget(ui_.localFolderEdit);
    outer->addWidget(ui_.remoteFolderEdit);
    outer->addLayout(bars);
    outer->addLayout(counts);
    outer->addLayout(buttons);
    outer->addWidget(status);
    resize(520, sizeHint().height());
}

void TfrmTransQrCodeImg::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!bound_) {
        // Runs once per dialog: showing it again neither reads the settings anew nor probes again.
        bound_ = true;
        bind();
    }
}

void TfrmTransQrCodeImg::bind()
{
    // Without a domain the text is empty, which gives no mode, an empty base and so an upload that
    // ends in failure without sending anything.
    const std::optional<int> mode = QrUploader::manageModeOf(ctx_.a_Domain ? ctx_.a_Domain->f_ManageMode() : QString());
    uploader_->setTarget(QrUploader::baseFor(mode, ctx_.settings.QrUploadServerAddress), ctx_.settings.QrUploadToken);
    // An empty mode does not equal 0, so only mode 0 probes; with mode 1 the target is set but the
    // status label keeps its first text.
    if (mode == 0) uploader_->probe();
}

void TfrmTransQrCodeImg::onUpload()
{
    // A false return means a run is under way, whose display must stay. After a true one no signal
    // has come yet, so the resets below cannot overwrite its progress.
    if (!uploader_->start(ui_.localFolderEdit->text())) return;
    ui_.uploadButton->setEnabled(false);
    ui_.overallBar->setRange(0, 1);
    ui_.overallBar->setValue(0);
    ui_.fileBar->setRange(0, 1);
    ui_.fileBar->setValue(0);
    ui_.totalBox->setValue(0);
    ui_.doneBox->setValue(0);
}

void TfrmTransQrCodeImg::onAbort()
{
    const bool aborted = uploader_->abort();
    ui_.uploadButton->setEnabled(true);
    ctx_.messenger().info(aborted ? QStringLiteral("上传中断成功！") : QStringLiteral("上传中断失败！"),
                          QStringLiteral("提示"));
}

void TfrmTransQrCodeImg::onFinished(bool ok)
{
    ui_.uploadButton->setEnabled(true);
    ctx_.messenger().info(ok ? QStringLiteral("上传二维码成功！") : QStringLiteral("上传二维码失败！"),
                          QStringLiteral("提示"));
}

// The close button and Escape both end up here. Stopping the run first means no result message
// appears after the dialog has gone.
void TfrmTransQrCodeImg::done(int r)
{
    // Closing ends a running upload without a word.
    uploader_->abort();
    QDialog::done(r);
}
