// The synthetic and file-backed DV cameras of VPLATFORM_DV_DEVICES, and DV files as sources.

#include "platform/dshow/internal/dvDevices.h"

#include "platform/dshow/devices.h"
#include "platform/dshow/internal/deviceProviders.h"
#include "platform/dshow/internal/dvCaptureFilter.h"
#include "platform/dshow/internal/dvFile.h"
#include "platform/dshow/internal/syntheticDv.h"
#include "platform/sys/internal/fileSystem.h"
#include "platform/sys/osText.h"

#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace platform::dshow::dv {

namespace {

constexpr const char* kDevicesVariable = "VPLATFORM_DV_DEVICES";
constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002u);

// Frames are computed from their number, so the supply has no length and no position of its own.
class SyntheticSupply final : public FrameSupply {
public:
    explicit SyntheticSupply(System system) : encoder_(system) {}
    bool frame(uint64_t k, BYTE* out) override { return encoder_.frame(k, out); }

private:
    SyntheticDv encoder_;
};

class FileSupply final : public FrameSupply {
public:
    // Only a live camera repeats its file. A source that plays once passes the frame number
    // through, and the failed read past the last frame tells the streaming thread that the file is
    // over.
    FileSupply(std::unique_ptr<DvFile> file, Pace pace) : file_(std::move(file)), loop_(pace == Pace::Live) {}
    bool frame(uint64_t k, BYTE* out) override
    {
        const uint64_t n = file_->frames();
        // With 250 frames, a looping camera asked for frame 251 reads frame 1. The test for n
        // comes first because a modulo by zero is undefined.
        return n > 0 && file_->read(loop_ ? k % n : k, out);
    }

private:
    std::unique_ptr<DvFile> file_;
    bool loop_;
};

// A filter is handed out with S_OK alone. A file that is not DV gives S_FALSE, which is a success
// code with a null filter, so callers must compare with S_OK and not use SUCCEEDED.
HRESULT fileFilter(const std::string& path, Pace pace, IBaseFilter** filter)
{
    *filter = nullptr;
    auto file = std::make_unique<DvFile>();
    switch (file->open(path)) {
    case DvFile::Opened::Ok:
        break;
    case DvFile::Opened::Missing:
        return kFileNotFound;
    case DvFile::Opened::NotDv:
        return S_FALSE;
    case DvFile::Opened::BadSize:
        return VFW_E_UNSUPPORTED_STREAM;
    }
    // Both values are taken before the file is moved into its supply; afterwards the pointer here
    // is null.
    const System system = file->system();
    const uint64_t frames = file->frames();
    *filter = DvCaptureFilter::create(system, pace, std::make_unique<FileSupply>(std::move(file), pace), frames);
    return S_OK;
}

struct Configured {
    std::string entry;    // as the variable names it
    std::u16string kind;  // of the display name
    std::u16string name;
    std::u16string friendlyName;
};

// Reads the variable anew at each call, so a change shows in the next listing. Entries that match
// no known form are skipped.
std::vector<Configured> configuredCameras()
{
    std::vector<Configured> out;
    const char* value = std::getenv(kDevicesVariable);
    if (!value)
        return out;
    const std::string list(value);
    size_t from = 0;
    // The last entry sets from to size + 1, which ends the loop. "synthetic:pal;file:/a.dv" has 24
    // characters: the first entry ends at 13, the second starts at 14 and ends at 24, and from
    // becomes 25. An empty value yields one empty entry, which matches nothing.
    while (from <= list.size()) {
        size_t end = list.find(';', from);
        if (end == std::string::npos)
            end = list.size();
        const std::string entry = list.substr(from, end - from);
        from = end + 1;
        if (entry == "synthetic:pal")
            out.push_back({entry, u"synthetic", u"pal", u"Synthetic DV camera (PAL)"});
        else if (entry == "synthetic:ntsc")
            out.push_back({entry, u"synthetic", u"ntsc", u"Synthetic DV camera (NTSC)"});
        else if (entry == "synthetic:silent")
            out.push_back({entry, u"synthetic", u"silent", u"Synthetic DV camera (silent)"});
        else if (entry.rfind("file:", 0) == 0 && entry.size() > 5) {
            const std::u16string path = platform::fromOsText(entry.substr(5));
            // Only the friendly name is shortened: "/tmp/a.dv" shows as "DV file camera (a.dv)".
            // The display name keeps the full path, so files of the same name in two directories
            // stay distinct.
            const size_t slash = path.find_last_of(u"/\\");
            const std::u16string base = slash == std::u16string::npos ? path : path.substr(slash + 1);
            out.push_back({entry, u"file", path, u"DV file camera (" + base + u")"});
        }
    }
    return out;
}

class ConfiguredCameras final : public DeviceProvider {
public:
    void listDevices(REFCLSID category, std::vector<DeviceEntry>& out) override
    {
        if (category != CLSID_VideoInputDeviceCategory)
            return;
        // Nothing is opened while listing. A file camera whose file is missing is still listed and
        // fails with E_FAIL when it is created.
        for (const Configured& c : configuredCameras()) {
            DeviceEntry entry;
            entry.displayName = deviceDisplayName(c.kind, c.name);
            entry.friendlyName = c.friendlyName;
            // The lambda keeps its own copy of the entry text, because the Configured it comes
            // from is gone when the listing returns.
            entry.create = [e = c.entry](IBaseFilter** filter) {
                *filter = createConfiguredCamera(e);
                return *filter ? S_OK : E_FAIL;
            };
            out.push_back(std::move(entry));
        }
    }
};

} // namespace

// Expects the entry exactly as configuredCameras found it. Returns null for an unknown entry and
// for a file that can't be used, without saying which.
IBaseFilter* createConfiguredCamera(const std::string& entry)
{
    if (entry == "synthetic:pal" || entry == "synthetic:ntsc") {
        const System system = entry == "synthetic:pal" ? System::Pal : System::Ntsc;
        return DvCaptureFilter::create(system, Pace::Live, std::make_unique<SyntheticSupply>(system));
    }
    // No supply is needed, since a silent source never starts the thread that would ask it for
    // frames.
    if (entry == "synthetic:silent")
        return DvCaptureFilter::create(System::Pal, Pace::Silent, nullptr);
    if (entry.rfind("file:", 0) == 0) {
        IBaseFilter* filter = nullptr;
        return fileFilter(entry.substr(5), Pace::Live, &filter) == S_OK ? filter : nullptr;
    }
    return nullptr;
}

HRESULT readDvFile(LPCWSTR file, IBaseFilter** filter)
{
    if (!file || !filter)
        return E_POINTER;
    // Pace::Once makes the filter end its stream after the last frame and offer IMediaSeeking,
    // unlike the looping file camera.
    return fileFilter(platform::internal::osPath(file), Pace::Once, filter);
}

void addConfiguredCameras()
{
    // Never destroyed: devices may still be listed while the process ends.
    static auto* cameras = new ConfiguredCameras;
    // A call adds the provider again even though the object is shared, so a second call would list
    // the cameras twice.
    addDeviceProvider(kRankConfiguredCameras, cameras);
}

} // namespace platform::dshow::dv
