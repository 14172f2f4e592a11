#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace skyreef::bench {

/// Order statistics of a set of samples.
struct Summary {
    std::size_t count = 0;
    double median = 0;
    double p95 = 0;
    double min = 0;
    double max = 0;
};

/// The median (mean of the middle two for an even count) and the 95th
/// percentile by nearest rank: the smallest sample at or above 95 % of them.
inline Summary Summarize(std::vector<double> samples) {
    Summary s;
    s.count = samples.size();
    if (samples.empty()) {
        return s;
    }
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    s.median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    const auto rank = static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(n)));
    s.p95 = samples[std::max<std::size_t>(rank, 1) - 1];
    s.min = samples.front();
    s.max = samples.back();
    return s;
}

} // namespace skyreef::bench
