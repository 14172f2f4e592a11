#pragma once

#include <string>
#include <vector>

namespace skyreef::bench {

/// One core operation as Google Benchmark measured it.
struct CoreFigure {
    std::string name;
    double realUsPerOp = 0; // wall-clock time per operation, microseconds
    long long iterations = 0;
};

/// Registers the core operations on a demo ROM image made in a temporary
/// folder, runs them (honouring --benchmark_* flags given to
/// benchmark::Initialize) with Google Benchmark's console output on the
/// error stream, and returns the figures.
std::vector<CoreFigure> RunCoreBenchmarks();

} // namespace skyreef::bench
