// The Linux adapters: a V4L2 capture node as frame source and the UVC extension-unit ioctl as
// register transport.
#pragma once

#include <memory>

#include "platform.h"

namespace pyxora {

class V4l2FrameSourceFactory : public FrameSourceFactory {
public:
    std::unique_ptr<FrameSource> Create(const DeviceEntry& device) override;
};

class UvcRegisterTransportFactory : public RegisterTransportFactory {
public:
    std::unique_ptr<RegisterTransport> Open(const DeviceEntry& device) override;
};

}  // namespace pyxora
