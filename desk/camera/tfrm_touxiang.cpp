/*
 * Takes a portrait from a live camera preview and hands it over as a JPEG file and as bytes.
 * Frames go from the camera source straight to the video panel; a snapshot picks up the panel's
 * current frame, cutting copies the box region out of the snapshot, and confirming encodes the
 * cut-out, writes it and closes the dialog with Accepted. The first showing lists the cameras and
 * starts the preview, and done() stops it again. The source is either passed in, and then has to
 * outlive the dialog, or made and owned here.
 */
#include "camera/tfrm_touxiang.h"

#include "app/app_context.h"
#include "app/messenger.h"
#include "camera/camera_source.h"
#include "camera/cutout_box.h"
#include "camera/snapshot_picture.h"
#include "camera/video_view.h"

#include <QBuffer>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace {

// On the 0 to 100 scale of QImage::save().
constexpr int JpegQuality = 90;

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

}  // namespace

QString Tfrm_Touxiang::noCameraText()
{
    return QStringLiteral("對不起，沒有找到攝像頭連接！");
}

QString Tfrm_Touxiang::noticeCaption()
{
    return QStringLiteral("提示");
}

Tfrm_Touxiang::Tfrm_Touxiang(AppContext &ctx, CameraSource *source, QWidget *parent) : QDialog(parent), ctx_(ctx)
{
    if (source) {
        source_ = source;
    } else {
        ownSource_ = makeSystemCameraSource();
        source_ = ownSource_.get();
    }

    // buildUi() passes source_ to the video panel, so the source is chosen before. The panel also
    // connects to errorOccurred first, so it is already black when onCameraError() puts up its
    // message.
    buildUi();
    connect(source_, &CameraSource::errorOccurred, this, &Tfrm_Touxiang::onCameraError);
}

void Tfrm_Touxiang::buildUi()
{
    setWindowTitle(QStringLiteral("頭像採集"));

    ui_.videoPanel = new VideoView(this);
    ui_.videoPanel->setObjectName(QStringLiteral("videoPanel"));
    ui_.videoPanel->setFixedSize(PanelWidth, PanelHeight);
    ui_.videoPanel->setSource(source_);

    ui_.snapshotPicture = new SnapshotPicture(QSize(PanelWidth, PanelHeight), this);
    ui_.snapshotPicture->setObjectName(QStringLiteral("snapshotPicture"));

    ui_.cutoutPicture = new QLabel(this);
    ui_.cutoutPicture->setObjectName(QStringLiteral("cutoutPicture"));
    ui_.cutoutPicture->setFixedSize(PreviewWidth, PreviewHeight);
    // Stretches the pixmap to the label on screen only; cutout_ keeps the size of the box.
    ui_.cutoutPicture->setScaledContents(true);
    ui_.cutoutPicture->setFrameShape(QFrame::Box);

    ui_.sizeList = new QComboBox(this);
    ui_.sizeList->setObjectName(QStringLiteral("sizeList"));
    ui_.sizeList->setEditable(false);
    ui_.sizeList->addItems(CutoutBox::sizeEntries());
    ui_.sizeList->setCurrentText(CutoutBox::defaultEntry());
    // Set by hand, because onSizeChosen() is connected only at the end of this method and misses
    // the choice made above.
    ui_.snapshotPicture->setBoxEntry(ui_.sizeList->currentText());

    ui_.cameraList = new QComboBox(this);
    ui_.cameraList->setObjectName(QStringLiteral("cameraList"));
    ui_.cameraList->setEditable(false);
    ui_.cameraList->setMinimumWidth(120);
    ui_.cameraList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ui_.cameraList->setMinimumContentsLength(12);

    ui_.snapshotButton = new QPushButton(QStringLiteral("拍  照"), this);
    ui_.cutButton = new QPushButton(QStringLiteral("補  足"), this);
    ui_.confirmButton = new QPushButton(QStringLiteral("確  認"), this);
    ui_.setButton = new QPushButton(QStringLiteral("設  定"), this);
    // In a QDialog push buttons are auto-default, so Enter could otherwise press one of them, for
    // example take a snapshot.
    for (QPushButton *b : {ui_.snapshotButton, ui_.cutButton, ui_.confirmButton, ui_.setButton})
        b->setAutoDefault(false);
    // Nothing to cut or hand over before a snapshot.
    ui_.cutButton->setEnabled(false);
    ui_.confirmButton->setEnabled(false);

    // Under each picture the controls that act on it: camera and snapshot under the live panel,
    // box size and cut-out under the snapshot, hand-over under the cut-out.
    auto *grid = new QGridLayout(this);
    grid->addWidget(ui_.videoPanel, 0, 0);
    grid->addWidget(ui_.snapshotPicture, 0, 1);
    grid->addWidget(ui_.cutoutPicture, 0, 2);

    auto *cameraRow = new QHBoxLayout;
    cameraRow->addWidget(fieldLabel(QStringLiteral("攝像頭："), this));
    cameraRow->addWidget(ui_.cameraList, 1);
    cameraRow->addWidget(ui_.setButton);
    cameraRow->addWidget(ui_.snapshotButton);
    grid->addLayout(cameraRow, 1, 0);

    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(fieldLabel(QStringLiteral("大小："), this));
    sizeRow->addWidget(ui_.sizeList);
    sizeRow->addStretch(1);
    sizeRow->addWidget(ui_.cutButton);
    grid->addLayout(sizeRow, 1, 1);

    auto *confirmRow = new QHBoxLayout;
    confirmRow->addStretch(1);
    confirmRow->addWidget(ui_.confirmButton);
    grid->addLayout(confirmRow, 1, 2);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(ui_.setButton, &QPushButton::clicked, this, &Tfrm_Touxiang::onSet);
    connect(ui_.snapshotButton, &QPushButton::clicked, this, &Tfrm_Touxiang::onSnapshot);
    connect(ui_.cutButton, &QPushButton::clicked, this, &Tfrm_Touxiang::onCut);
    connect(ui_.confirmButton, &QPushButton::clicked, this, &Tfrm_Touxiang::onConfirm);
    connect(ui_.sizeList, &QComboBox::currentTextChanged, this, &Tfrm_Touxiang::onSizeChosen);
}

Tfrm_Touxiang::~Tfrm_Touxiang()
{
    if (source_) {
        // Disconnected before stopping, so nothing the source emits on the way down reaches a
        // half-destroyed dialog.
        source_->disconnect(this);
        source_->stop();
    }
    // Child widgets are deleted after this class's members, so the panel would still be around
    // when ownSource_ goes; it lets go of the source here.
    ui_.videoPanel->setSource(nullptr);
}

const CutoutBox &Tfrm_Touxiang::box() const
{
    return ui_.snapshotPicture->box();
}

void Tfrm_Touxiang::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Being shown again, for example after minimizing, must not list the cameras and restart the
    // preview.
    if (opened_) return;
    opened_ = true;
    // The cameras are looked at once the dialog is on screen, so a message about them stands over it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The dialog may have been closed again before the queued call ran; a camera started
            // then would have no preview on screen.
            if (isVisible()) openCameras();
        },
        Qt::QueuedConnection);
}

void Tfrm_Touxiang::openCameras()
{
    const QList<CameraSource::Device> devices = source_->devices();
    ui_.cameraList->clear();
    for (const CameraSource::Device &d : devices) ui_.cameraList->addItem(d.description, d.id);
    if (devices.isEmpty()) {
        showNoCamera();
        return;
    }
    int index = ctx_.settings.PhotoCameraIndex;
    // The stored index may come from a time with more cameras: a saved 2 with one camera present
    // falls back to 0. The setting itself is left as it is.
    if (index < 0 || index >= devices.size()) index = 0;
    ui_.cameraList->setCurrentIndex(index);
    // The position in the list is the index start() takes, because the list was filled in the
    // order of devices().
    startPreview(index);
}

bool Tfrm_Touxiang::startPreview(int index)
{
    // Stopping alone would leave the old camera's last picture on the panel, where onSnapshot()
    // could take it.
    source_->stop();
    ui_.videoPanel->clear();
    if (index < 0 || !source_->start(index)) {
        showNoCamera();
        return false;
    }
    return true;
}

void Tfrm_Touxiang::onSet()
{
    // A camera plugged in after the dialog opened shows up here.
    if (ui_.cameraList->count() == 0) {
        openCameras();
        return;
    }
    const int index = ui_.cameraList->currentIndex();
    // Stored before the start is tried, so the choice is kept even when the camera does not open.
    ctx_.settings.PhotoCameraIndex = index;
    startPreview(index);
}

void Tfrm_Touxiang::onSnapshot()
{
    // The frame the preview shows: the panel is cleared whenever a camera starts or fails, so a
    // frame of the camera used before "設  定" is never taken.
    const QImage frame = source_->isActive() ? ui_.videoPanel->frame() : QImage();
    if (frame.isNull()) {
        // A running camera that has not delivered yet: nothing to take. No camera: say so.
        if (!source_->isActive()) showNoCamera();
        return;
    }
    // The aspect ratio is not kept: 640 × 480 fits 400 × 300 exactly, while 1280 × 720 is squeezed
    // in width. The fixed size lets box coordinates be used on the snapshot as they are. RGB32 has
    // no alpha, which JPEG could not store.
    snapshot_ = frame.scaled(PanelWidth, PanelHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_RGB32);
    ui_.snapshotPicture->setSnapshot(snapshot_);
    ui_.cutButton->setEnabled(true);
    ui_.confirmButton->setEnabled(true);
    // The whole snapshot is the hand-over file until a cut-out replaces it.
    writePhoto(toJpeg(snapshot_));
}

void Tfrm_Touxiang::onCut()
{
    if (snapshot_.isNull()) return;
    // Copied from the snapshot, not from the widget, so the box outline is not in the picture.
    cutout_ = snapshot_.copy(ui_.snapshotPicture->box().rect());
    ui_.cutoutPicture->setPixmap(QPixmap::fromImage(cutout_));
}

void Tfrm_Touxiang::onConfirm()
{
    if (snapshot_.isNull()) return;
    // Confirming without a cut-out takes the region the box covers now.
    if (cutout_.isNull()) onCut();
    const QByteArray jpeg = toJpeg(cutout_);
    // On failure the dialog stays open and photo_ is unchanged, so the user can try again.
    if (jpeg.isEmpty() || !writePhoto(jpeg)) return;
    // Set only once the file is written, so photoJpeg() and the file hold the same bytes when the
    // dialog is accepted.
    photo_ = jpeg;
    accept();
}

void Tfrm_Touxiang::onSizeChosen(const QString &entry)
{
    ui_.snapshotPicture->setBoxEntry(entry);
}

void Tfrm_Touxiang::onCameraError()
{
    if (!isVisible()) return;
    showNoCamera();
}

void Tfrm_Touxiang::showNoCamera()
{
    if (ctx_.hasMessenger()) ctx_.messenger().info(noCameraText(), noticeCaption());
}

bool Tfrm_Touxiang::writePhoto(const QByteArray &jpeg)
{
    const QString path = ctx_.programFile(photoFileName());
    QSaveFile file(path);
    // The chain stops at the first step that fails. QSaveFile replaces the target only in
    // commit(), so a failed write leaves an earlier photo as it was.
    const bool ok = file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size() && file.commit();
    if (!ok && ctx_.hasMessenger()) {
        ctx_.messenger().error(QStringLiteral("照片無法保存到文件“%1”！").arg(path), noticeCaption());
    }
    return ok;
}

QByteArray Tfrm_Touxiang::toJpeg(const QImage &image)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    // An empty array means failure; bytes already encoded into the buffer are dropped.
    if (!image.save(&buf, "JPEG", JpegQuality)) return QByteArray();
    return out;
}

void Tfrm_Touxiang::done(int result)
{
    // The camera is let go whenever the dialog closes.
    source_->stop();
    ui_.videoPanel->clear();
    QDialog::done(result);
}
