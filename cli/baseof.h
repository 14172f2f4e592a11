#pragma once

#include "options.h"

#include <string>

namespace skyreef::cli {

/// The base patch and diff start from: --base (or its older name --from),
/// the backup with --against-backup, else the original where there is one.
std::string BaseOf(const Options& options, const std::string& path);

} // namespace skyreef::cli
