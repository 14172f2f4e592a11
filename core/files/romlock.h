#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace skyreef {

/// One ROM image's advisory lock, held for the length of any command of the
/// window or the tool that opens the image, so two programs' commands on
/// one image run one after the other. It locks the image file itself,
/// which every hard link to it shares; once taken, the path must still name
/// that file, else (it was renamed over meanwhile) the new file is locked
/// instead. Holding the lock, it removes the temporary files that killed
/// commands left in the image's folder and puts back an interrupted write
/// from a roll-back journal written for the content the image holds (see
/// ReplayJournal in journal.h); what that has to tell is in Notices(). Raises IoError "File
/// in use by another program" when the lock stays taken for the wait set by
/// SetLockWait (5 seconds unless changed), or the journal's failure.
class RomLock {
public:
    explicit RomLock(const std::string& romPath);
    ~RomLock();
    RomLock(const RomLock&) = delete;
    RomLock& operator=(const RomLock&) = delete;

    /// False where the file system offers no locks; the command then runs
    /// unlocked, as it would elsewhere.
    bool Held() const { return fd_ >= 0; }

    /// True when fd is open on the file this lock holds (without locks: the
    /// file the path names), so a command writes the file it locked.
    bool Locks(int fd) const;

    /// What the look at the journal has to tell the user, once (a journal
    /// that did not fit and was kept aside).
    const std::vector<std::string>& Notices() const { return notices_; }

private:
    std::string image_;
    int fd_ = -1;
    std::vector<std::string> notices_;
};

/// How long RomLock waits for another program's command; returns the
/// previous wait.
std::chrono::milliseconds SetLockWait(std::chrono::milliseconds wait);

} // namespace skyreef
