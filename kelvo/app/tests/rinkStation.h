#pragma once

// The stations of a rink rehearsal: each is the client's test build (KelvoTouch) in a process of
// its own, in a working directory of its own under the test's, with a layout the test writes
// there. The test touches a station's objects through the lines the test build reads on its
// standard input, and reads what the station did from the files it writes: its standard output,
// its message log "Kelvo.log", its port logs and settings. A station can be killed and started
// again in the same directory, as a station that lost its power.

#include <string>
#include <sys/types.h>

namespace vtest {

class RinkStation {
public:
    // Makes the directory `name` in the working directory. The station is not started.
    explicit RinkStation(std::string name);
    // Kills the station when it still runs.
    ~RinkStation();
    RinkStation(const RinkStation&) = delete;
    RinkStation& operator=(const RinkStation&) = delete;

    const std::string& name() const { return _name; }
    // The station's working directory, absolute.
    const std::string& directory() const { return _directory; }

    // Writes the layout the station reads at its next start ("rink.xml" in its directory).
    bool setLayout(const std::string& layout);
    // Starts the test build in its directory on Qt's offscreen platform, its standard output
    // and error appended to "stdout.txt" and "stderr.txt" there. False when it could not start.
    // The station ends with the test at the latest.
    bool start();
    // Ends the process at once (SIGKILL), as a station that lost its power, and reaps it.
    void kill();
    // True while the process has not ended.
    bool running();

    // "touch <object> <fx> <fy>": a press and a release on the object at the fractions of its
    // box. False when the station does not run or the line could not be written.
    bool touch(const std::string& object, double fx = 0.5, double fy = 0.5);

    // A file of the station's directory, whole; empty when missing.
    std::string file(const std::string& name) const;
    // What the station printed, over all its starts.
    std::string output() const { return file("stdout.txt"); }
    // The station's message log.
    std::string messageLog() const { return file("Kelvo.log"); }
    // How often `text` occurs in the station's standard output.
    size_t outputCount(const std::string& text) const;

private:
    std::string _name;
    std::string _directory;
    pid_t _pid = -1;
    int _input = -1; // the write end of the station's standard input
};

// The port a section of the settings file "Kelvo_Port.ini" in `directory` names (UTF-16 or
// 8-bit text); 0 when there is none.
int portInSettings(const std::string& directory, const std::string& service);

} // namespace vtest
