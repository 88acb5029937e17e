/*
 * Checks the rule that picks the reader out by its display name, the walk over sysfs that yields
 * the device entries, and the Linux adapters that such an entry is handed to. The fixture builds a
 * small device tree in the temporary folder, so no hardware is needed. Nodes must be added before
 * List runs, because it creates a fresh catalogue and reads the tree as it stands then. The
 * longest test carries one entry through the register factory and then through a whole
 * ReaderLibrary with real adapters and otherwise fake services.
 */
#include "catalog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "fakes.h"
#include "library.h"
#include "registers.h"
#include "v4l2_source.h"

namespace pyxora {
namespace {

namespace fs = std::filesystem;

TEST(CatalogTest, ReaderNameRule)
{
    // The ids match anywhere past the start of the name: at position 1 in the second row they
    // count, at position 0 in the third they do not.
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
    void SetUp() override
    {
        // Process id and test name keep parallel runs apart; the remove_all below clears what an
        // aborted run with the same id left.
        root_ = fs::temp_directory_path() / ("pyxora-sysfs-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "class");
    }
    void TearDown() override { fs::remove_all(root_); }

    static void Write(const fs::path& p, const std::string& text)
    {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    // A USB device with one interface, and a node under the class folder pointing at it.
    void AddNode(const std::string& node, const std::string& usb, const std::string& vid, const std::string& pid,
                 const std::string& index = "0")
    {
        // The ids lie in the device folder while the node links to the interface folder inside it,
        // so the catalogue has to go one level up from the link target.
        const fs::path dev = root_ / "devices" / usb;
        // Real sysfs attributes end in a newline; if it were kept, it would split the ids in the
        // display name and the reader rule would fail.
        Write(dev / "idVendor", vid + "\n");
        Write(dev / "idProduct", pid + "\n");
        fs::create_directories(dev / (usb + ":1.0"));
        const fs::path n = root_ / "class" / node;
        fs::create_directories(n);
        Write(n / "index", index + "\n");
        // Throws if the link exists, so a node name can be added once per test, while several
        // nodes may share one USB device.
        fs::create_directory_symlink(dev / (usb + ":1.0"), n / "device");
    }
    std::vector<DeviceEntry> List() { return SysfsDeviceCatalog((root_ / "class").string(), "/dev").List(); }
    static int OpenDescriptors()
    {
        // The count includes the descriptor that the iterator itself holds, so it is meaningful
        // only against another call's result.
        int n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
        return n;
    }

    fs::path root_;
};

TEST_F(SysfsTree, FindsTheReaderCaptureNodeInNumericOrder)
{
    // Added first, and also first when sorted as text, so the order checked below can come only
    // from comparing the numbers.
    AddNode("video10", "1-2", "046d", "0825");
    AddNode("video2", "1-1", "0ac8", "ca01");
    AddNode("video3", "1-1", "0ac8", "ca01", "1");  // the reader's metadata node
    const auto entries = List();
    // Three nodes give two entries: index 1 is dropped, but the foreign camera stays, and callers
    // must apply the name rule themselves.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].node, "/dev/video2");
    EXPECT_TRUE(IsReaderDisplayName(entries[0].display_name));
    EXPECT_EQ(fs::path(entries[0].usb_path).filename(), "1-1");
    EXPECT_EQ(entries[1].node, "/dev/video10");
    EXPECT_FALSE(IsReaderDisplayName(entries[1].display_name));
}

TEST_F(SysfsTree, UnreadableNodeIsSkipped)
{
    fs::create_directories(root_ / "class" / "video0");  // no attributes, no device link
    AddNode("video1", "1-1", "0ac8", "ca01");
    const auto entries = List();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].node, "/dev/video1");
}

// The Linux adapters on a tree whose "device node" is a plain file: the reader is found, its
// register ioctl fails with -errno (never a raw errno, which could read as 6), libv4l2 refuses to
// open the node, and a retry and the release leave no descriptor open.
TEST_F(SysfsTree, LinuxAdaptersOnANodeThatIsNotACamera)
{
    AddNode("video0", "1-1", "0ac8", "ca01");
    const fs::path dev = root_ / "dev";
    fs::create_directories(dev);
    std::ofstream(dev / "video0") << "not a camera";
    // Reader descriptors with one extension unit, as the register factory reads them.
    const uint8_t descriptors[] = {9, 0x04, 0, 0, 1, 0x0E, 0x01, 0, 0, 8, 0x24, 0x06, 5, 0, 0, 0, 0};
    // Written with an explicit length because the data contains zero bytes.
    std::ofstream(root_ / "devices" / "1-1" / "descriptors", std::ios::binary)
        .write(reinterpret_cast<const char*>(descriptors), sizeof descriptors);

    SysfsDeviceCatalog catalog((root_ / "class").string(), dev.string());
    const auto entries = catalog.List();
    ASSERT_EQ(entries.size(), 1u);
    auto transport = UvcRegisterTransportFactory().Open(entries[0]);
    ASSERT_NE(transport, nullptr);
    uint8_t data[4] = {0x20, 0x2A, 0xB0, 0x22};
    // Opening the plain file works, so the transport exists and the failure shows up only at the
    // ioctl.
    EXPECT_EQ(transport->Set(data), -ENOTTY);
    EXPECT_EQ(transport->Get(data), -ENOTTY);
    transport.reset();
    // With no file behind the node the factory returns null at once instead of a transport that
    // fails later.
    DeviceEntry gone = entries[0];
    gone.node = (dev / "video9").string();
    EXPECT_EQ(UvcRegisterTransportFactory().Open(gone), nullptr);

    testing::FakePlatform fakes;
    Platform p = fakes.Make();
    p.catalog = std::make_shared<SysfsDeviceCatalog>((root_ / "class").string(), dev.string());
    p.frames = std::make_shared<V4l2FrameSourceFactory>();
    p.registers = std::make_shared<UvcRegisterTransportFactory>();
    // Taken before the library exists, as the baseline for the check after the release.
    const int before = OpenDescriptors();
    {
        ReaderLibrary lib(std::move(p));
        lib.GetAppHandle(3);
        EXPECT_EQ(lib.GetDevice(), 1);
        // A failed start returns 0 and reports itself through last_error and a notice; the second
        // round shows that it can be repeated, hence two equal notices.
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_EQ(lib.StartDevice(), 0);
            EXPECT_EQ(lib.last_error(), "No video capture device was detected on your system.");
        }
        // Register access still reaches the node after both failed starts.
        EXPECT_EQ(lib.SetLed(1), -ENOTTY);
        EXPECT_EQ(fakes.trace.With("notice"),
                  (std::vector<std::string>{"notice 3 设备初始化失败!", "notice 3 设备初始化失败!"}));
        lib.ReleaseDevice();
        // Checked while lib is alive, so ReleaseDevice has to close the descriptors, not the
        // destructor.
        EXPECT_EQ(OpenDescriptors(), before);
    }
}

TEST_F(SysfsTree, MissingClassFolderIsEmpty)
{
    EXPECT_TRUE(SysfsDeviceCatalog((root_ / "nothing").string()).List().empty());
    // SetUp created this folder without nodes, so a missing and an empty class folder give the
    // same answer.
    EXPECT_TRUE(List().empty());
}

}  // namespace
}  // namespace pyxora
