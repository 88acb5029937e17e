#pragma once
// The system cameras through Qt Multimedia: QMediaDevices lists them, a QCamera in a
// QMediaCaptureSession feeds a QVideoSink, and every video frame is handed on as a QImage.
// A camera error, or the running camera leaving the device list, stops the camera and is reported.

#include "camera/camera_source.h"

#include <QCameraDevice>
#include <QList>

#include <memory>

class QCamera;
class QMediaCaptureSession;
class QMediaDevices;
class QVideoFrame;
class QVideoSink;

class SystemCameraSource : public CameraSource {
    Q_OBJECT
public:
    explicit SystemCameraSource(QObject *parent = nullptr);
    ~SystemCameraSource() override;

    QList<Device> devices() const override;
    bool start(int index) override;
    void stop() override;
    bool isActive() const override { return running_ >= 0; }
    int currentIndex() const override { return running_; }

private:
    void onFrame(const QVideoFrame &frame, quint64 generation);
    void onCameraError(const QString &text);
    void onDevicesChanged();
    void fail(const QString &text);

    std::unique_ptr<QMediaDevices> mediaDevices_;
    std::unique_ptr<QMediaCaptureSession> session_;
    std::unique_ptr<QVideoSink> sink_;
    std::unique_ptr<QCamera> camera_;
    QCameraDevice device_;
    int running_ = -1;
    // Counts starts, so that a frame still queued from an earlier run is dropped.
    quint64 generation_ = 0;
};
