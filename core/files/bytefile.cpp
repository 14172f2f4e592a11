#include "bytefile.h"

#include "fileops.h"
#include "ioerror.h"

#include <fcntl.h>

namespace skyreef {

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
    SeekTo(fd_, offset);
    position_ = offset;
}

std::uint8_t ByteFile::ReadByte() {
    RequireOpen();
    std::uint8_t value = 0;
    if (ReadFully(fd_, &value, 1) == 0) {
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
    WriteAll(fd_, &value, 1);
    ++position_;
}

int ByteFile::Descriptor() const {
    RequireOpen();
    return fd_;
}

void ByteFile::Close() {
    RequireOpen();
    FileDescriptor closing(fd_);
    fd_ = -1;
    state_ = State::Closed;
    closing.Close();
}

} // namespace skyreef
