#pragma once

// The temperature of the station's disk, read from the SMART attributes of the first physical
// drive that answers.

#include "platform/types.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kelvo::app {

class diskSensor {
public:
    // The temperature when there is none.
    static constexpr int none = -300;
    static constexpr size_t answerSize = 1024;

    diskSensor() = default;
    ~diskSensor();
    diskSensor(const diskSensor&) = delete;
    diskSensor& operator=(const diskSensor&) = delete;

    // Tries the drives from number 0 on and keeps the first whose SMART data can be read; the
    // search ends at the first drive that does not open. False when no drive answered.
    bool search();
    // Reads the SMART data of the kept drive into the answer buffer; false without a drive or
    // when the drive refuses (the buffer is then freed).
    bool read();
    // The temperature in degrees from a fresh read, or `none`.
    int temperature();

    // Attribute 194 of a SMART answer (the data block after the 16-byte answer header:
    // revision, then 30 entries of 12 bytes): its first two raw bytes as a little-endian number.
    // `none` when no entry has that id or the answer is too short to hold the table.
    static int temperatureOf(const uint8_t* answer, size_t size);

private:
    void _closeDrive();

    HANDLE _drive = nullptr;
    std::unique_ptr<uint8_t[]> _answer;
};

} // namespace kelvo::app
