// The reader's LED, beeper and active-state registers behind its vendor extension unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform.h"

namespace pyxora {

inline constexpr uint16_t kRegLed = 0xB02A;
inline constexpr uint16_t kRegBeeperA = 0xB03F;  // chips whose id has all bits of 0x3450
inline constexpr uint16_t kRegBeeperB = 0xB08F;
inline constexpr uint16_t kRegActive = 0xB3AB;
inline constexpr uint16_t kRegChipHigh = 0xB00B;
inline constexpr uint16_t kRegChipLow = 0xB00A;

inline constexpr uint8_t kRegOn = 0x22;
inline constexpr uint8_t kRegOff = 0x20;
inline constexpr uint8_t kActiveOn = 0x00;
inline constexpr uint8_t kActiveOff = 0x18;

inline constexpr uint8_t kCommandWrite = 0x20;
inline constexpr uint8_t kCommandRead = 0x00;
inline constexpr uint32_t kRegisterPropertyId = 4;

inline constexpr int32_t kRegOk = 0;
inline constexpr int32_t kRegNoInterface = 6;

enum class RegDirection { kSet, kRead };

// The beeper register of a chip.
uint16_t BeeperAddress(uint16_t chip_id);

// The id of the reader's extension unit found in a USB configuration descriptor dump: in a
// VideoControl interface, the extension unit whose GUID is the reader's register set, else the first
// extension unit, else 0. A descriptor shorter than 2 bytes or running past the end stops the walk.
uint8_t FindExtensionUnit(const uint8_t* descriptors, std::size_t size);

class ReaderRegisters {
public:
    // Takes the transport to the matched reader and reads its chip id; returns the code of the last
    // read. A null transport leaves the controller closed (6).
    int32_t Open(std::unique_ptr<RegisterTransport> transport);
    int32_t CloseRegisters();
    bool IsOpen() const;

    int32_t AccessLed(RegDirection direction, int32_t* state);
    int32_t AccessBeeper(RegDirection direction, int32_t* state);
    int32_t SetActiveState(bool active);
    int32_t WriteRegister(uint16_t address, uint8_t value);
    int32_t ReadRegister(uint16_t address, uint16_t* value);
    uint16_t chip_id() const;

private:
    int32_t Access(uint16_t address, RegDirection direction, int32_t* state);
    int32_t WriteLocked(uint16_t address, uint8_t value);
    int32_t ReadLocked(uint16_t address, uint16_t* value);
    int32_t KsSetProperty(uint32_t id, uint8_t data[4]);
    int32_t KsGetProperty(uint32_t id, uint8_t data[4]);

    mutable std::mutex mutex_;
    std::unique_ptr<RegisterTransport> transport_;
    uint16_t chip_id_ = 0;
};

}  // namespace pyxora
