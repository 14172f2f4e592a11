#include "bytefile.h"

#include "ioerror.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace skyreef {

namespace {

int SystemOpen(const char* path, int flags) {
    return ::open(path, flags);
}

FileCalls& CurrentCalls() {
    static FileCalls calls = FileCalls::System();
    return calls;
}

[[noreturn]] void ThrowErrno(int err) {
    throw IoError::FromErrno(err);
}

} // namespace

const FileCalls& FileCalls::System() {
    static const FileCalls calls{&SystemOpen, &::lseek, &::read, &::write, &::close};
    return calls;
}

FileCalls SetFileCalls(const FileCalls& calls) {
    FileCalls previous = CurrentCalls();
    CurrentCalls() = calls;
    return previous;
}

ByteFile::~ByteFile() {
    if (fd_ >= 0) {
        CurrentCalls().close(fd_);
    }
}

void ByteFile::Bind(const std::string& path) {
    // The new path is taken first: should closing the old file report an
    // error, the handle is still closed and bound where its owner expects.
    path_ = path;
    if (state_ == State::Open) {
        Close(); // rebinding an open handle would otherwise leak its descriptor
    }
    state_ = State::Closed;
}

void ByteFile::Open() {
    if (state_ == State::Unbound) {
        throw IoError::FromCode(iocode::NotBound);
    }
    if (state_ == State::Open) {
        Close();
    }
    // A path holding a NUL byte cannot name any file.
    if (path_.find('\0') != std::string::npos) {
        throw IoError::FromCode(iocode::InvalidFilename);
    }
    int fd;
    do {
        fd = CurrentCalls().open(path_.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        ThrowErrno(errno);
    }
    fd_ = fd;
    state_ = State::Open;
}

void ByteFile::RequireOpen() const {
    if (state_ != State::Open) {
        throw IoError::FromCode(iocode::NotOpen);
    }
}

void ByteFile::Seek(std::int64_t offset) {
    RequireOpen();
    if (CurrentCalls().lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
        ThrowErrno(errno);
    }
}

std::uint8_t ByteFile::ReadByte() {
    RequireOpen();
    std::uint8_t value = 0;
    ssize_t n;
    do {
        n = CurrentCalls().read(fd_, &value, 1);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        ThrowErrno(errno);
    }
    if (n == 0) {
        throw IoError::FromCode(iocode::ReadBeyondEnd);
    }
    return value;
}

void ByteFile::WriteByte(std::uint8_t value) {
    RequireOpen();
    ssize_t n;
    do {
        n = CurrentCalls().write(fd_, &value, 1);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        ThrowErrno(errno);
    }
    if (n == 0) {
        throw IoError::FromCode(iocode::DiskFull);
    }
}

void ByteFile::Close() {
    RequireOpen();
    int fd = fd_;
    fd_ = -1;
    state_ = State::Closed;
    // close() must not be retried on EINTR: the descriptor is gone either way.
    if (CurrentCalls().close(fd) < 0 && errno != EINTR) {
        ThrowErrno(errno);
    }
}

} // namespace skyreef
