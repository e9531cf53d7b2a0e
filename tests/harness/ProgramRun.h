#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Starts a built program under chosen conditions and collects what it did, so that
// end-to-end tests can compare its output, standard error and exit byte for byte.
namespace harness {

enum class Input {
    DevNull,
    EndlessData, // /dev/zero: a program that read it would never finish
    SilentPipe,  // a pipe kept open and never written: a read would block for ever
};

enum class Output {
    Pipe,
    File,
    DevFull,    // every write fails with ENOSPC
    Closed,     // descriptor 1 is not open at all
    ReaderGone, // a pipe whose read end was closed before the start
    Terminal,   // a pseudo-terminal in raw mode: line-buffered, bytes unchanged
};

// Names the output in test names and failure messages.
void PrintTo(Output output, std::ostream* os);

struct Launch {
    std::vector<std::string> arguments; // after the program's own name
    Input input = Input::DevNull;
    Output output = Output::Pipe;
    bool ignoreSigpipe = false;                          // otherwise SIGPIPE is at its default
    std::optional<std::vector<std::string>> environment; // unset: the test's own
    std::vector<std::string> addedEnvironment;           // NAME=value, on top of either
    std::string workingDirectory;                        // empty: the test's own
    std::vector<std::string> wrapper;  // a command that runs the program, e.g. strace
    std::vector<std::string> emulator; // for a program built for another processor, e.g. qemu
    std::chrono::milliseconds timeout{10000};
};

struct Result {
    std::string out; // standard output, where it was a pipe, a file or a terminal
    std::string err;
    int exitCode = -1; // -1 unless the program exited
    int signal = 0;    // the signal that ended it, 0 if none did
    bool timedOut = false;
};

Result run(const std::string& program, const Launch& launch);

// "exit 0", "exit 1", "killed by signal 13", "timed out": for failure messages.
std::string describeEnd(const Result& result);

std::string readFile(const std::string& path);

// A fresh file path under TMPDIR (or /tmp); the file is removed when the object goes.
class TemporaryFile {
public:
    TemporaryFile();
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace harness
