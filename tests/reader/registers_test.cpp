/*
 * Checks the register controller by the four-byte commands it puts on the wire, and the search for
 * an extension unit in raw USB descriptors. A fake transport is handed over to the controller and
 * records into a log that the test keeps, so traffic and injected failures stay under the test's
 * control after the hand-over. A register read is a set that names the address followed by a get,
 * which is why reads also show up among the recorded sets. The descriptor tests build their byte
 * strings from small helpers and need no transport.
 */
#include "registers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "fakes.h"

namespace pyxora {
namespace {

using testing::Trace;

// Keeps every request's bytes, answers reads from a table, and can fail.
class WireTransport : public RegisterTransport {
public:
    // Lives outside the transport because Open takes ownership of that object. The log must
    // outlive the controller's use of it, and it carries over when a second transport is opened on
    // it.
    struct Log {
        std::vector<std::vector<uint8_t>> sets;
        int gets = 0;
        int32_t fail_set = 0;
        int32_t fail_get = 0;
        uint8_t answer_b00b = 0;
        uint8_t answer_b00a = 0;
    };
    explicit WireTransport(Log& log) : log_(log) {}
    int32_t Set(const uint8_t d[4]) override
    {
        log_.sets.emplace_back(d, d + 4);
        // The address travels low byte first: 0x0B, 0xB0 gives 0xB00B. Get has no address of its
        // own to go by, so it answers for the last one set.
        last_ = static_cast<uint16_t>(d[1] | (d[2] << 8));
        return log_.fail_set;
    }
    int32_t Get(uint8_t d[4]) override
    {
        ++log_.gets;
        if (log_.fail_get != 0) return log_.fail_get;
        // Only the value byte is filled in. Registers other than the two chip id bytes read as
        // 0x22.
        d[3] = last_ == 0xB00B ? log_.answer_b00b : last_ == 0xB00A ? log_.answer_b00a : 0x22;
        return 0;
    }

private:
    Log& log_;
    uint16_t last_ = 0;
};

TEST(RegistersTest, BeeperAddressFollowsChipId)
{
    // The cases pin the switch to somewhere above 0x3440 and no higher than 0x3450. Chip id 0, the
    // state after a failed read, takes the lower branch.
    const struct {
        uint16_t chip;
        uint16_t beeper;
    } cases[] = {{0x3450, 0xB03F}, {0x3451, 0xB03F}, {0x7FFF, 0xB03F}, {0x3440, 0xB08F}, {0x0000, 0xB08F}};
    for (const auto& c : cases) EXPECT_EQ(BeeperAddress(c.chip), c.beeper) << std::hex << c.chip;
}

TEST(RegistersTest, OpenAssemblesChipIdAndPicksBeeper)
{
    WireTransport::Log log;
    log.answer_b00b = 0x34;
    log.answer_b00a = 0x51;
    ReaderRegisters regs;
    EXPECT_EQ(regs.Open(std::make_unique<WireTransport>(log)), 0);
    // B00B supplies the high byte and B00A the low one: 0x34 and 0x51 make 0x3451.
    EXPECT_EQ(regs.chip_id(), 0x3451);
    // Reads go out as read commands: 00, address low, address high, 0.
    ASSERT_EQ(log.sets.size(), 2u);
    EXPECT_EQ(log.sets[0], (std::vector<uint8_t>{0x00, 0x0B, 0xB0, 0x00}));
    EXPECT_EQ(log.sets[1], (std::vector<uint8_t>{0x00, 0x0A, 0xB0, 0x00}));

    int32_t on = 1;
    EXPECT_EQ(regs.AccessBeeper(RegDirection::kSet, &on), 0);
    EXPECT_EQ(log.sets.back(), (std::vector<uint8_t>{0x20, 0x3F, 0xB0, 0x22}));

    // A reopen starts from chip id 0 again; a failed read leaves it there and the beeper at B08F.
    log.fail_get = -EIO;
    EXPECT_EQ(regs.Open(std::make_unique<WireTransport>(log)), -EIO);
    EXPECT_EQ(regs.chip_id(), 0);
    log.fail_get = 0;
    // The failed id read did not close the controller: this write still goes out.
    EXPECT_EQ(regs.AccessBeeper(RegDirection::kSet, &on), 0);
    EXPECT_EQ(log.sets.back(), (std::vector<uint8_t>{0x20, 0x8F, 0xB0, 0x22}));
}

TEST(RegistersTest, WritesSendExactBytes)
{
    WireTransport::Log log;
    ReaderRegisters regs;
    regs.Open(std::make_unique<WireTransport>(log));
    // Drops the chip id reads made by Open, so the list below holds just the writes under test.
    log.sets.clear();
    // 0x100 has a zero low byte, so a check of that byte alone would wrongly switch the LED off.
    int32_t two = 2, zero = 0, big = 0x100;
    regs.AccessLed(RegDirection::kSet, &two);
    regs.AccessLed(RegDirection::kSet, &zero);
    regs.AccessLed(RegDirection::kSet, &big);  // any non-zero word means on
    regs.SetActiveState(true);
    regs.SetActiveState(false);
    regs.WriteRegister(0x1234, 0xAB);
    // Active writes 0x00 to 0xB3AB and inactive writes 0x18. Comparing the whole list also shows
    // that no read command is sent before a write.
    const std::vector<std::vector<uint8_t>> expected = {{0x20, 0x2A, 0xB0, 0x22}, {0x20, 0x2A, 0xB0, 0x20},
                                                        {0x20, 0x2A, 0xB0, 0x22}, {0x20, 0xAB, 0xB3, 0x00},
                                                        {0x20, 0xAB, 0xB3, 0x18}, {0x20, 0x34, 0x12, 0xAB}};
    EXPECT_EQ(log.sets, expected);
}

TEST(RegistersTest, ReadBackAndFailures)
{
    WireTransport::Log log;
    ReaderRegisters regs;
    regs.Open(std::make_unique<WireTransport>(log));

    // 7 is neither on nor off, so a word that was left alone can be told from one that was
    // written.
    int32_t state = 7;
    EXPECT_EQ(regs.AccessLed(RegDirection::kRead, &state), 0);
    EXPECT_EQ(state, 1);  // the fake answers 0x22

    // A failing set of the read command: its code, no get, the word unchanged.
    log.fail_set = -EIO;
    const int gets = log.gets;
    uint16_t word = 0xBEEF;
    EXPECT_EQ(regs.ReadRegister(0xB02A, &word), -5);
    EXPECT_EQ(word, 0xBEEF);
    EXPECT_EQ(log.gets, gets);
    // A failing get: its code, the word unchanged.
    log.fail_set = 0;
    log.fail_get = -EIO;
    EXPECT_EQ(regs.ReadRegister(0xB02A, &word), -5);
    EXPECT_EQ(word, 0xBEEF);
    state = 7;
    // The LED call passes the transport's code on and leaves the caller's word as it was.
    EXPECT_EQ(regs.AccessLed(RegDirection::kRead, &state), -5);
    EXPECT_EQ(state, 7);
}

TEST(RegistersTest, ClosedControllerAnswersSixWithoutTraffic)
{
    WireTransport::Log log;
    ReaderRegisters regs;
    int32_t on = 1;
    uint16_t word = 0;
    EXPECT_EQ(regs.AccessLed(RegDirection::kSet, &on), 6);  // never opened
    regs.Open(std::make_unique<WireTransport>(log));
    EXPECT_EQ(regs.CloseRegisters(), 0);
    // Counted after closing, because Open has already sent its id reads.
    const auto sent = log.sets.size();
    EXPECT_EQ(regs.AccessLed(RegDirection::kSet, &on), 6);
    EXPECT_EQ(regs.AccessBeeper(RegDirection::kSet, &on), 6);
    EXPECT_EQ(regs.SetActiveState(true), 6);
    EXPECT_EQ(regs.ReadRegister(0xB00A, &word), 6);
    EXPECT_EQ(log.sets.size(), sent);
    // A null transport (the register interface could not be reached) leaves it closed.
    EXPECT_EQ(regs.Open(nullptr), 6);
    EXPECT_FALSE(regs.IsOpen());
}

// ---- Extension unit in the USB descriptors -----------------------------------------------------

std::vector<uint8_t> Interface(uint8_t cls, uint8_t subclass)
{
    return {9, 0x04, 0, 0, 0, cls, subclass, 0, 0};
}

// The length byte 26 covers 4 leading bytes, 16 GUID bytes and 6 trailing ones. Without the reader
// GUID the bytes 0 to 15 stand in, which must not match.
std::vector<uint8_t> ExtensionUnit(uint8_t id, bool reader_guid)
{
    std::vector<uint8_t> d = {26, 0x24, 0x06, id};
    const uint8_t guid[16] = {0x5D, 0xC7, 0x17, 0xA9, 0x19, 0x41, 0xDA, 0x11,
                              0xAE, 0x0E, 0x00, 0x0D, 0x56, 0xAC, 0x7B, 0x4C};
    for (int i = 0; i < 16; ++i) d.push_back(reader_guid ? guid[i] : static_cast<uint8_t>(i));
    d.insert(d.end(), {4, 1, 1, 1, 0, 0});
    return d;
}

// The total length field stays 0, so the search has to take its bound from the size passed in.
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out = {9, 0x02, 0, 0, 2, 1, 0, 0x80, 250};  // configuration descriptor
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(RegistersTest, FindsExtensionUnit)
{
    const auto vc = Interface(0x0E, 0x01);
    const auto vs = Interface(0x0E, 0x02);
    const std::vector<uint8_t> header = {13, 0x24, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 1, 1};
    // A GUID match wins over an earlier unit, otherwise the first unit counts, and 0 means none.
    // Subtype 6 counts under the control interface, not under streaming. A zero length must end
    // the walk, since it could never advance.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        uint8_t unit;
    } cases[] = {
        {"reader guid over first", Join({vc, header, ExtensionUnit(3, false), ExtensionUnit(6, true)}), 6},
        {"first unit", Join({vc, header, ExtensionUnit(4, false), ExtensionUnit(5, false)}), 4},
        {"none", Join({vc, header}), 0},
        {"streaming subtype 6 ignored", Join({vc, header, vs, ExtensionUnit(9, true)}), 0},
        {"zero length stops", Join({vc, {0, 0x24, 0x06, 7}, ExtensionUnit(8, true)}), 0},
        {"runs past the end",
         [&] {
             auto b = Join({vc, ExtensionUnit(8, true)});
             // Leaves 21 of the unit's 26 bytes. Its GUID is still whole, but a descriptor that
             // claims more than the buffer holds must not be used.
             b.resize(b.size() - 5);
             return b;
         }(),
         0},
    };
    for (const auto& c : cases) EXPECT_EQ(FindExtensionUnit(c.bytes.data(), c.bytes.size()), c.unit) << c.name;
    EXPECT_EQ(FindExtensionUnit(nullptr, 10), 0);
}

}  // namespace
}  // namespace pyxora
