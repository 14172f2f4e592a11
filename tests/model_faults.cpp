#include "model_faults.h"
#include "fileops.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <random>
#include <set>

namespace faults {

namespace {

// The system's own calls, POSIX's or ours on Win32, that the stand-ins pass on to.
const skyreef::FileCalls g_system = skyreef::FileCalls::System();
using Offset = decltype(g_system.lseek(0, 0, 0));

// Plain functions must stand in for the calls, so the plan lives here.
Plan g_plan;
Counts g_counts;
std::minstd_rand g_rng;
std::map<int, std::int64_t> g_position;
// Descriptors opened here for anything but reading and writing; the rest,
// those opened before the injector too, are byte handles.
std::set<int> g_others;

/// Whether the plan's faults and counts concern this descriptor.
bool InScope(int fd) {
    return g_plan.everyFile || g_others.count(fd) == 0;
}

bool Interrupted() {
    if (g_plan.interruptPercent <= 0 ||
        static_cast<int>(g_rng() % 100) >= g_plan.interruptPercent) {
        return false;
    }
    ++g_counts.interrupts;
    errno = EINTR;
    return true;
}

bool Fires(const Fault& fault, int count) {
    if (fault.at == 0 || count != fault.at) {
        return false;
    }
    ++g_counts.fired;
    return true;
}

int Open(const char* path, int flags, mode_t mode) {
    if (Interrupted()) {
        return -1;
    }
    const bool handle = (flags & O_ACCMODE) == O_RDWR;
    if ((handle || g_plan.everyFile) && Fires(g_plan.open, ++g_counts.opens)) {
        errno = g_plan.open.err;
        return -1;
    }
    int fd = g_system.open(path, flags, mode);
    if (fd >= 0) {
        g_position[fd] = 0;
        if (handle) {
            g_others.erase(fd);
        } else {
            g_others.insert(fd);
        }
    }
    return fd;
}

Offset Seek(int fd, Offset offset, int whence) {
    Offset at = g_system.lseek(fd, offset, whence);
    if (at >= 0) {
        g_position[fd] = at;
    }
    return at;
}

ssize_t Read(int fd, void* buf, size_t count) {
    if (Interrupted()) {
        return -1;
    }
    if (InScope(fd) && Fires(g_plan.read, ++g_counts.reads)) {
        errno = g_plan.read.err;
        return -1;
    }
    ssize_t n = g_system.read(fd, buf, count);
    if (n > 0) {
        g_position[fd] += n;
    }
    return n;
}

ssize_t Write(int fd, const void* buf, size_t count) {
    if (Interrupted()) {
        return -1;
    }
    if (InScope(fd) && Fires(g_plan.write, ++g_counts.writes)) {
        if (g_plan.write.err == 0) {
            return 0;
        }
        errno = g_plan.write.err;
        return -1;
    }
    ssize_t n = g_system.write(fd, buf, count);
    for (ssize_t k = 0; InScope(fd) && k < n; ++k) {
        g_counts.writtenAt.push_back(g_position[fd] + k);
    }
    if (n > 0) {
        g_position[fd] += n;
    }
    return n;
}

int Close(int fd) {
    if (g_position.erase(fd) == 0) {
        ++g_counts.strayCloses;
    }
    const bool inScope = InScope(fd);
    g_others.erase(fd);
    // On Linux the descriptor is gone even when close reports EINTR.
    if (Interrupted()) {
        g_system.close(fd);
        errno = EINTR;
        return -1;
    }
    if (inScope && Fires(g_plan.close, ++g_counts.closes)) {
        g_system.close(fd);
        errno = g_plan.close.err;
        return -1;
    }
    return g_system.close(fd);
}

} // namespace

Injector::Injector(const Plan& plan) {
    Arm(plan);
    skyreef::FileCalls calls = skyreef::FileCalls::System();
    calls.open = &Open;
    calls.lseek = &Seek;
    calls.read = &Read;
    calls.write = &Write;
    calls.close = &Close;
    previous_ = skyreef::SetFileCalls(calls);
}

Injector::~Injector() {
    skyreef::SetFileCalls(previous_);
}

void Injector::Arm(const Plan& plan) {
    g_plan = plan;
    g_counts = {};
    g_rng.seed(plan.seed);
}

const Counts& Injector::GetCounts() const {
    return g_counts;
}

} // namespace faults
