#pragma once

// The real tool started as a program of its own, the same way on POSIX
// (posix_spawn) and on Windows (CreateProcessW), for tests that need another
// process: two programs on one image, exit statuses, standard output that
// cannot be written, peak memory.

#include <cstdint>
#include <string>
#include <vector>

namespace clitest {

/// One program to start and where its output goes.
struct Launch {
    std::string program;           // as this system names it (see clitest::ToolPath)
    std::vector<std::string> args; // after the program's own name
    std::string out;               // file for standard output, made or emptied; empty: discarded
    std::string err;               // the same for standard error
    /// Standard output a pipe whose reader is gone, so every write to it
    /// fails (on POSIX the program then dies of SIGPIPE).
    bool outToDeadPipe = false;
};

/// A started program; waited for when it goes, if Finish was not called.
class Process {
public:
    explicit Process(const Launch& launch);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    /// Waits for the program: its exit status; -1 when it did not start or
    /// was killed by a signal (on Windows a crash gives its exception code).
    int Finish();

    /// After Finish: the most memory the program held resident, in bytes;
    /// 0 where the system does not tell. Wine may forget a finished
    /// program's counters, so on Windows it is also read while the program
    /// runs: there it may miss a peak reached in the program's last moment.
    std::uint64_t PeakMemory() const { return peak_; }

private:
#ifdef _WIN32
    void* process_ = nullptr;
#else
    long pid_ = -1;
#endif
    bool finished_ = false;
    int code_ = -1;
    std::uint64_t peak_ = 0;
};

/// Runs a program to its end: its exit status, as Process::Finish.
int Run(const Launch& launch);

/// A text file a program wrote through stdio's text mode (its standard
/// error), with Windows' "\r\n" read as "\n"; on POSIX exactly its bytes.
std::string ReadText(const std::string& path);

} // namespace clitest
