#pragma once

// Volume facts for tests: every path that exists lies on a volume with the sector size and free
// space the test chooses. Installed for its lifetime; the previous source comes back when it is
// destroyed.

#include "platform/sys/errors.h"
#include "platform/sys/volumeFacts.h"

#include <atomic>

#include <sys/stat.h>

namespace vtest {

class FakeVolumeFacts : public platform::VolumeFacts {
public:
    explicit FakeVolumeFacts(DWORD sectorSize, ULONGLONG freeBytes = 100ULL << 30)
        : sectorSize_(sectorSize), freeBytes_(freeBytes)
    {
        previous_ = platform::installVolumeFacts(this);
    }
    ~FakeVolumeFacts() override { platform::installVolumeFacts(previous_); }
    FakeVolumeFacts(const FakeVolumeFacts&) = delete;
    FakeVolumeFacts& operator=(const FakeVolumeFacts&) = delete;

    bool factsOf(const std::string& path, platform::VolumeInfo& out) override
    {
        ++asked_;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return false;
        }
        out.sectorSize = sectorSize_;
        out.clusterSize = sectorSize_ > 4096 ? sectorSize_ : 4096;
        out.freeBytes = freeBytes_;
        out.totalBytes = freeBytes_ * 2;
        return true;
    }

    int asked() const { return asked_; }

private:
    DWORD sectorSize_;
    ULONGLONG freeBytes_;
    std::atomic<int> asked_{0};
    platform::VolumeFacts* previous_ = nullptr;
};

} // namespace vtest
