#pragma once

#include <string>
#include <vector>

namespace skyreef::bench {

/// One start of a probe program, timed from the parent's spawn call.
struct StartRun {
    double toMainMs = 0;  // spawn to the probe's main(): loading and linking
    double toFrameMs = 0; // spawn to the first painted frame, complete
    double toPaintMs = 0; // spawn to the first paint event
    long peakKib = 0;     // VmHWM of the probe just before it quit
};

/// A probe program (see firstframe.h) and the folder it starts in.
struct Probe {
    std::string label;
    std::string program;
    std::string folder;
};

/// Starts the program once in the given environment ("NAME=value" each), waits for its report and
/// its exit. Throws std::runtime_error, with what the program printed on its error stream, when it
/// fails or stays silent for 60 s.
StartRun StartOnce(const Probe& probe, const std::vector<std::string>& environment);

/// The environment the probes run in: this process's own, with
/// QT_QPA_PLATFORM=offscreen added when neither it nor DISPLAY is set.
/// Also returns a description of the display used.
std::vector<std::string> ProbeEnvironment(std::string& displayDescription);

} // namespace skyreef::bench
