#pragma once

// Physical drives as the SMART calls see them. CreateFileW opens "\\.\PHYSICALDRIVE<n>" (any
// case) for the n-th drive that has a temperature sensor among the kernel's hardware monitors
// (hwmon "drivetemp" for SATA disks, "nvme" for NVMe drives), in the order of the monitors'
// numbers; a drive without a sensor, or a number past the last, gives ERROR_FILE_NOT_FOUND.
//
// Drives are read-only here: nothing is ever sent to one, reads and writes of the handle fail,
// and the only request answered is SMART READ DATA, whose attribute table carries the one
// attribute the sensor gives: 194, the temperature, in whole degrees Celsius.
//
// The monitors are read from /sys/class/hwmon, or from the folder the environment variable
// VPLATFORM_HWMON names (tests lay out a monitor tree of their own there).

#include "platform/export.h"
#include "platform/sys/files.h"
#include "platform/types.h"

// The request that reads a drive's SMART data.
constexpr DWORD SMART_RCV_DRIVE_DATA = 0x0007C088;
// ATA registers of a SMART command.
constexpr BYTE SMART_CMD = 0xB0;
constexpr BYTE READ_ATTRIBUTES = 0xD0;
constexpr BYTE SMART_CYL_LOW = 0x4F;
constexpr BYTE SMART_CYL_HI = 0xC2;
// The SMART data block, and the attribute that holds the temperature.
constexpr DWORD READ_ATTRIBUTE_BUFFER_SIZE = 512;
constexpr BYTE SMART_ATTRIBUTE_TEMPERATURE = 194;

#pragma pack(push, 1)
struct IDEREGS {
    BYTE bFeaturesReg;
    BYTE bSectorCountReg;
    BYTE bSectorNumberReg;
    BYTE bCylLowReg;
    BYTE bCylHighReg;
    BYTE bDriveHeadReg;
    BYTE bCommandReg;
    BYTE bReserved;
};

struct SENDCMDINPARAMS {
    DWORD cBufferSize;
    IDEREGS irDriveRegs;
    BYTE bDriveNumber;
    BYTE bReserved[3];
    DWORD dwReserved[4];
    BYTE bBuffer[1];
};

struct DRIVERSTATUS {
    BYTE bDriverError;
    BYTE bIDEError;
    BYTE bReserved[2];
    DWORD dwReserved[2];
};

// The answer: the SMART data block starts at bBuffer, 16 bytes in.
struct SENDCMDOUTPARAMS {
    DWORD cBufferSize;
    DRIVERSTATUS DriverStatus;
    BYTE bBuffer[1];
};
#pragma pack(pop)

// SMART_RCV_DRIVE_DATA with the registers of SMART READ DATA fills `out` with a SENDCMDOUTPARAMS
// and the 512-byte data block: revision, then 30 attribute entries of 12 bytes (id, 2 flag bytes,
// current, worst, 6 raw bytes, 1 reserved), the temperature in the first raw bytes of entry 0,
// and the block's checksum in its last byte. FALSE with ERROR_NOT_SUPPORTED for any other request,
// ERROR_INSUFFICIENT_BUFFER for an answer buffer below 16 + 512 bytes, ERROR_IO_DEVICE when the
// sensor cannot be read, ERROR_INVALID_HANDLE for anything but a drive.
PLATFORM_API BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                                  LPDWORD returned, LPOVERLAPPED overlapped);
