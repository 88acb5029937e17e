/*
 * Lists the video capture nodes from sysfs and gives each USB camera a display name that carries
 * its vendor and product ids. List scans the class folder, keeps and sorts the nodes named video
 * plus digits, then reads each one's attributes to fill an entry. IsReaderDisplayName works on
 * that text alone, so the format in MakeDisplayName and the pattern in kReaderIds must change
 * together.
 */
#include "catalog.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

namespace pyxora {

namespace fs = std::filesystem;

namespace {

// The first line of a small sysfs attribute, trimmed; false when it cannot be read.
bool ReadAttribute(const fs::path& path, std::string* out)
{
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    // An empty file fails getline but also sets eof, so it counts as read and gives an empty
    // string.
    if (!std::getline(in, line) && !in.eof()) return false;
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    *out = line;
    return true;
}

// The number behind "video", or -1 for another name.
long NodeNumber(const std::string& name)
{
    if (name.size() <= 5 || name.compare(0, 5, "video") != 0) return -1;
    long n = 0;
    for (std::size_t i = 5; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return -1;
        // Checked before the multiplication: n is at most 100000000 here, so the result is at most
        // 1000000009 and fits even a 32-bit long.
        if (n > 100000000) return -1;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

}  // namespace

bool IsReaderDisplayName(std::string_view display_name)
{
    const auto pos = display_name.find(kReaderIds);
    // MakeDisplayName puts "@device:v4l:usb#" before the ids, so the names it builds meet the
    // position test.
    return pos != std::string_view::npos && pos > 0;
}

std::string MakeDisplayName(std::string_view vendor, std::string_view product, std::string_view node_name)
{
    std::string name = "@device:v4l:usb#vid_";
    name += vendor;
    name += "&pid_";
    name += product;
    name += "#";
    name += node_name;
    return name;
}

SysfsDeviceCatalog::SysfsDeviceCatalog(std::string class_root, std::string dev_root)
    : class_root_(std::move(class_root)), dev_root_(std::move(dev_root))
{}

std::vector<DeviceEntry> SysfsDeviceCatalog::List()
{
    std::vector<std::pair<long, std::string>> nodes;
    std::error_code ec;
    fs::directory_iterator it(class_root_, ec);
    if (ec) return {};
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // An error while advancing ends the scan, but the nodes gathered so far are still used.
        if (ec) break;
        const std::string name = it->path().filename().string();
        const long number = NodeNumber(name);
        if (number >= 0) nodes.emplace_back(number, name);
    }
    // Pairs compare by number first, so video2 comes before video10; sorting by name alone would
    // reverse them.
    std::sort(nodes.begin(), nodes.end());

    std::vector<DeviceEntry> entries;
    for (const auto& [number, name] : nodes) {
        const fs::path dir = fs::path(class_root_) / name;
        // uvcvideo gives each camera a capture node (index 0) and a metadata node (index 1).
        std::string index;
        if (!ReadAttribute(dir / "index", &index) || index != "0") continue;
        std::error_code pec;
        // The "device" link leads to the USB interface folder; idVendor and idProduct lie one
        // level up, in the folder of the USB device.
        const fs::path interface_dir = fs::canonical(dir / "device", pec);
        if (pec) continue;
        const fs::path usb_dir = interface_dir.parent_path();
        DeviceEntry entry;
        entry.node = (fs::path(dev_root_) / name).string();
        std::string vendor, product;
        if (ReadAttribute(usb_dir / "idVendor", &vendor) && ReadAttribute(usb_dir / "idProduct", &product)) {
            entry.display_name = MakeDisplayName(vendor, product, name);
            entry.usb_path = usb_dir.string();
        } else {
            entry.display_name = "@device:v4l:" + name;  // not a USB camera
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace pyxora
