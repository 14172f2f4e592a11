#pragma once

#include <string>
#include <vector>

namespace skyreef::bench {

/// The latencies of one window command, in milliseconds.
struct CommandTimes {
    std::string name;
    std::vector<double> handlerMs;    // input event (or the dialog's return) to the handler's end
    std::vector<double> paintedMs;    // the same, until the repaint it asked for is done
    std::vector<double> paintedCpuMs; // this thread's processor time over paintedMs
    double targetP95Ms = 0;           // painted p95 target; 0: the one all commands share
};

struct CommandOptions {
    std::string picturesFolder; // the editor's current folder at start
    int runs = 300;             // recorded runs per command
    int warmup = 10;            // runs made first and not recorded
    std::string tracePath;      // when set, one line per recorded run goes there
};

/// Drives one editor window in this process through its controls with Qt's
/// test mouse events, a dialog that answers at once with a demo ROM image in
/// a temporary folder, and an error display that records. Needs a
/// QApplication. Throws std::runtime_error if any command reports an error
/// or a control is not enabled when it should be, since the figures would
/// then not be those of the command. romNote tells the image's size and
/// whether it came out of the runs as it went in.
std::vector<CommandTimes> MeasureCommands(const CommandOptions& options, std::string& romNote);

} // namespace skyreef::bench
