/*
 * Stores each delivered frame before emitting frameReady, and passes failures on as errorOccurred
 * without touching that frame.
 */
#include "camera/camera_source.h"

CameraSource::CameraSource(QObject *parent) : QObject(parent) {}

CameraSource::~CameraSource() = default;

void CameraSource::deliverFrame(const QImage &frame)
{
    last_ = frame;
    emit frameReady(frame);
}

void CameraSource::reportError(const QString &text)
{
    emit errorOccurred(text);
}
