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

constexpr int JpegQuality = 90;

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

}  // namespace

QString Tfrm_Touxiang::noCameraText() { return QStringLiteral("對不起，沒有找到攝像頭連接！"); }

QString Tfrm_Touxiang::noticeCaption() { return QStringLiteral("提示"); }

Tfrm_Touxiang::Tfrm_Touxiang(AppContext &ctx, CameraSource *source, QWidget *parent) : QDialog(parent), ctx_(ctx)
{
    if (source) {
        source_ = source;
    } else {
        ownSource_ = makeSystemCameraSource();
        source_ = ownSource_.get();
    }

    setWindowTitle(QStringLiteral("頭像採集"));

    video_ = new VideoView(this);
    video_->setObjectName(QStringLiteral("videoPanel"));
    video_->setFixedSize(PanelWidth, PanelHeight);
    video_->setSource(source_);

    picture_ = new SnapshotPicture(QSize(PanelWidth, PanelHeight), this);
    picture_->setObjectName(QStringLiteral("snapshotPicture"));

    preview_ = new QLabel(this);
    preview_->setObjectName(QStringLiteral("cutoutPicture"));
    preview_->setFixedSize(PreviewWidth, PreviewHeight);
    preview_->setScaledContents(true);
    preview_->setFrameShape(QFrame::Box);

    sizes_ = new QComboBox(this);
    sizes_->setObjectName(QStringLiteral("sizeList"));
    sizes_->setEditable(false);
    sizes_->addItems(CutoutBox::sizeEntries());
    sizes_->setCurrentText(CutoutBox::defaultEntry());
    picture_->setBoxEntry(sizes_->currentText());

    cameras_ = new QComboBox(this);
    cameras_->setObjectName(QStringLiteral("cameraList"));
    cameras_->setEditable(false);
    cameras_->setMinimumWidth(120);
    cameras_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cameras_->setMinimumContentsLength(12);

    snapButton_ = new QPushButton(QStringLiteral("拍  照"), this);
    cutButton_ = new QPushButton(QStringLiteral("補  足"), this);
    confirmButton_ = new QPushButton(QStringLiteral("確  認"), this);
    setButton_ = new QPushButton(QStringLiteral("設  定"), this);
    for (QPushButton *b : {snapButton_, cutButton_, confirmButton_, setButton_}) b->setAutoDefault(false);
    // Nothing to cut or hand over before a snapshot.
    cutButton_->setEnabled(false);
    confirmButton_->setEnabled(false);

    // Under each picture the controls that act on it: camera and snapshot under the live panel,
    // box size and cut-out under the snapshot, hand-over under the cut-out.
    auto *grid = new QGridLayout(this);
    grid->addWidget(video_, 0, 0);
    grid->addWidget(picture_, 0, 1);
    grid->addWidget(preview_, 0, 2);

    auto *cameraRow = new QHBoxLayout;
    cameraRow->addWidget(fieldLabel(QStringLiteral("攝像頭："), this));
    cameraRow->addWidget(cameras_, 1);
    cameraRow->addWidget(setButton_);
    cameraRow->addWidget(snapButton_);
    grid->addLayout(cameraRow, 1, 0);

    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(fieldLabel(QStringLiteral("大小："), this));
    sizeRow->addWidget(sizes_);
    sizeRow->addStretch(1);
    sizeRow->addWidget(cutButton_);
    grid->addLayout(sizeRow, 1, 1);

    auto *confirmRow = new QHBoxLayout;
    confirmRow->addStretch(1);
    confirmRow->addWidget(confirmButton_);
    grid->addLayout(confirmRow, 1, 2);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(setButton_, &QPushButton::clicked, this, &Tfrm_Touxiang::onSet);
    connect(snapButton_, &QPushButton::clicked, this, &Tfrm_Touxiang::onSnapshot);
    connect(cutButton_, &QPushButton::clicked, this, &Tfrm_Touxiang::onCut);
    connect(confirmButton_, &QPushButton::clicked, this, &Tfrm_Touxiang::onConfirm);
    connect(sizes_, &QComboBox::currentTextChanged, this, &Tfrm_Touxiang::onSizeChosen);
    connect(source_, &CameraSource::errorOccurred, this, &Tfrm_Touxiang::onCameraError);
}

Tfrm_Touxiang::~Tfrm_Touxiang()
{
    if (source_) {
        source_->disconnect(this);
        source_->stop();
    }
    video_->setSource(nullptr);
}

const CutoutBox &Tfrm_Touxiang::box() const { return picture_->box(); }

void Tfrm_Touxiang::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (opened_) return;
    opened_ = true;
    // The cameras are looked at once the dialog is on screen, so a message about them stands over it.
    QMetaObject::invokeMethod(
        this, [this] { if (isVisible()) openCameras(); }, Qt::QueuedConnection);
}

void Tfrm_Touxiang::openCameras()
{
    const QList<CameraSource::Device> devices = source_->devices();
    cameras_->clear();
    for (const CameraSource::Device &d : devices) cameras_->addItem(d.description, d.id);
    if (devices.isEmpty()) {
        showNoCamera();
        return;
    }
    int index = ctx_.settings.PhotoCameraIndex;
    if (index < 0 || index >= devices.size()) index = 0;
    cameras_->setCurrentIndex(index);
    startPreview(index);
}

bool Tfrm_Touxiang::startPreview(int index)
{
    source_->stop();
    video_->clear();
    if (index < 0 || !source_->start(index)) {
        showNoCamera();
        return false;
    }
    return true;
}

void Tfrm_Touxiang::onSet()
{
    // A camera plugged in after the dialog opened shows up here.
    if (cameras_->count() == 0) {
        openCameras();
        return;
    }
    const int index = cameras_->currentIndex();
    ctx_.settings.PhotoCameraIndex = index;
    startPreview(index);
}

void Tfrm_Touxiang::onSnapshot()
{
    // The frame the preview shows: the panel is cleared whenever a camera starts or fails, so a
    // frame of the camera used before "設  定" is never taken.
    const QImage frame = source_->isActive() ? video_->frame() : QImage();
    if (frame.isNull()) {
        // A running camera that has not delivered yet: nothing to take. No camera: say so.
        if (!source_->isActive()) showNoCamera();
        return;
    }
    snapshot_ = frame.scaled(PanelWidth, PanelHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_RGB32);
    picture_->setSnapshot(snapshot_);
    cutButton_->setEnabled(true);
    confirmButton_->setEnabled(true);
    // The whole snapshot is the hand-over file until a cut-out replaces it.
    writePhoto(toJpeg(snapshot_));
}

void Tfrm_Touxiang::onCut()
{
    if (snapshot_.isNull()) return;
    cutout_ = snapshot_.copy(picture_->box().rect());
    preview_->setPixmap(QPixmap::fromImage(cutout_));
}

void Tfrm_Touxiang::onConfirm()
{
    if (snapshot_.isNull()) return;
    if (cutout_.isNull()) onCut();
    const QByteArray jpeg = toJpeg(cutout_);
    if (jpeg.isEmpty() || !writePhoto(jpeg)) return;
    photo_ = jpeg;
    accept();
}

void Tfrm_Touxiang::onSizeChosen(const QString &entry) { picture_->setBoxEntry(entry); }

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
    if (!image.save(&buf, "JPEG", JpegQuality)) return QByteArray();
    return out;
}

void Tfrm_Touxiang::done(int result)
{
    // The camera is let go whenever the dialog closes.
    source_->stop();
    video_->clear();
    QDialog::done(result);
}
