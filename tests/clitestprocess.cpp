#include "clitestprocess.h"

#include "testutil.h"

#include <algorithm>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <psapi.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace clitest {

#ifdef _WIN32
namespace {

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) {
        return {};
    }
    int n =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

/// One argument as the program's CommandLineToArgvW reads it back: in
/// quotes, a quote escaped, and backslashes doubled only before a quote.
std::wstring Quoted(const std::wstring& arg) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

/// A handle the started program inherits: path written from its start,
/// or NUL for an empty path.
HANDLE OpenInherited(const std::string& path, DWORD access) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return ::CreateFileW(path.empty() ? L"NUL" : Wide(path).c_str(), access,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                         path.empty() ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
}

/// The write end of a pipe with no reader left.
HANDLE DeadPipe() {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    if (!::CreatePipe(&reader, &writer, &inherit, 0)) {
        return INVALID_HANDLE_VALUE;
    }
    ::CloseHandle(reader);
    return writer;
}

void CloseIfOpen(HANDLE h) {
    if (h && h != INVALID_HANDLE_VALUE) {
        ::CloseHandle(h);
    }
}

} // namespace

Process::Process(const Launch& launch) {
    const std::wstring program = Wide(launch.program);
    std::wstring commandLine = Quoted(program);
    for (const std::string& arg : launch.args) {
        commandLine += L' ';
        commandLine += Quoted(Wide(arg));
    }
    HANDLE in = OpenInherited("", GENERIC_READ);
    HANDLE out = launch.outToDeadPipe ? DeadPipe() : OpenInherited(launch.out, GENERIC_WRITE);
    HANDLE err = OpenInherited(launch.err, GENERIC_WRITE);
    if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in;
        startup.hStdOutput = out;
        startup.hStdError = err;
        PROCESS_INFORMATION started{};
        if (::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                             CREATE_NO_WINDOW, nullptr, nullptr, &startup, &started)) {
            ::CloseHandle(started.hThread);
            process_ = started.hProcess;
        }
    }
    // The program holds its own copies now.
    CloseIfOpen(in);
    CloseIfOpen(out);
    CloseIfOpen(err);
}

Process::~Process() {
    Finish();
}

int Process::Finish() {
    if (finished_) {
        return code_;
    }
    finished_ = true;
    if (!process_) {
        return code_;
    }
    HANDLE process = static_cast<HANDLE>(process_);
    auto readPeak = [&] {
        PROCESS_MEMORY_COUNTERS memory{};
        if (::K32GetProcessMemoryInfo(process, &memory, sizeof memory)) {
            peak_ = std::max<std::uint64_t>(peak_, memory.PeakWorkingSetSize);
        }
    };
    // Windows keeps a finished program's counters; Wine may not, so the
    // peak, which only grows, is read while the program runs too.
    DWORD waited;
    while ((waited = ::WaitForSingleObject(process, 1)) == WAIT_TIMEOUT) {
        readPeak();
    }
    readPeak();
    DWORD code = 0;
    if (waited == WAIT_OBJECT_0 && ::GetExitCodeProcess(process, &code)) {
        code_ = static_cast<int>(code);
    }
    ::CloseHandle(process);
    process_ = nullptr;
    return code_;
}

std::string ReadText(const std::string& path) {
    const auto bytes = testutil::ReadFile(path);
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) {
            text.push_back(static_cast<char>(bytes[i]));
        }
    }
    return text;
}
#else
Process::Process(const Launch& launch) {
    std::vector<std::string> all = {launch.program};
    all.insert(all.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const char* out = launch.out.empty() ? "/dev/null" : launch.out.c_str();
    const char* err = launch.err.empty() ? "/dev/null" : launch.err.c_str();
    int deadPipe[2] = {-1, -1};
    if (launch.outToDeadPipe) {
        if (pipe2(deadPipe, O_CLOEXEC) != 0) {
            return;
        }
        close(deadPipe[0]);
    }
    // fork, not posix_spawn: a child sharing this process's memory until
    // exec would be charged this process's peak as its own. A forked child
    // is still charged the pages it copies, so memory earlier tests freed
    // goes back to the system first.
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    pid_t pid = fork();
    if (pid == 0) {
        const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
        int outFd = launch.outToDeadPipe ? deadPipe[1] : open(out, flags, 0644);
        int errFd = open(err, flags, 0644);
        if (outFd < 0 || errFd < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0) {
            _exit(126);
        }
        // As a shell starts it: an ignored SIGPIPE would outlive exec and
        // hide a tool that dies of it.
        signal(SIGPIPE, SIG_DFL);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid > 0) {
        pid_ = pid;
    }
    if (deadPipe[1] >= 0) {
        close(deadPipe[1]);
    }
}

Process::~Process() {
    Finish();
}

int Process::Finish() {
    if (finished_) {
        return code_;
    }
    finished_ = true;
    if (pid_ < 0) {
        return code_;
    }
    int status = 0;
    rusage usage{};
    pid_t done;
    do {
        done = wait4(static_cast<pid_t>(pid_), &status, 0, &usage);
    } while (done < 0 && errno == EINTR);
    if (done == pid_ && WIFEXITED(status)) {
        code_ = WEXITSTATUS(status);
        peak_ = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024u;
    }
    return code_;
}

std::string ReadText(const std::string& path) {
    const auto bytes = testutil::ReadFile(path);
    return {bytes.begin(), bytes.end()};
}
#endif

int Run(const Launch& launch) {
    return Process(launch).Finish();
}

} // namespace clitest
