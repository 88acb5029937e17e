/*
 * Turns register reads and writes into four-byte messages for a transport, and picks the extension
 * unit that such messages address out of a USB descriptor dump. The public methods take mutex_ and
 * pass the work to helpers that expect it to be held already. A read is a set that names the
 * address followed by a get that fetches the value, so both must run under one lock. Open comes
 * first: it stores the transport and the chip id that later decides the beeper's address.
 */
#include "registers.h"

#include <cstring>

namespace pyxora {

namespace {

constexpr uint8_t kInterfaceDescriptor = 0x04;
constexpr uint8_t kClassSpecificInterface = 0x24;
constexpr uint8_t kVideoClass = 0x0E;
constexpr uint8_t kVideoControlSubclass = 0x01;
constexpr uint8_t kExtensionUnitSubtype = 0x06;

// {A917C75D-4119-11DA-AE0E-000D56AC7B4C} as it appears on the wire.
constexpr uint8_t kRegisterSetGuid[16] = {0x5D, 0xC7, 0x17, 0xA9, 0x19, 0x41, 0xDA, 0x11,
                                          0xAE, 0x0E, 0x00, 0x0D, 0x56, 0xAC, 0x7B, 0x4C};

}  // namespace

uint16_t BeeperAddress(uint16_t chip_id)
{
    // All four mask bits must be set: 0x3451 gives 0x3450 and selects kRegBeeperA, while 0x3411
    // gives 0x3410 and selects kRegBeeperB.
    return (chip_id & 0x3450) == 0x3450 ? kRegBeeperA : kRegBeeperB;
}

uint8_t FindExtensionUnit(const uint8_t* d, std::size_t size)
{
    if (d == nullptr) return 0;
    bool in_video_control = false;
    int first = -1;
    std::size_t pos = 0;
    while (pos + 2 <= size) {
        const std::size_t length = d[pos];
        // A length of 0 would keep pos in place forever. The subtraction cannot wrap, because the
        // loop condition keeps pos below size.
        if (length < 2 || length > size - pos) break;
        const uint8_t type = d[pos + 1];
        if (type == kInterfaceDescriptor) {
            // Each interface descriptor sets the flag afresh, so units that follow a different
            // kind of interface are passed over.
            in_video_control = length >= 7 && d[pos + 5] == kVideoClass && d[pos + 6] == kVideoControlSubclass;
        } else if (in_video_control && type == kClassSpecificInterface && length >= 4 &&
                   d[pos + 2] == kExtensionUnitSubtype) {
            const uint8_t unit = d[pos + 3];
            // Four header bytes and the 16 GUID bytes make the minimum of 20.
            if (length >= 20 && std::memcmp(d + pos + 4, kRegisterSetGuid, 16) == 0) return unit;
            if (first < 0) first = unit;
        }
        pos += length;
    }
    return first < 0 ? 0 : static_cast<uint8_t>(first);
}

int32_t ReaderRegisters::Open(std::unique_ptr<RegisterTransport> transport)
{
    std::lock_guard lock(mutex_);
    transport_ = std::move(transport);
    chip_id_ = 0;
    uint16_t value = 0;
    // The id is built from two bytes: 0x34 from the high register and 0x51 from the low one give
    // 0x3451.
    if (ReadLocked(kRegChipHigh, &value) == kRegOk) chip_id_ = static_cast<uint16_t>(value << 8);
    value = 0;
    const int32_t code = ReadLocked(kRegChipLow, &value);
    if (code == kRegOk) chip_id_ = static_cast<uint16_t>(chip_id_ | value);
    return code;
}

int32_t ReaderRegisters::CloseRegisters()
{
    std::lock_guard lock(mutex_);
    transport_.reset();
    return kRegOk;
}

bool ReaderRegisters::IsOpen() const
{
    std::lock_guard lock(mutex_);
    return transport_ != nullptr;
}

uint16_t ReaderRegisters::chip_id() const
{
    std::lock_guard lock(mutex_);
    return chip_id_;
}

int32_t ReaderRegisters::AccessLed(RegDirection direction, int32_t* state)
{
    std::lock_guard lock(mutex_);
    return Access(kRegLed, direction, state);
}

int32_t ReaderRegisters::AccessBeeper(RegDirection direction, int32_t* state)
{
    std::lock_guard lock(mutex_);
    return Access(BeeperAddress(chip_id_), direction, state);
}

int32_t ReaderRegisters::Access(uint16_t address, RegDirection direction, int32_t* state)
{
    if (state == nullptr) return -22;  // -EINVAL
    if (direction == RegDirection::kSet) return WriteLocked(address, *state != 0 ? kRegOn : kRegOff);
    uint16_t value = 0;
    const int32_t code = ReadLocked(address, &value);
    // Any value other than kRegOn reads as 0, and a failed read leaves *state untouched.
    if (code == kRegOk) *state = value == kRegOn ? 1 : 0;
    return code;
}

int32_t ReaderRegisters::SetActiveState(bool active)
{
    // WriteRegister takes mutex_ itself; locking it here as well would deadlock.
    return WriteRegister(kRegActive, active ? kActiveOn : kActiveOff);
}

int32_t ReaderRegisters::WriteRegister(uint16_t address, uint8_t value)
{
    std::lock_guard lock(mutex_);
    return WriteLocked(address, value);
}

int32_t ReaderRegisters::ReadRegister(uint16_t address, uint16_t* value)
{
    std::lock_guard lock(mutex_);
    return ReadLocked(address, value);
}

int32_t ReaderRegisters::WriteLocked(uint16_t address, uint8_t value)
{
    // The address goes low byte first: 0xB02A is sent as 0x2A, 0xB0.
    uint8_t data[4] = {kCommandWrite, static_cast<uint8_t>(address & 0xFF), static_cast<uint8_t>(address >> 8), value};
    return KsSetProperty(kRegisterPropertyId, data);
}

int32_t ReaderRegisters::ReadLocked(uint16_t address, uint16_t* value)
{
    uint8_t data[4] = {kCommandRead, static_cast<uint8_t>(address & 0xFF), static_cast<uint8_t>(address >> 8), 0};
    int32_t code = KsSetProperty(kRegisterPropertyId, data);
    if (code != kRegOk) return code;
    code = KsGetProperty(kRegisterPropertyId, data);
    if (code == kRegOk && value != nullptr) *value = data[3];
    return code;
}

int32_t ReaderRegisters::KsSetProperty(uint32_t, uint8_t data[4])
{
    if (!transport_) return kRegNoInterface;
    return transport_->Set(data);
}

int32_t ReaderRegisters::KsGetProperty(uint32_t, uint8_t data[4])
{
    if (!transport_) return kRegNoInterface;
    // Clears the request bytes, so they cannot be taken for part of the answer.
    std::memset(data, 0, 4);
    return transport_->Get(data);
}

}  // namespace pyxora
