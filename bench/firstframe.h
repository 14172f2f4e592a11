#pragma once

#include <cstdint>

class QWidget;

namespace skyreef::bench {

/// CLOCK_MONOTONIC in nanoseconds: the one clock a parent and its child both read.
std::int64_t MonotonicNs();

/// Watches a window about to be shown. Once its first frame has been painted it
/// writes to standard output, one "key value" a line:
///   main-ns      the clock at main()'s first line (mainEnteredNs)
///   paint-ns     the clock at the window's first paint event
///   frame-ns     the clock once that whole first frame is painted and flushed
///   hwm-kib      the process's peak resident memory so far (VmHWM)
/// and then ends the application's event loop.
void ReportFirstFrame(QWidget& window, std::int64_t mainEnteredNs);

} // namespace skyreef::bench
