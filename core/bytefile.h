#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace skyreef {

/// The system calls a ByteFile makes. Tests replace them to inject faults
/// (a full disk, an I/O error, an interrupted call); the program uses the
/// real ones.
struct FileCalls {
    int (*open)(const char* path, int flags);
    off_t (*lseek)(int fd, off_t offset, int whence);
    ssize_t (*read)(int fd, void* buf, size_t count);
    ssize_t (*write)(int fd, const void* buf, size_t count);
    int (*close)(int fd);

    static const FileCalls& System();
};

/// Replaces the calls every ByteFile makes from now on; returns the previous
/// set so a test can put it back.
FileCalls SetFileCalls(const FileCalls& calls);

/// A handle on one existing file, read and written one byte at a time at
/// absolute offsets. It never creates or truncates a file, and every write
/// goes straight to the file. Every failure raises IoError.
class ByteFile {
public:
    enum class State { Unbound, Closed, Open };

    ByteFile() = default;
    ~ByteFile();
    ByteFile(const ByteFile&) = delete;
    ByteFile& operator=(const ByteFile&) = delete;

    /// Gives the handle its path; a handle that is open is closed first.
    void Bind(const std::string& path);
    /// Opens the existing file for reading and writing at offset 0,
    /// closing it first if it is open.
    void Open();
    void Seek(std::int64_t offset);
    std::uint8_t ReadByte();
    void WriteByte(std::uint8_t value);
    void Close();

    State GetState() const { return state_; }
    bool IsOpen() const { return state_ == State::Open; }
    const std::string& Path() const { return path_; }

private:
    void RequireOpen() const;

    State state_ = State::Unbound;
    std::string path_;
    int fd_ = -1;
};

} // namespace skyreef
