#pragma once

#include "bytefile.h"
#include "fileops.h"

#include <cstdint>
#include <vector>

namespace faults {

/// The at-th call of its kind, counted from Arm, fails with err. For a write,
/// err 0 means the call stores nothing and returns 0, as a full disk may.
struct Fault {
    int at = 0; // 0: never
    int err = 0;
};

struct Plan {
    Fault open, read, write, close;
    /// False: faults and counts concern the byte handles only (descriptors
    /// opened for reading and writing, as only ByteFile opens them). True:
    /// every descriptor, so whole-file copies and written files fail too.
    bool everyFile = false;
    /// Share of open, read, write and close calls that are interrupted
    /// (EINTR) once before they run; ByteFile must retry the first three.
    int interruptPercent = 0;
    std::uint32_t seed = 1;
};

inline Plan FailWrite(int at, int err) {
    Plan plan;
    plan.write = {at, err};
    return plan;
}

inline Plan FailRead(int at, int err) {
    Plan plan;
    plan.read = {at, err};
    return plan;
}

inline Plan Interrupting(int percent, Plan plan = {}) {
    plan.interruptPercent = percent;
    return plan;
}

/// What the byte-file calls did since the last Arm. Interrupted calls are
/// counted apart and not as calls of their kind, so a retried call counts once.
struct Counts {
    int opens = 0, reads = 0, writes = 0, closes = 0;
    int interrupts = 0;
    int fired = 0;                       // faults from the plan that took effect
    std::vector<std::int64_t> writtenAt; // offset of every byte that reached a file
    int strayCloses = 0; // close calls on a descriptor that is not open: a repeated close
};

/// Puts the plan's calls in place of every ByteFile's system calls for its
/// lifetime, and the previous calls back after.
class Injector {
public:
    explicit Injector(const Plan& plan = {});
    ~Injector();
    Injector(const Injector&) = delete;
    Injector& operator=(const Injector&) = delete;

    /// A new plan; the counts start again from zero.
    void Arm(const Plan& plan);
    const Counts& GetCounts() const;

private:
    skyreef::FileCalls previous_;
};

} // namespace faults
