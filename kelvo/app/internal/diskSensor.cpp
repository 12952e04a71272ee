/*
 * Finds a physical drive that answers a SMART read and takes the temperature out of its attribute
 * table. search() opens the drives in number order and uses read() as the test, so the handle it
 * leaves in _drive is one that has answered. temperature() repeats read() on that handle and
 * passes the buffer to the static temperatureOf(). Without a kept drive, temperature() gives
 * `none`.
 */
#include "kelvo/app/internal/diskSensor.h"

#include "framework/core/str.h"
#include "platform/sys/drives.h"
#include "platform/sys/files.h"
#include "platform/sys/kernel.h"

#include <cstring>

namespace kelvo::app {

namespace {

constexpr int kLastDrive = 254;
constexpr size_t kHeader = 16;
// The two revision bytes follow the header, so the entries start at 18 and the table ends at 18 +
// 30 * 12 = 378.
constexpr size_t kFirstEntry = kHeader + 2;
constexpr size_t kEntrySize = 12;
constexpr size_t kEntries = 30;
constexpr size_t kRawOffset = 5;

} // namespace

diskSensor::~diskSensor()
{
    _closeDrive();
}

void diskSensor::_closeDrive()
{
    if (_drive && _drive != INVALID_HANDLE_VALUE)
        CloseHandle(_drive);
    _drive = nullptr;
}

bool diskSensor::search()
{
    for (int i = 0; i <= kLastDrive; ++i) {
        // Lets go of a drive that opened in the round before but refused the read, or of one kept
        // by an earlier search.
        _closeDrive();
        vcore::str name;
        name.sprintf(u"\\\\.\\PHYSICALDRIVE%d", i);
        HANDLE h = CreateFileW(name.getWCStr(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_SYSTEM, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        _drive = h;
        if (read())
            return true;
    }
    _closeDrive();
    return false;
}

bool diskSensor::read()
{
    if (!_drive)
        return false;
    if (!_answer)
        _answer = std::make_unique<uint8_t[]>(answerSize);
    // SMART READ DATA: features 0xD0, one sector at sector number 1, the SMART signature in the
    // cylinder registers, the master drive.
    uint8_t request[sizeof(SENDCMDINPARAMS) + READ_ATTRIBUTE_BUFFER_SIZE] = {};
    SENDCMDINPARAMS in{};
    in.cBufferSize = READ_ATTRIBUTE_BUFFER_SIZE;
    in.irDriveRegs = {READ_ATTRIBUTES, 1, 1, SMART_CYL_LOW, SMART_CYL_HI, 0xA0, SMART_CMD, 0};
    in.bDriveNumber = 0;
    std::memcpy(request, &in, sizeof in);
    DWORD returned = 0;
    if (!DeviceIoControl(_drive, SMART_RCV_DRIVE_DATA, request, sizeof request, _answer.get(),
                         static_cast<DWORD>(answerSize), &returned, nullptr)) {
        _answer.reset();
        return false;
    }
    return true;
}

int diskSensor::temperature()
{
    if (!read())
        return none;
    return temperatureOf(_answer.get(), answerSize);
}

int diskSensor::temperatureOf(const uint8_t* answer, size_t size)
{
    if (!answer || size < kFirstEntry + kEntries * kEntrySize)
        return none;
    for (size_t k = 0; k < kEntries; ++k) {
        const uint8_t* entry = answer + kFirstEntry + k * kEntrySize;
        // The low byte comes first: raw bytes 0x26 0x00 give 38.
        if (entry[0] == SMART_ATTRIBUTE_TEMPERATURE)
            return entry[kRawOffset] | (entry[kRawOffset + 1] << 8);
    }
    return none;
}

} // namespace kelvo::app
