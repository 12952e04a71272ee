#pragma once

// Volume facts for tests: every path that exists lies on a volume with the sector size and free
// space the test chooses, and folders given their own free space hold volumes of their own.
// Installed for its lifetime; the previous source comes back when it is destroyed.

#include "platform/sys/errors.h"
#include "platform/sys/volumeFacts.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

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
        out.freeBytes = freeBytesOf(path);
        out.totalBytes = out.freeBytes * 2;
        return true;
    }

    int asked() const { return asked_; }
    // Paths inside `folder` (an OS path without a trailing '/') lie on a volume with that much
    // free space.
    void setFreeBytes(const std::string& folder, ULONGLONG bytes)
    {
        std::lock_guard<std::mutex> guard(lock_);
        volumes_[folder] = bytes;
    }

private:
    // The deepest folder given its own volume that holds `path`.
    ULONGLONG freeBytesOf(const std::string& path)
    {
        std::lock_guard<std::mutex> guard(lock_);
        ULONGLONG bytes = freeBytes_;
        size_t depth = 0;
        for (const auto& [folder, free] : volumes_)
            if (path.compare(0, folder.size(), folder) == 0 &&
                (path.size() == folder.size() || path[folder.size()] == '/') && folder.size() >= depth) {
                depth = folder.size();
                bytes = free;
            }
        return bytes;
    }

    DWORD sectorSize_;
    ULONGLONG freeBytes_;
    std::atomic<int> asked_{0};
    std::mutex lock_;
    std::map<std::string, ULONGLONG> volumes_;
    platform::VolumeFacts* previous_ = nullptr;
};

} // namespace vtest
