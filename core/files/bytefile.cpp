#include "bytefile.h"

#include "fileops.h"
#include "ioerror.h"

#include <cerrno>
#include <fcntl.h>

namespace skyreef {

namespace {

[[noreturn]] void ThrowErrno(int err) {
    throw IoError::FromErrno(err);
}

} // namespace

ByteFile::~ByteFile() {
    if (fd_ >= 0) {
        Calls().close(fd_);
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
    fd_ = OpenRegular(path_, O_RDWR).Release();
    position_ = 0;
    state_ = State::Open;
}

void ByteFile::RequireOpen() const {
    if (state_ != State::Open) {
        throw IoError::FromCode(iocode::NotOpen);
    }
}

void ByteFile::Seek(std::int64_t offset) {
    RequireOpen();
    if (Calls().lseek(fd_, static_cast<std::int64_t>(offset), SEEK_SET) < 0) {
        ThrowErrno(errno);
    }
    position_ = offset;
}

std::uint8_t ByteFile::ReadByte() {
    RequireOpen();
    std::uint8_t value = 0;
    ssize_t n;
    do {
        n = Calls().read(fd_, &value, 1);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        ThrowErrno(errno);
    }
    if (n == 0) {
        throw IoError::FromCode(iocode::ReadBeyondEnd);
    }
    ++position_;
    return value;
}

void ByteFile::RequireWithin(std::int64_t offset) const {
    RequireOpen();
    if (offset >= StatOf(fd_).st_size) {
        throw IoError::FromCode(iocode::WriteBeyondEnd);
    }
}

void ByteFile::WriteByte(std::uint8_t value) {
    // Checked at every write too: another program may have cut the file
    // short since the command looked.
    RequireWithin(position_);
    ssize_t n;
    do {
        n = Calls().write(fd_, &value, 1);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        ThrowErrno(errno);
    }
    if (n == 0) {
        throw IoError::FromCode(iocode::DiskFull);
    }
    ++position_;
}

int ByteFile::Descriptor() const {
    RequireOpen();
    return fd_;
}

void ByteFile::Close() {
    RequireOpen();
    int fd = fd_;
    fd_ = -1;
    state_ = State::Closed;
    // close() must not be retried on EINTR: the descriptor is gone either way.
    if (Calls().close(fd) < 0 && errno != EINTR) {
        ThrowErrno(errno);
    }
}

} // namespace skyreef
