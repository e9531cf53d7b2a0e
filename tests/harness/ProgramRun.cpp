/*
 * Runs a program as a child process with a chosen standard input, output, environment and signal
 * handling, and reports what it wrote and how it ended. run builds the command, the environment
 * and the descriptors before it forks, so the child only has to put them in place and call execve.
 * The parent then drops its copies of the child's ends, drains output and errors together, and
 * waits for the exit, both against one deadline. Descriptor owns each open end, so an exception on
 * the way closes what was already opened.
 */
#include "ProgramRun.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace harness {
namespace {

// Must be called straight after the failed call, since the message is made from the errno it left.
[[noreturn]] void fail(const std::string& what)
{
    const int error = errno; // before anything here can change it
    throw std::runtime_error(what + ": " + std::strerror(error));
}

// An owned descriptor, always above 2 and close-on-exec, so that setting up a child's
// descriptors 0, 1 and 2 can never overwrite it, whatever the test process had open.
class Descriptor {
public:
    Descriptor() = default;
    // `call` names what returned fd, for the message if it failed.
    Descriptor(int fd, const char* call)
    {
        if (fd < 0) {
            fail(call);
        }
        // The duplicate takes the lowest free number from 3 up: if the test process runs with
        // descriptor 0 closed, open may return 0, and this moves it to 3 or higher. The original
        // is closed whether or not that worked, and errno is kept across the close for the
        // message.
        fd_ = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        const int error = errno;
        ::close(fd);
        if (fd_ < 0) {
            errno = error;
            fail("fcntl");
        }
    }
    ~Descriptor() { reset(); }
    // The source is left at -1, which owns nothing, so one descriptor is never closed twice.
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    void reset()
    {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_ = -1;
};

// Also holds a pseudo-terminal, where read is the test's side and write is the program's.
struct Pipe {
    Descriptor read;
    Descriptor write;
};

Pipe makePipe()
{
    std::array<int, 2> fds{};
    if (pipe2(fds.data(), O_CLOEXEC) != 0) {
        fail("pipe2");
    }
    Pipe result;
    result.read = Descriptor(fds[0], "pipe2");
    result.write = Descriptor(fds[1], "pipe2");
    return result;
}

Descriptor openPath(const char* path, int flags)
{
    // The mode 0600 matters only with O_CREAT, which no caller here passes: the paths must already
    // exist.
    return {::open(path, flags | O_CLOEXEC, 0600), "open"};
}

// A pseudo-terminal: the program writes to the terminal side, the test reads the other.
Pipe makeTerminal()
{
    Pipe result;
    // O_NOCTTY, here and below, keeps the terminal from becoming the test process's controlling
    // terminal. The program's side can be opened only after grantpt and unlockpt.
    result.read = Descriptor(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC), "posix_openpt");
    if (::grantpt(result.read.get()) != 0 || ::unlockpt(result.read.get()) != 0) {
        fail("pseudo-terminal");
    }
    result.write = openPath(::ptsname(result.read.get()), O_RDWR | O_NOCTTY);
    termios raw{};
    if (::tcgetattr(result.write.get(), &raw) != 0) {
        fail("tcgetattr");
    }
    ::cfmakeraw(&raw); // no "\r" added before each "\n"
    if (::tcsetattr(result.write.get(), TCSANOW, &raw) != 0) {
        fail("tcsetattr");
    }
    return result;
}

std::string findOnPath(const std::string& name)
{
    // A name with a slash is returned unchecked; if it cannot be run, the child's execve fails.
    // Other names are looked up on the test's own PATH, not the one in launch.environment, and an
    // empty result means not found.
    if (name.find('/') != std::string::npos) {
        return name;
    }
    const char* path = std::getenv("PATH");
    std::istringstream directories(path != nullptr ? path : "/usr/bin:/bin");
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        // An empty entry in PATH stands for the current directory: "/bin::/opt" tries /bin, then
        // ".", then /opt.
        std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

std::vector<char*> pointersTo(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    // A string's data() is writable only where the string is: not const, whatever cppcheck says.
    std::transform(strings.begin(), strings.end(), std::back_inserter(pointers),
                   // cppcheck-suppress constParameterReference
                   [](std::string& s) { return s.data(); });
    // execve finds the end of argv and envp by this null pointer.
    pointers.push_back(nullptr);
    return pointers;
}

// Reads both pipes until each reaches end of file or the deadline passes; false on the deadline.
// Written through the pointers in sinks, which cppcheck does not follow.
// cppcheck-suppress constParameterReference
bool drain(int outFd, std::string& out, int errFd, std::string& err,
           std::chrono::steady_clock::time_point deadline)
{
    // Both are watched at once: reading one to its end first could block a program that has filled
    // the other pipe. poll skips a negative descriptor, so an output without a reader, passed as
    // -1, counts as finished from the start.
    std::array<pollfd, 2> watched{{{outFd, POLLIN, 0}, {errFd, POLLIN, 0}}};
    std::array<std::string*, 2> sinks{&out, &err};
    while (watched[0].fd >= 0 || watched[1].fd >= 0) {
        // The time left is worked out again on each pass, so steady output cannot extend the
        // deadline. Fractions are cut off: 0.4 ms left counts as 0 and ends the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        if (::poll(watched.data(), watched.size(), static_cast<int>(left.count())) < 0) {
            if (errno == EINTR) {
                continue; // revents are not set by an interrupted poll
            }
            fail("poll");
        }
        for (std::size_t i = 0; i < watched.size(); ++i) {
            // Any event leads to a read, not just POLLIN, because a closed writer may be reported
            // as POLLHUP alone.
            if (watched[i].fd < 0 || watched[i].revents == 0) {
                continue;
            }
            std::array<char, 4096> buffer{};
            const ssize_t got = ::read(watched[i].fd, buffer.data(), buffer.size());
            if (got > 0) {
                sinks[i]->append(buffer.data(), static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                // End of file and read errors both finish this source. On Linux a pseudo-terminal
                // whose other side has closed gives EIO rather than 0, so the error is its normal
                // end.
                watched[i].fd = -1;
            }
        }
    }
    return true;
}

// Waits for the child until the deadline; false if it is still running then.
bool reap(pid_t child, int& status, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        // Asked before the clock is looked at, so a child that has already ended is collected even
        // when the deadline has passed. 0 means it is still running.
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            return true;
        }
        if (done < 0 && errno != EINTR) {
            fail("waitpid");
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        ::usleep(2000);
    }
}

} // namespace

// Trouble in the parent is thrown, but trouble in the child shows only as an exit code: 126 if its
// setup failed, 127 if execve did.
Result run(const std::string& program, const Launch& launch)
{
    // The wrapper runs the emulator, which runs the program: strace then sees the program's
    // system calls as the emulator makes them.
    std::vector<std::string> command = launch.wrapper;
    command.insert(command.end(), launch.emulator.begin(), launch.emulator.end());
    command.push_back(program);
    command.insert(command.end(), launch.arguments.begin(), launch.arguments.end());
    // Only the first word is looked up. With wrapper {"strace", "-f"} and emulator {"qemu"}, the
    // command is strace -f qemu program, and finding qemu is left to strace.
    const std::string executable = findOnPath(command.front());
    if (executable.empty()) {
        throw std::runtime_error("not found on PATH: " + command.front());
    }
    std::vector<std::string> environment;
    if (launch.environment) {
        environment = *launch.environment;
    } else {
        for (char* const* entry = environ; *entry != nullptr; ++entry) {
            environment.emplace_back(*entry);
        }
    }
    environment.insert(environment.end(), launch.addedEnvironment.begin(),
                       launch.addedEnvironment.end());
    // These point into command and environment, which must not change from here to execve: adding
    // a string could move the others and leave the pointers dangling.
    std::vector<char*> argv = pointersTo(command);
    std::vector<char*> envp = pointersTo(environment);

    Descriptor input;
    Descriptor inputWriter; // held open for SilentPipe until the child has ended
    switch (launch.input) {
    case Input::DevNull:
        input = openPath("/dev/null", O_RDONLY);
        break;
    case Input::EndlessData:
        input = openPath("/dev/zero", O_RDONLY);
        break;
    case Input::SilentPipe: {
        Pipe p = makePipe();
        input = std::move(p.read);
        inputWriter = std::move(p.write);
        break;
    }
    }

    Descriptor output;
    Descriptor outputReader;
    std::optional<TemporaryFile> outputFile;
    switch (launch.output) {
    case Output::Pipe: {
        Pipe p = makePipe();
        output = std::move(p.write);
        outputReader = std::move(p.read);
        break;
    }
    case Output::ReaderGone:
        // The temporary pipe dies at the end of this statement and closes its read end, so the
        // child starts with no reader.
        output = makePipe().write;
        break;
    case Output::Terminal: {
        Pipe t = makeTerminal();
        output = std::move(t.write);
        outputReader = std::move(t.read);
        break;
    }
    case Output::File:
        outputFile.emplace();
        // No O_CREAT is needed, as TemporaryFile has already created the file. It is removed when
        // outputFile goes at the end of run.
        output = openPath(outputFile->path().c_str(), O_WRONLY | O_TRUNC);
        break;
    case Output::DevFull:
        output = openPath("/dev/full", O_WRONLY);
        break;
    case Output::Closed:
        break;
    }

    Pipe errors = makePipe();

    const pid_t child = ::fork();
    if (child < 0) {
        fail("fork");
    }
    // dup2 clears close-on-exec on the copies, so 0, 1 and 2 survive execve while the originals
    // close. That includes inputWriter, whose copy in the program would otherwise outlive the
    // test's.
    if (child == 0) {
        // Only plain system calls between fork and exec.
        if (::dup2(input.get(), STDIN_FILENO) < 0 ||
            ::dup2(errors.write.get(), STDERR_FILENO) < 0) {
            ::_exit(126);
        }
        if (output.get() >= 0) {
            if (::dup2(output.get(), STDOUT_FILENO) < 0) {
                ::_exit(126);
            }
        } else {
            ::close(STDOUT_FILENO);
        }
        // Runs that are meant to abort leave no core files behind.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // An ignored signal stays ignored across execve, so SIG_DFL is set explicitly in case the
        // test process ignores SIGPIPE.
        struct sigaction action = {};
        action.sa_handler = launch.ignoreSigpipe ? SIG_IGN : SIG_DFL;
        ::sigaction(SIGPIPE, &action, nullptr);
        // The signal mask also passes through execve; emptying it keeps signals blocked in the
        // test from being blocked in the program.
        sigset_t unblocked;
        ::sigemptyset(&unblocked);
        ::sigprocmask(SIG_SETMASK, &unblocked, nullptr);
        // This comes before execve, so a relative path to the executable is resolved from the new
        // directory.
        if (!launch.workingDirectory.empty() && ::chdir(launch.workingDirectory.c_str()) != 0) {
            ::_exit(126);
        }
        ::execve(executable.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }

    // While the parent held a write end open, drain would never see end of file and every run
    // would time out.
    input.reset();
    output.reset();
    errors.write.reset();

    // One deadline covers both steps: with 10 s, a drain that takes 9 s leaves 1 s for reap.
    const auto deadline = std::chrono::steady_clock::now() + launch.timeout;
    Result result;
    int status = 0;
    const bool drained =
        drain(outputReader.get(), result.out, errors.read.get(), result.err, deadline);
    // Closed outputs do not prove that the child has ended, so reap still has to wait. On a
    // timeout the blocking waitpid after SIGKILL leaves no zombie, and the result keeps what drain
    // had read, with exitCode -1 and signal 0.
    if (!drained || !reap(child, status, deadline)) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        result.timedOut = true;
        return result;
    }
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    // Read only once the child has ended, when its writes are complete.
    if (outputFile) {
        result.out = readFile(outputFile->path());
    }
    return result;
}

void PrintTo(Output output, std::ostream* os)
{
    switch (output) {
    case Output::Pipe:
        *os << "Pipe";
        return;
    case Output::File:
        *os << "File";
        return;
    case Output::DevFull:
        *os << "DevFull";
        return;
    case Output::Closed:
        *os << "Closed";
        return;
    case Output::ReaderGone:
        *os << "ReaderGone";
        return;
    case Output::Terminal:
        *os << "Terminal";
        return;
    }
}

std::string describeEnd(const Result& result)
{
    // Tested first, because a timed-out result has no signal and would otherwise read "exit -1".
    if (result.timedOut) {
        return "timed out";
    }
    if (result.signal != 0) {
        return "killed by signal " + std::to_string(result.signal) + " (" +
               strsignal(result.signal) + ")";
    }
    return "exit " + std::to_string(result.exitCode);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    // Stream buffer iterators skip no whitespace, so the bytes come back unchanged; an empty file
    // gives an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TemporaryFile::TemporaryFile()
{
    const char* directory = std::getenv("TMPDIR");
    std::string pattern =
        std::string(directory != nullptr && *directory != '\0' ? directory : "/tmp") +
        "/walkthroughs-XXXXXX";
    // mkstemp replaces the six X's in place and creates the file, so pattern then holds the real
    // path. Only the name is kept, for others to open.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        fail("mkstemp " + pattern);
    }
    ::close(fd);
    path_ = pattern;
}

TemporaryFile::~TemporaryFile()
{
    ::unlink(path_.c_str());
}

} // namespace harness
