#pragma once

#include <cstdint>
#include <string>

namespace skyreef {

/// A handle on one existing regular file, read and written one byte at a
/// time at absolute offsets. It never creates, grows or truncates a file,
/// and every write goes straight to the file. Every failure raises IoError.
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
    /// closing it first if it is open. Anything but a regular file is
    /// refused without being opened.
    void Open();
    void Seek(std::int64_t offset);
    std::uint8_t ReadByte();
    /// Writes at the position; a position at or past the end of the file
    /// is refused with "Write beyond end of file".
    void WriteByte(std::uint8_t value);
    void Close();

    /// Raises "Write beyond end of file" unless the file reaches offset, so
    /// a command can refuse before its first byte is written.
    void RequireWithin(std::int64_t offset) const;
    /// The open file's descriptor, for copying it whole or checking that
    /// the path still names it.
    int Descriptor() const;

    bool IsOpen() const { return state_ == State::Open; }
    const std::string& Path() const { return path_; }

private:
    void RequireOpen() const;

    State state_ = State::Unbound;
    std::string path_;
    int fd_ = -1;
    std::int64_t position_ = 0;
};

} // namespace skyreef
