/*
 * Checks that hardware-monitor sensors can be read as drives through the Windows file calls. A
 * monitor tree is filled with named sensors, a drive is opened by number with CreateFileW, and a
 * SMART request sent through DeviceIoControl brings back a table whose temperature must match the
 * sensor. The tree has to be filled before a drive is opened, and it stays in place until its test
 * ends. The other tests pin down what is refused and which error each refusal leaves.
 */
#include "platform/sys/drives.h"
#include "platform/sys/errors.h"
#include "platform/sys/files.h"
#include "platform/sys/kernel.h"
#include "tests/support/hwmonTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Number 1 opens \\.\PHYSICALDRIVE1. The name is plain ASCII, so widening it char by char is a
// correct conversion. The caller closes the handle.
HANDLE openDrive(int n)
{
    const std::string name = "\\\\.\\PHYSICALDRIVE" + std::to_string(n);
    const std::u16string wide(name.begin(), name.end());
    return CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_SYSTEM, nullptr);
}

SENDCMDINPARAMS readAttributes()
{
    SENDCMDINPARAMS in{};
    in.cBufferSize = READ_ATTRIBUTE_BUFFER_SIZE;
    in.irDriveRegs = {READ_ATTRIBUTES, 1, 1, SMART_CYL_LOW, SMART_CYL_HI, 0xA0, SMART_CMD, 0};
    return in;
}

// The temperature in the first raw bytes of attribute 194, or -1.
int temperatureOf(HANDLE drive)
{
    SENDCMDINPARAMS in = readAttributes();
    // Filled with 0xEE rather than zeros, so that bytes the call leaves unwritten would upset the
    // checksum below.
    std::vector<BYTE> out(1024, 0xEE);
    DWORD returned = 0;
    if (!DeviceIoControl(drive, SMART_RCV_DRIVE_DATA, &in, sizeof in - 1 + READ_ATTRIBUTE_BUFFER_SIZE, out.data(),
                         static_cast<DWORD>(out.size()), &returned, nullptr))
        return -1;
    // The answer is a 16-byte header followed by one 512-byte attribute sector.
    EXPECT_EQ(returned, 16u + 512u);
    // A BYTE wraps at 256; the sector's checksum byte makes all 512 bytes add up to 0.
    BYTE sum = 0;
    for (int i = 0; i < 512; ++i)
        sum = static_cast<BYTE>(sum + out[16 + i]);
    EXPECT_EQ(sum, 0) << "checksum";
    for (int k = 0; k < 30; ++k) {
        // The table begins after the header and a two-byte version, 16 + 2 = 18, with 12 bytes to
        // an entry: entry 1 starts at byte 30.
        const BYTE* entry = out.data() + 18 + 12 * k;
        // The raw value starts at byte 5 of the entry, low byte first, so 42 and 0 give 42.
        if (entry[0] == SMART_ATTRIBUTE_TEMPERATURE)
            return entry[5] | (entry[6] << 8);
    }
    return -1;
}

} // namespace

TEST(Drives, EachDriveSensorIsOneDriveInMonitorOrder)
{
    vtest::HwmonTree tree;
    // Drives follow the number in the monitor's name, so hwmon2 comes before hwmon10 although it
    // sorts after it as text. The processor sensor and the name without a number become no drives.
    tree.add("hwmon0", "coretemp", "55000");
    tree.add("hwmon10", "nvme", "38000");
    tree.add("hwmon2", "drivetemp", "41500");
    tree.add("hwmonX", "drivetemp", "20000");

    HANDLE first = openDrive(0);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    // 41500 thousandths of a degree are 41.5, rounded up to 42.
    EXPECT_EQ(temperatureOf(first), 42);
    HANDLE second = openDrive(1);
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    EXPECT_EQ(temperatureOf(second), 38);
    EXPECT_EQ(openDrive(2), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    // The sensor is read at every request.
    tree.add("hwmon2", "drivetemp", "30000");
    EXPECT_EQ(temperatureOf(first), 30);
    // A value that is no number fails the request, while the handle stays open.
    tree.add("hwmon2", "drivetemp", "unplugged");
    EXPECT_EQ(temperatureOf(first), -1);
    EXPECT_EQ(GetLastError(), ERROR_IO_DEVICE);

    EXPECT_TRUE(CloseHandle(first));
    EXPECT_TRUE(CloseHandle(second));
}

TEST(Drives, DriveIsReadOnlyAndAnswersOnlyTheAttributeRead)
{
    vtest::HwmonTree tree;
    tree.add("hwmon1", "drivetemp", "40000");
    HANDLE drive = openDrive(0);
    ASSERT_NE(drive, INVALID_HANDLE_VALUE);

    char byte = 0;
    DWORD done = 0;
    // The handle was opened for writing as well, so this refusal comes from the drive and not from
    // the access asked for.
    EXPECT_FALSE(WriteFile(drive, "x", 1, &done, nullptr));
    EXPECT_FALSE(ReadFile(drive, &byte, 1, &done, nullptr));

    // Each row departs from the valid request in one point. 527 is one byte short of the 528 an
    // answer takes.
    struct Row {
        const char* name;
        DWORD code;
        BYTE features;
        DWORD outSize;
        DWORD error;
    } rows[] = {{"another request", 0x00074080, READ_ATTRIBUTES, 1024, ERROR_NOT_SUPPORTED},
                {"another SMART command", SMART_RCV_DRIVE_DATA, 0xD1, 1024, ERROR_NOT_SUPPORTED},
                {"answer buffer too small", SMART_RCV_DRIVE_DATA, READ_ATTRIBUTES, 527, ERROR_INSUFFICIENT_BUFFER}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SENDCMDINPARAMS in = readAttributes();
        in.irDriveRegs.bFeaturesReg = row.features;
        std::vector<BYTE> out(1024);
        // Starts at 9 so that the zero expected below must come from the call.
        DWORD returned = 9;
        EXPECT_FALSE(DeviceIoControl(drive, row.code, &in, sizeof in, out.data(), row.outSize, &returned, nullptr));
        EXPECT_EQ(GetLastError(), row.error);
        EXPECT_EQ(returned, 0u);
    }
    EXPECT_TRUE(CloseHandle(drive));

    // A file handle is no drive.
    HANDLE file = CreateFileW(u"plain", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    SENDCMDINPARAMS in = readAttributes();
    BYTE out[1024];
    EXPECT_FALSE(DeviceIoControl(file, SMART_RCV_DRIVE_DATA, &in, sizeof in, out, sizeof out, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CloseHandle(file);
}

TEST(Drives, NamesOtherThanADriveNumberOpenNothing)
{
    vtest::HwmonTree tree;
    // Drive 0 exists here, so a lax reading of "0x" or "0000" as zero would open it and fail the
    // test.
    tree.add("hwmon1", "drivetemp", "40000");
    for (const char16_t* name : {u"\\\\.\\PHYSICALDRIVE", u"\\\\.\\PHYSICALDRIVE0x", u"\\\\.\\PHYSICALDRIVE0000",
                                 u"\\\\.\\PHYSICALDRIVE-1"}) {
        EXPECT_EQ(CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    }
    // The name matches whatever its letter case.
    HANDLE lower = CreateFileW(u"\\\\.\\physicaldrive0", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(lower, INVALID_HANDLE_VALUE);
    CloseHandle(lower);
}
