#pragma once

#include <string>

namespace vtest {

// A directory made fresh under the system's temporary folder and removed with everything in it.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "vtest");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // The path of a name inside the directory.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Reads and writes whole files for fixtures and checks.
std::string readFile(const std::string& path);
bool writeFile(const std::string& path, const std::string& bytes);

} // namespace vtest
