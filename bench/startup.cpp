/*
 * Starts a probe program as a child, reads the "key value" report it writes on standard output,
 * and turns the probe's monotonic timestamps into milliseconds since the spawn call.
 * ProbeEnvironment builds the environment once, and StartOnce is called with it for every start.
 * The figures depend on the probe reading the same CLOCK_MONOTONIC as MonotonicNs. ParseReport
 * turns the report into a map, and StartOnce checks that map for the keys it needs before reading
 * them with at().
 */
#include "startup.h"

#include "firstframe.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace skyreef::bench {

namespace {

std::string ReadWhole(int fd) {
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) {
        text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
}

// Lines without a space are skipped, and a repeated key keeps its last value. atoll gives 0 for a
// value that is not a number.
std::map<std::string, long long> ParseReport(const std::string& text) {
    std::map<std::string, long long> values;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        const std::size_t space = line.find(' ');
        if (space != std::string::npos) {
            values[line.substr(0, space)] = std::atoll(line.c_str() + space + 1);
        }
        start = end + 1;
    }
    return values;
}

} // namespace

std::vector<std::string> ProbeEnvironment(std::string& displayDescription) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        env.emplace_back(*e);
    }
    // QT_QPA_PLATFORM=offscreen is appended only when neither variable is set, so the copied list
    // never holds two entries for it.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    if (platform && *platform) {
        displayDescription = std::string("QT_QPA_PLATFORM=") + platform;
    } else if (display && *display) {
        displayDescription = std::string("X server on DISPLAY=") + display;
    } else {
        env.emplace_back("QT_QPA_PLATFORM=offscreen");
        displayDescription = "offscreen (no DISPLAY)";
    }
    return env;
}

StartRun StartOnce(const Probe& probe, const std::vector<std::string>& environment) {
    std::vector<char*> envp;
    for (const auto& e : environment) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);

    int report[2];
    // Both pipe ends are close-on-exec, but the dup2 action gives the child an inheritable copy on
    // its standard output. So the probe keeps only that copy.
    if (::pipe2(report, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    }
    // The probe's error stream goes to an unnamed file, shown only if it fails.
    const std::string tempFolder = std::filesystem::temp_directory_path().string();
    // O_TMPFILE makes an unnamed file in the folder, and the file is gone once its last descriptor
    // closes.
    const int errFd = ::open(tempFolder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (errFd < 0) {
        throw std::runtime_error("cannot make a file in " + tempFolder + ": " +
                                 std::strerror(errno));
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, probe.folder.c_str());
    posix_spawn_file_actions_adddup2(&actions, report[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
    char* argv[] = {const_cast<char*>(probe.program.c_str()), nullptr};

    pid_t pid = 0;
    // The clock is read just before posix_spawn, so every figure includes the cost of the spawn
    // itself.
    const std::int64_t spawnNs = MonotonicNs();
    const int spawned =
        posix_spawn(&pid, probe.program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(report[1]);
    if (spawned != 0) {
        ::close(report[0]);
        ::close(errFd);
        throw std::runtime_error("cannot start " + probe.program + ": " + std::strerror(spawned));
    }

    std::string text;
    pollfd wait{report[0], POLLIN, 0};
    bool silent = false;
    for (;;) {
        // Each wait allows up to 60 s for more output. A timeout (0) or any poll error other than
        // EINTR kills the probe.
        const int ready = ::poll(&wait, 1, 60000);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            silent = true;
            ::kill(pid, SIGKILL);
            break;
        }
        char buf[1024];
        const ssize_t n = ::read(report[0], buf, sizeof buf);
        if (n <= 0) {
            break;
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(report[0]);
    int status = 0;
    // The wait is retried on EINTR, so status always belongs to this child.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }

    const auto values = ParseReport(text);
    const bool exitedWell = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (silent || !exitedWell || !values.count("frame-ns") || !values.count("hwm-kib")) {
        ::lseek(errFd, 0, SEEK_SET);
        const std::string errors = ReadWhole(errFd);
        ::close(errFd);
        throw std::runtime_error(probe.label + " did not report a painted frame" +
                                 (silent ? " within 60 s" : "") + "; it printed:\n" + text +
                                 errors);
    }
    ::close(errFd);

    auto since = [&](const char* key) {
        // For example, a frame-ns 250000000 above spawnNs gives 250 ms.
        return static_cast<double>(values.at(key) - spawnNs) / 1e6;
    };
    StartRun run;
    run.toMainMs = since("main-ns");
    run.toPaintMs = since("paint-ns");
    run.toFrameMs = since("frame-ns");
    run.peakKib = static_cast<long>(values.at("hwm-kib"));
    return run;
}

} // namespace skyreef::bench
