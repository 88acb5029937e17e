#pragma once
// A camera source for tests: a list of named devices, and frames pushed by the test. Starting an
// index beyond the list fails; `unplug()` behaves like a camera that went away while running.

#include "camera/camera_source.h"

#include <QColor>
#include <QImage>

namespace testing_support {

class FakeCameraSource : public CameraSource {
public:
    explicit FakeCameraSource(int deviceCount = 1, QObject *parent = nullptr) : CameraSource(parent)
    {
        for (int i = 0; i < deviceCount; ++i)
            devices_.append({QStringLiteral("fake%1").arg(i), QStringLiteral("测试摄像头 %1").arg(i)});
    }

    QList<Device> devices() const override { return devices_; }
    bool start(int index) override
    {
        ++startCalls;
        running_ = -1;
        if (refuseStart || index < 0 || index >= devices_.size()) return false;
        running_ = index;
        return true;
    }
    void stop() override { running_ = -1; }
    bool isActive() const override { return running_ >= 0; }
    int currentIndex() const override { return running_; }

    // Delivers one frame (only while running, as a real camera would).
    void push(const QImage &frame)
    {
        if (running_ >= 0) deliverFrame(frame);
    }
    // Delivers a plain frame of the given size and colour.
    void pushColour(QColor c, int w = 640, int h = 480)
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(c);
        push(img);
    }
    // The running camera goes away.
    void unplug()
    {
        devices_.clear();
        running_ = -1;
        reportError(QStringLiteral("camera removed"));
    }

    int startCalls = 0;
    // When set, every start fails although the devices are listed (a camera held by another program).
    bool refuseStart = false;

private:
    QList<Device> devices_;
    int running_ = -1;
};

}  // namespace testing_support
