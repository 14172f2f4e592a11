#include "romlock.h"

#include "fileops.h"
#include "ioerror.h"
#include "journal.h"

#include <algorithm>
#include <cerrno>
#include <thread>

namespace skyreef {

namespace {

std::chrono::milliseconds& LockWait() {
    static std::chrono::milliseconds wait{5000};
    return wait;
}

} // namespace

RomLock::RomLock(const std::string& romPath) : image_(CompanionBase(romPath)) {
    const std::string& image = image_;
    const auto deadline = std::chrono::steady_clock::now() + LockWait();
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        // Read-only, so a read-only image is locked too. A missing image
        // leaves nothing to lock; the command reports the file's own error.
        // On Windows the lock is a range past any data, blocking no one's
        // reads (see WinFlock).
        FileDescriptor lockOn;
        try {
            lockOn = OpenRegular(image, O_RDONLY);
        } catch (const IoError&) {
            return;
        }
        bool taken = false;
        for (;;) {
            if (Calls().flock(lockOn.Get(), LOCK_EX | LOCK_NB) == 0) {
                taken = true;
                break;
            }
            if (errno == EINTR) {
                continue;
            }
            if (errno != EWOULDBLOCK) {
                break; // no locks on this file system
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                throw IoError::FromCode(iocode::FileInUse);
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(20));
        }
        if (!taken) {
            break; // unlocked, but what killed commands left is still put right
        }
        // The holder before us may have renamed a new file over the image:
        // then the lock is on a file no longer the image's.
        if (PathNamesFile(image, lockOn.Get())) {
            fd_ = lockOn.Release();
            break;
        }
        UnlockBeforeClose(lockOn.Get());
    }
    try {
        RemoveStaleTemps(FolderOf(image));
        notices_ = ReplayJournal(image, fd_);
    } catch (...) {
        if (fd_ >= 0) {
            Calls().close(fd_);
        }
        throw;
    }
}

bool RomLock::Locks(int fd) const {
    if (fd_ < 0) {
        return PathNamesFile(image_, fd);
    }
    FileStat locked {};
    FileStat other {};
    return Calls().fstat(fd_, &locked) == 0 && Calls().fstat(fd, &other) == 0 &&
           SameFile(locked, other);
}

RomLock::~RomLock() {
    if (fd_ >= 0) {
        UnlockBeforeClose(fd_);
        Calls().close(fd_); // which releases the lock
    }
}

std::chrono::milliseconds SetLockWait(std::chrono::milliseconds wait) {
    auto previous = LockWait();
    LockWait() = wait;
    return previous;
}

} // namespace skyreef
