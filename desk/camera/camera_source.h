#pragma once
// A source of camera frames for the desk's screens. The program uses the system cameras
// (`SystemCameraSource`); tests drive a fake that hands out frames on demand, so no test needs a device.
//
// A source lists the cameras it knows, starts one of them by index and delivers each frame as a
// QImage through `frameReady`; the last frame delivered is kept for snapshots. A camera that cannot
// be started, fails while running or is unplugged reports through `errorOccurred` and stops.

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class CameraSource : public QObject {
    Q_OBJECT
public:
    struct Device {
        QString id;           // stable id of the device
        QString description;  // name shown to the operator
    };

    explicit CameraSource(QObject *parent = nullptr);
    ~CameraSource() override;

    // The cameras present now, in the order indexes refer to.
    virtual QList<Device> devices() const = 0;
    // Starts camera `index` (stopping any other first). False when there is no such camera or it
    // cannot be started; then nothing is running.
    virtual bool start(int index) = 0;
    // Stops the running camera, if any. The last frame stays available.
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    // Index of the running camera, -1 when none runs.
    virtual int currentIndex() const = 0;

    // The last frame delivered (null before the first frame).
    QImage lastFrame() const { return last_; }

signals:
    // A new frame; lastFrame() already returns it.
    void frameReady(const QImage &frame);
    // The camera failed or went away; it is stopped when this is sent.
    void errorOccurred(const QString &text);

protected:
    // Implementations call this for every frame they receive.
    void deliverFrame(const QImage &frame);
    // Implementations call this when the running camera fails; clears nothing but the running state
    // the implementation keeps.
    void reportError(const QString &text);

private:
    QImage last_;
};

// The system cameras through Qt Multimedia.
std::unique_ptr<CameraSource> makeSystemCameraSource(QObject *parent = nullptr);
