// The platform of the production library: sysfs, V4L2, the UVC extension unit and zxing-cpp (DataMatrix).
#include "catalog.h"
#include "decoders/standard.h"
#include "lib/process.h"
#include "v4l2_source.h"

namespace pyxora {

Platform MakeProcessPlatform(const std::shared_ptr<MessageHub>& hub, const std::shared_ptr<NoticeRelay>& relay)
{
    Platform p;
    p.catalog = std::make_shared<SysfsDeviceCatalog>();
    p.frames = std::make_shared<V4l2FrameSourceFactory>();
    p.registers = std::make_shared<UvcRegisterTransportFactory>();
    p.sleeper = std::make_shared<RealSleeper>();
    p.host = hub;
    p.notices = relay;
    p.decoders = StandardDecoderSet();
    return p;
}

}  // namespace pyxora
