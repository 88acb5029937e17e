#include "catalog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace pyxora {
namespace {

namespace fs = std::filesystem;

TEST(CatalogTest, ReaderNameRule) {
  const struct {
    const char* name;
    bool reader;
  } cases[] = {
      {"@device:v4l:usb#vid_0ac8&pid_ca01#video0", true},
      {"xvid_0ac8&pid_ca01", true},
      {"vid_0ac8&pid_ca01#video0", false},  // at position 0
      {"usb#VID_0AC8&PID_CA01", false},     // case-sensitive
      {"usb#vid_0ac8&pid_ca02", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsReaderDisplayName(c.name), c.reader) << c.name;
  EXPECT_TRUE(IsReaderDisplayName(MakeDisplayName("0ac8", "ca01", "video3")));
}

// A throw-away copy of the parts of sysfs the catalogue reads.
class SysfsTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("pyxora-sysfs-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "class");
  }
  void TearDown() override { fs::remove_all(root_); }

  static void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
  // A USB device with one interface, and a node under the class folder pointing at it.
  void AddNode(const std::string& node, const std::string& usb, const std::string& vid, const std::string& pid,
               const std::string& index = "0") {
    const fs::path dev = root_ / "devices" / usb;
    Write(dev / "idVendor", vid + "\n");
    Write(dev / "idProduct", pid + "\n");
    fs::create_directories(dev / (usb + ":1.0"));
    const fs::path n = root_ / "class" / node;
    fs::create_directories(n);
    Write(n / "index", index + "\n");
    fs::create_directory_symlink(dev / (usb + ":1.0"), n / "device");
  }
  std::vector<DeviceEntry> List() { return SysfsDeviceCatalog((root_ / "class").string(), "/dev").List(); }

  fs::path root_;
};

TEST_F(SysfsTree, FindsTheReaderCaptureNodeInNumericOrder) {
  AddNode("video10", "1-2", "046d", "0825");
  AddNode("video2", "1-1", "0ac8", "ca01");
  AddNode("video3", "1-1", "0ac8", "ca01", "1");  // the reader's metadata node
  const auto entries = List();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].node, "/dev/video2");
  EXPECT_TRUE(IsReaderDisplayName(entries[0].display_name));
  EXPECT_EQ(fs::path(entries[0].usb_path).filename(), "1-1");
  EXPECT_EQ(entries[1].node, "/dev/video10");
  EXPECT_FALSE(IsReaderDisplayName(entries[1].display_name));
}

TEST_F(SysfsTree, UnreadableNodeIsSkipped) {
  fs::create_directories(root_ / "class" / "video0");  // no attributes, no device link
  AddNode("video1", "1-1", "0ac8", "ca01");
  const auto entries = List();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].node, "/dev/video1");
}

TEST_F(SysfsTree, MissingClassFolderIsEmpty) {
  EXPECT_TRUE(SysfsDeviceCatalog((root_ / "nothing").string()).List().empty());
  EXPECT_TRUE(List().empty());
}

}  // namespace
}  // namespace pyxora
