// How fast the record writers put frames on a disk, against dd writing the same number of
// blocks of the same size past the cache. Not a test: run by hand, on a quiet machine.
//   fenrow_dv_bench <folder> [records] [runs]
#include "fenrow/dv/dvAVIFile.h"
#include "fenrow/dv/dvRecFile.h"
#include "fenrow/dv/internal/alignedBuffer.h"
#include "framework/core/str.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawnp in ddRun, so dd runs with this process's environment.
extern char** environ;

namespace {

using clockType = std::chrono::steady_clock;
// Payload bytes of one frame. Both writers round it up to a larger block, and dd is given that
// rounded size rather than this one.
constexpr uint32_t kFrameSize = 144000;

double seconds(clockType::time_point since)
{
    return std::chrono::duration<double>(clockType::now() - since).count();
}

// Takes the vector by value, so sorting leaves the caller's runs in the order they were made.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // An odd count gives the middle value, an even count the mean of the two middle ones: 1, 2, 3,
    // 4 gives 2.5.
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Seconds for `records` records of the .dv writer, flushed at the end as a recording is.
double dvRun(const std::string& folder, uint32_t records, uint32_t* recordSize)
{
    const std::string name = folder + "/bench.dv";
    vcore::str wide(name.c_str());
    vvideo::dvRecFile file;
    file.setFrameSize(kFrameSize);
    // The clock starts before open, so creating the file counts, just as starting the process
    // counts for dd.
    const auto start = clockType::now();
    if (!file.open(wide))
        return -1;
    *recordSize = file.alignSize(kFrameSize + 8ULL);
    // The frame sits 8 bytes into the record, so alignSize rounds up 144008 bytes, and whole
    // records of that rounded size are written.
    vvideo::internal::alignedBuffer record(*recordSize);
    std::vector<unsigned char> frame(kFrameSize, 0x5A);
    for (uint32_t n = 0; n < records; ++n) {
        // Copied anew for each record although the bytes are the same, so the time includes the
        // memory copy of every frame.
        std::memcpy(record.data() + 8, frame.data(), kFrameSize);
        uint32_t done = 0;
        if (!file.write(record.data(), *recordSize, &done))
            return -1;
    }
    file.flush();
    file.close();
    // Read after flush and close but before the unlink, so finishing the file counts and deleting
    // it does not.
    const double t = seconds(start);
    ::unlink(name.c_str());
    return t;
}

// Same course as dvRun, but the block size comes from the writer once the file is created. A
// failure gives -1, which no elapsed time can be, and main tests for that.
double aviRun(const std::string& folder, uint32_t records, uint32_t* slot)
{
    const std::string name = folder + "/bench.avi";
    vcore::str wide(name.c_str());
    vvideo::dvAVIFile avi;
    const auto start = clockType::now();
    if (!avi.create(wide, kFrameSize))
        return -1;
    *slot = avi.getAVIFrameSize();
    vvideo::internal::alignedBuffer buffer(*slot);
    std::vector<unsigned char> frame(kFrameSize, 0x5A);
    for (uint32_t n = 0; n < records; ++n) {
        std::memcpy(buffer.data() + 8, frame.data(), kFrameSize);
        // The writer is told the payload and the whole slot separately; the frame again starts 8
        // bytes in.
        if (!avi.writeFrame(reinterpret_cast<char*>(buffer.data()), kFrameSize, *slot))
            return -1;
    }
    avi.close();
    const double t = seconds(start);
    ::unlink(name.c_str());
    return t;
}

// dd with the same block size and count, past the cache, synced at the end as the writers are.
double ddRun(const std::string& folder, uint32_t records, uint32_t blockSize)
{
    // These strings are named locals because argv keeps only pointers into them, and they must
    // last until dd has been spawned.
    const std::string out = "of=" + folder + "/bench.dd";
    const std::string bs = "bs=" + std::to_string(blockSize);
    const std::string count = "count=" + std::to_string(records);
    const char* argv[] = {"dd", "if=/dev/zero", out.c_str(), bs.c_str(), count.c_str(), "oflag=direct",
                          "conv=fdatasync", "status=none", nullptr};
    const auto start = clockType::now();
    pid_t pid = 0;
    // posix_spawnp searches PATH and returns an error number instead of setting errno, so anything
    // but 0 means that no dd was started.
    if (posix_spawnp(&pid, "dd", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // waitpid has returned by now, so the time covers dd's final sync as well as its copying.
    const double t = seconds(start);
    ::unlink((folder + "/bench.dd").c_str());
    // A dd that was killed by a signal or ended with an error, as on a full disk, counts as a
    // failed run and not as a fast one.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

void report(const char* what, uint32_t records, uint32_t block, const std::vector<double>& ours,
            const std::vector<double>& dd)
{
    // Decimal megabytes of whole blocks, padding included: 2000 records of 150000 bytes are 300
    // MB.
    const double mb = static_cast<double>(records) * block / 1e6;
    const double a = median(ours);
    const double b = median(dd);
    std::printf("%s: %u records of %u bytes (%.0f MB)\n", what, records, block, mb);
    // The percentage compares speeds, so the times are divided the other way round: a writer at
    // 2.0 s against dd at 1.5 s is at 75 %.
    std::printf("  writer median %.3f s (%.0f MB/s), dd median %.3f s (%.0f MB/s), writer at %.0f %% of dd\n", a,
                mb / a, b, mb / b, 100.0 * b / a);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [records] [runs]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const uint32_t records = argc > 2 ? static_cast<uint32_t>(std::atoi(argv[2])) : 2000;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
    std::vector<double> dv, avi, ddDv, ddAvi;
    uint32_t recordSize = 0;
    uint32_t slot = 0;
    // Interleaved, so that a noisy neighbour spreads over all of them alike.
    for (int i = 0; i < runs; ++i) {
        // Each writer must run before its dd, because it fills in the block size that dd then
        // uses.
        dv.push_back(dvRun(folder, records, &recordSize));
        ddDv.push_back(ddRun(folder, records, recordSize));
        avi.push_back(aviRun(folder, records, &slot));
        ddAvi.push_back(ddRun(folder, records, slot));
        // Checked once a round is complete; a single failure ends the program without a report, so
        // no -1 gets into a median.
        if (dv.back() < 0 || avi.back() < 0 || ddDv.back() < 0 || ddAvi.back() < 0) {
            std::fprintf(stderr, "a run failed\n");
            return 1;
        }
    }
    report(".dv", records, recordSize, dv, ddDv);
    report("AVI", records, slot, avi, ddAvi);
    return 0;
}
