/*
 * Runs one system camera at a time and turns its video frames into images. The session and sink
 * live as long as the object; start() puts a new QCamera into the session and stop() takes it out
 * again. running_ is the switch the callbacks look at: while it is -1, frames, camera errors and
 * device changes are ignored. A failure in mid-run goes through fail(), which stops first and
 * reports last.
 */
#include "camera/system_camera_source.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

SystemCameraSource::SystemCameraSource(QObject *parent)
    : CameraSource(parent),
      mediaDevices_(std::make_unique<QMediaDevices>()),
      session_(std::make_unique<QMediaCaptureSession>()),
      sink_(std::make_unique<QVideoSink>())
{
    session_->setVideoSink(sink_.get());
    connect(mediaDevices_.get(), &QMediaDevices::videoInputsChanged, this, &SystemCameraSource::onDevicesChanged);
}

SystemCameraSource::~SystemCameraSource()
{
    stop();
    // sink_ is destroyed before session_ (reverse member order), so the session must let go of it
    // first.
    session_->setVideoSink(nullptr);
}

QList<CameraSource::Device> SystemCameraSource::devices() const
{
    QList<Device> out;
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    out.reserve(inputs.size());
    for (const QCameraDevice &d : inputs) out.append({QString::fromUtf8(d.id()), d.description()});
    return out;
}

bool SystemCameraSource::start(int index)
{
    stop();
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    // The old camera is already stopped here, so a bad index also ends the current run.
    if (index < 0 || index >= inputs.size()) return false;

    // stop() has just counted too: a first start gets generation 2 and the next stop() makes it 3,
    // so frames queued with 2 no longer match.
    const quint64 generation = ++generation_;
    device_ = inputs.at(index);
    camera_ = std::make_unique<QCamera>(device_);
    // The sink may deliver from a streaming thread; the receiver context queues those calls onto
    // this object's thread.
    connect(sink_.get(), &QVideoSink::videoFrameChanged, this,
            [this, generation](const QVideoFrame &frame) { onFrame(frame, generation); });
    connect(camera_.get(), &QCamera::errorOccurred, this,
            [this](QCamera::Error, const QString &text) { onCameraError(text); });
    session_->setCamera(camera_.get());
    // An error raised while starting is this call's failure, not a report: running_ stays -1 so
    // onCameraError ignores it.
    camera_->start();
    if (camera_->error() != QCamera::NoError) {
        stop();
        return false;
    }
    running_ = index;
    return true;
}

void SystemCameraSource::stop()
{
    ++generation_;
    running_ = -1;
    // The sink outlives each camera; without this, every start would add one more frame
    // connection.
    disconnect(sink_.get(), &QVideoSink::videoFrameChanged, this, nullptr);
    if (camera_) {
        camera_->disconnect(this);
        camera_->stop();
        session_->setCamera(nullptr);
        camera_.reset();
    }
    device_ = QCameraDevice();
}

void SystemCameraSource::onFrame(const QVideoFrame &frame, quint64 generation)
{
    if (generation != generation_ || running_ < 0 || !frame.isValid()) return;
    const QImage image = frame.toImage();
    if (!image.isNull()) deliverFrame(image);
}

void SystemCameraSource::onCameraError(const QString &text)
{
    if (running_ < 0) return;
    fail(text.isEmpty() ? tr("camera error") : text);
}

void SystemCameraSource::onDevicesChanged()
{
    if (running_ < 0) return;
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    for (const QCameraDevice &d : inputs) {
        // The id is compared, not the index, since other cameras coming or going can shift the
        // list.
        if (d.id() == device_.id()) return;
    }
    fail(tr("camera removed"));
}

void SystemCameraSource::fail(const QString &text)
{
    // Stopping from inside the camera's own signal: let the camera object go once control is back
    // in the event loop.
    if (camera_) {
        QCamera *cam = camera_.release();
        cam->disconnect(this);
        cam->stop();
        session_->setCamera(nullptr);
        cam->deleteLater();
    }
    // camera_ is empty by now, so this only resets the counter, the frame connection and the
    // device. Reporting afterwards means isActive() is already false.
    stop();
    reportError(text);
}

std::unique_ptr<CameraSource> makeSystemCameraSource(QObject *parent)
{
    return std::make_unique<SystemCameraSource>(parent);
}
