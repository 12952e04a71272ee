#pragma once

// The stations of a rink rehearsal: each is a program of the build's folder (by default the
// client's test build, KelvoTouch) in a process group of its own, in a working directory of its
// own under the test's. The test drives a station through the lines its test build reads on
// standard input, and reads what the station did from the files it writes: its standard output,
// its logs and settings. A station can be killed and started again in the same directory, as a
// station that lost its power; a kill ends every process the station started too.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/types.h>

namespace vtest {

class RinkStation {
public:
    // Makes the directory `name` in the working directory. The station is not started.
    // `program` is a file of the test program's folder.
    explicit RinkStation(std::string name, std::string program = "KelvoTouch");
    // Kills the station and what it started when it still runs.
    ~RinkStation();
    RinkStation(const RinkStation&) = delete;
    RinkStation& operator=(const RinkStation&) = delete;

    const std::string& name() const { return _name; }
    // The station's working directory, absolute.
    const std::string& directory() const { return _directory; }

    // Writes the layout the client reads at its next start ("rink.xml" in its directory).
    bool setLayout(const std::string& layout);
    // A file of the station's directory, written whole (settings, layouts, media).
    bool writeFile(const std::string& name, const std::string& bytes) const;
    // The arguments after the program's name; the client's test build gets {"rink.xml"}, any
    // other program none, until this is called.
    void setArguments(std::vector<std::string> arguments) { _arguments = std::move(arguments); }
    // Adds "name=value" to the station's environment at its next start, in place of the test's
    // own value of that name.
    void setEnvironment(const std::string& name, const std::string& value);
    // Shows the station's windows on that X server (":N") with Qt's xcb platform from its next
    // start on, as on a desktop, instead of on the offscreen platform.
    void setDisplay(std::string display) { _display = std::move(display); }
    // From its next start on, the station's standard output goes into a pipe that nobody reads,
    // as from a launcher that pipes it and never reads it; output() then stays empty.
    void setOutputUnread() { _outputUnread = true; }
    // From its next start on, the station's open-file limit is `files`, soft and hard, so that it
    // cannot raise it, as on a machine whose limit is fixed; 0 leaves it the test's.
    void setOpenFileLimit(rlim_t files) { _openFiles = files; }

    // Starts the program in its directory on Qt's offscreen platform (or the display set), its
    // standard output and error appended to "stdout.txt" and "stderr.txt" there. False when it
    // could not start.
    // The station and every process it starts end with the test at the latest.
    bool start();
    // Ends the station's process group at once (SIGKILL), as a station that lost its power, and
    // reaps the station.
    void kill();
    // True while the process has not ended.
    bool running();
    // Waits until the process ends by itself; its exit code, or nothing when it was killed by a
    // signal or still runs at the deadline. The rest of its process group is then killed.
    std::optional<int> waitExit(std::chrono::milliseconds deadline);
    // The station's process id, which is also its process group's; -1 when it does not run.
    pid_t pid() const { return _pid; }

    // Writes one line (a line end is added) to the station's standard input. False when the
    // station does not run or the line could not be written.
    bool send(const std::string& line);
    // "touch <object> <fx> <fy>": a press and a release on the object at the fractions of its
    // box, through the client's test build.
    bool touch(const std::string& object, double fx = 0.5, double fy = 0.5);

    // A file of the station's directory, whole; empty when missing.
    std::string file(const std::string& name) const;
    // What the station printed, over all its starts.
    std::string output() const { return file("stdout.txt"); }
    // The client's message log.
    std::string messageLog() const { return file("Kelvo.log"); }
    // How often `text` occurs in the station's standard output.
    size_t outputCount(const std::string& text) const;

private:
    void forgetProcess();

    std::string _name;
    std::string _program;
    std::string _directory;
    std::vector<std::string> _arguments;
    std::vector<std::string> _environment;
    std::string _display;
    bool _outputUnread = false;
    rlim_t _openFiles = 0;
    pid_t _pid = -1;
    int _input = -1; // the write end of the station's standard input
    int _unreadOutput = -1; // the read end of its standard output's pipe, never read
};

// The port a section of the settings file "Kelvo_Port.ini" in `directory` names (UTF-16 or
// 8-bit text); 0 when there is none.
int portInSettings(const std::string& directory, const std::string& service);

} // namespace vtest
