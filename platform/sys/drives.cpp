// Physical drives: their temperature sensors among the hardware monitors, and the SMART answer
// built from them.

#include "platform/sys/drives.h"

#include "platform/sys/errors.h"
#include "platform/sys/internal/drives.h"
#include "platform/sys/internal/kernelObject.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>

using platform::internal::addKernelObject;
using platform::internal::findKernelObject;
using platform::internal::KernelKind;
using platform::internal::KernelObject;

namespace {

// In capitals, because isPhysicalDriveName raises the letters of the name before it compares.
constexpr char16_t kPrefix[] = u"\\\\.\\PHYSICALDRIVE";
// The drive number in the name: more digits than this is no drive of ours.
constexpr size_t kMaxDigits = 3;

// Holds the path of the sensor, not an open file, so each request reads the temperature of that
// moment.
class DriveObject : public KernelObject {
public:
    explicit DriveObject(std::string sensor) : KernelObject(KernelKind::Drive), sensor(std::move(sensor)) {}
    bool ready(DWORD) override { return true; }
    bool take(DWORD) override { return false; }

    const std::string sensor; // the temperature file, in millidegrees Celsius
};

std::string monitorRoot()
{
    // A variable that is set but empty counts as unset.
    const char* root = std::getenv("VPLATFORM_HWMON");
    return root && *root ? root : "/sys/class/hwmon";
}

// Gives an empty string both for a file that cannot be opened and for an empty first line.
std::string firstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The temperature files of the drives' sensors, in the order of the monitors' numbers.
std::vector<std::string> driveSensors()
{
    const std::string root = monitorRoot();
    std::vector<std::pair<long, std::string>> found;
    DIR* dir = ::opendir(root.c_str());
    if (!dir)
        return {};
    while (dirent* e = ::readdir(dir)) {
        const std::string entry = e->d_name;
        // A bare "hwmon" must go here: strtol would read the empty rest as 0 and take it for
        // monitor 0.
        if (entry.rfind("hwmon", 0) != 0 || entry.size() == 5)
            continue;
        char* end = nullptr;
        const long number = std::strtol(entry.c_str() + 5, &end, 10);
        // Refuses names with something after the number, such as "hwmon2x".
        if (*end != 0 || number < 0)
            continue;
        const std::string folder = root + "/" + entry;
        const std::string name = firstLine(folder + "/name");
        if (name != "drivetemp" && name != "nvme")
            continue;
        found.emplace_back(number, folder + "/temp1_input");
    }
    ::closedir(dir);
    // readdir promises no order. Sorting by the number, not the text, puts hwmon10 after hwmon2,
    // and the position in this list becomes the drive number.
    std::sort(found.begin(), found.end());
    std::vector<std::string> sensors;
    for (auto& f : found)
        sensors.push_back(std::move(f.second));
    return sensors;
}

// Whole degrees, rounded; nullopt when the sensor gives no number.
std::optional<int> readDegrees(const std::string& sensor)
{
    const std::string text = firstLine(sensor);
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long milli = std::strtol(text.c_str(), &end, 10);
    // Anything left after the number makes the reading invalid, as does a value out of range for
    // long.
    if (errno != 0 || end == text.c_str() || *end != 0)
        return std::nullopt;
    // Halves round away from zero: 41500 gives 42000 / 1000 = 42, and -1500 gives -(2000 / 1000) =
    // -2.
    return static_cast<int>(milli >= 0 ? (milli + 500) / 1000 : -((-milli + 500) / 1000));
}

} // namespace

namespace platform::internal {

bool isPhysicalDriveName(LPCWSTR name)
{
    if (!name)
        return false;
    // A name shorter than the prefix stops at its own terminator, which matches no prefix
    // character, so nothing past its end is read.
    for (const char16_t* p = kPrefix; *p; ++p, ++name) {
        char16_t c = *name;
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
        if (c != *p)
            return false;
    }
    return true;
}

// The name must have passed isPhysicalDriveName: the digits are looked for right after the prefix
// length, without another check.
HANDLE openPhysicalDrive(LPCWSTR name)
{
    const char16_t* digits = name + (sizeof kPrefix / sizeof kPrefix[0] - 1);
    size_t n = 0;
    size_t number = 0;
    // The loop may take one digit more than allowed, so that "0007" ends with n = 4 and is refused
    // below; the limit also keeps the number from overflowing.
    for (; digits[n] >= u'0' && digits[n] <= u'9' && n <= kMaxDigits; ++n)
        number = number * 10 + static_cast<size_t>(digits[n] - u'0');
    if (n == 0 || n > kMaxDigits || digits[n] != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // The monitors are listed anew at each open. The number counts drives, not monitors: if only
    // hwmon1 and hwmon4 are drives, drive 1 is hwmon4.
    std::vector<std::string> sensors = driveSensors();
    if (number >= sensors.size()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = addKernelObject(std::make_shared<DriveObject>(std::move(sensors[number])));
    if (!h)
        return INVALID_HANDLE_VALUE;
    SetLastError(ERROR_SUCCESS);
    return h;
}

} // namespace platform::internal

BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                     LPDWORD returned, LPOVERLAPPED)
{
    if (returned)
        *returned = 0;
    // The cast relies on the lookup by kind: KernelKind::Drive is the kind DriveObject gives
    // itself.
    std::shared_ptr<DriveObject> drive =
        std::static_pointer_cast<DriveObject>(findKernelObject(device, KernelKind::Drive));
    if (!drive)
        return FALSE;
    if (code != SMART_RCV_DRIVE_DATA || !in || inSize < offsetof(SENDCMDINPARAMS, bBuffer)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    SENDCMDINPARAMS request{};
    // Copied into a local structure because the caller's buffer may be unaligned and need not
    // reach bBuffer.
    std::memcpy(&request, in, offsetof(SENDCMDINPARAMS, bBuffer));
    const IDEREGS& r = request.irDriveRegs;
    if (r.bCommandReg != SMART_CMD || r.bFeaturesReg != READ_ATTRIBUTES || r.bCylLowReg != SMART_CYL_LOW ||
        r.bCylHighReg != SMART_CYL_HI) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    constexpr DWORD header = offsetof(SENDCMDOUTPARAMS, bBuffer);
    // Checked before the first write, so a refused request leaves the answer buffer as it was. At
    // least 16 + 512 = 528 bytes are needed.
    if (!out || outSize < header + READ_ATTRIBUTE_BUFFER_SIZE) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    const std::optional<int> degrees = readDegrees(drive->sensor);
    if (!degrees) {
        SetLastError(ERROR_IO_DEVICE);
        return FALSE;
    }

    auto* answer = static_cast<BYTE*>(out);
    std::memset(answer, 0, header + READ_ATTRIBUTE_BUFFER_SIZE);
    const DWORD size = READ_ATTRIBUTE_BUFFER_SIZE;
    // cBufferSize is the first field of the answer; memcpy makes no demand on the alignment of
    // `out`.
    std::memcpy(answer, &size, sizeof size);
    BYTE* data = answer + header;
    data[0] = 0x10; // data structure revision
    BYTE* entry = data + 2;
    // Temperatures below zero are reported as 0; the upper limit is what two raw bytes hold.
    const int raw = std::clamp(*degrees, 0, 0xFFFF);
    entry[0] = SMART_ATTRIBUTE_TEMPERATURE;
    entry[1] = 0x22; // flags: self-preserving, informational
    // Current and worst as drives report attribute 194: the temperature itself, clamped.
    entry[3] = entry[4] = static_cast<BYTE>(std::min(raw, 253));
    // Low byte first: 41 degrees give 41 and 0.
    entry[5] = static_cast<BYTE>(raw & 0xFF);
    entry[6] = static_cast<BYTE>(raw >> 8);
    // The block's bytes add up to 0 modulo 256.
    BYTE sum = 0;
    for (DWORD i = 0; i + 1 < READ_ATTRIBUTE_BUFFER_SIZE; ++i)
        sum = static_cast<BYTE>(sum + data[i]);
    // At 41 degrees the bytes are 16 + 194 + 34 + 3 * 41 = 367, which is 111 modulo 256, so the
    // checksum is 256 - 111 = 145. A sum of 0 gives 0x100, which the cast turns into 0.
    data[READ_ATTRIBUTE_BUFFER_SIZE - 1] = static_cast<BYTE>(0x100 - sum);
    if (returned)
        *returned = header + READ_ATTRIBUTE_BUFFER_SIZE;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
