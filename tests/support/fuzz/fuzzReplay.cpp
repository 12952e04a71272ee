// Runs the kept inputs of a fuzz target once each through its entry point, as an ordinary test:
// its seeds and every input that once made it fail. A crash or a sanitizer report fails the test;
// the input named last is the one that did it.
//
//   <target> <folder or file>...
//
// A folder that does not exist holds no input (a target that never failed has no failures
// folder), but a run without any input at all fails: its folders were not found.
#include "tests/support/tempDir.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// A target may set itself up once before its first input, as under libFuzzer.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

bool isFolder(const std::string& path)
{
    struct stat s {};
    return ::stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

// The regular files of a folder in name order, or the path itself when it is a file.
std::vector<std::string> inputsOf(const std::string& path)
{
    std::vector<std::string> found;
    if (!isFolder(path)) {
        if (::access(path.c_str(), R_OK) == 0)
            found.push_back(path);
        return found;
    }
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string file = path + "/" + entry->d_name;
        struct stat s {};
        if (entry->d_name[0] != '.' && ::stat(file.c_str(), &s) == 0 && S_ISREG(s.st_mode))
            found.push_back(file);
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::vector<std::string> more = inputsOf(argv[i]);
        inputs.insert(inputs.end(), more.begin(), more.end());
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "no input found in the folders given\n");
        return 1;
    }

    // A fresh working folder, as every test has: the targets write the files they read there.
    vtest::TempDir work("vfuzz-wd");
    if (::chdir(work.path().c_str()) != 0) {
        std::fprintf(stderr, "cannot enter %s\n", work.path().c_str());
        return 1;
    }
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    for (const std::string& path : inputs) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::fprintf(stderr, "input %s (%zu bytes)\n", path.c_str(), bytes.size());
        std::fflush(stderr);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::fprintf(stderr, "%zu inputs ran through the target\n", inputs.size());
    return 0;
}
