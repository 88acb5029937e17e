// Finding the reader among the machine's video capture nodes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform.h"

namespace pyxora {

// The reader's USB ids as they appear in a display name.
inline constexpr std::string_view kReaderIds = "vid_0ac8&pid_ca01";

// True when `display_name` holds the reader's ids (case-sensitive) at a position greater than 0.
bool IsReaderDisplayName(std::string_view display_name);

// The display name built for a capture node from its USB ids and node name.
std::string MakeDisplayName(std::string_view vendor, std::string_view product, std::string_view node_name);

// The capture nodes under a video4linux class folder (normally /sys/class/video4linux), sorted by
// their number. Metadata nodes and nodes whose attributes cannot be read are left out; a missing
// folder gives no nodes.
class SysfsDeviceCatalog : public DeviceCatalog {
public:
    explicit SysfsDeviceCatalog(std::string class_root = "/sys/class/video4linux", std::string dev_root = "/dev");
    std::vector<DeviceEntry> List() override;

private:
    std::string class_root_;
    std::string dev_root_;
};

}  // namespace pyxora
