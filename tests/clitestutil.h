#pragma once

#include "commands.h"
#include "romlayout.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace clitest {

// Offsets in the image, from the core's region table.
inline std::size_t TileAt(int level, int slot) {
    return static_cast<std::size_t>(skyreef::StripBase + level * skyreef::StripLength + slot - 1);
}
inline constexpr auto kPalette = static_cast<std::size_t>(skyreef::PaletteOffset);
inline std::size_t PaletteAt(int entry) {
    return kPalette + static_cast<std::size_t>(entry) - 1;
}
inline constexpr auto kLives = static_cast<std::size_t>(skyreef::LivesOffset);
inline constexpr auto kRolls = static_cast<std::size_t>(skyreef::RollsOffset);

/// The image the tool's tests work on: patterned bytes past the last
/// region, in a folder of the test's own, written before each test; the
/// backup's name beside it.
class RomTest : public ::testing::Test {
protected:
    RomTest(const std::string& folder, const std::string& romName, std::uint8_t seed)
        : dir(folder), rom(dir.File(romName)), backup(rom + "_backup"),
          original(testutil::PatternBytes(kImageSize, seed)) {}

    void SetUp() override { testutil::WriteFile(rom, original); }

    static constexpr std::size_t kImageSize = 24576;
    testutil::TempDir dir;
    std::string rom;
    std::string backup;
    std::vector<std::uint8_t> original;
};

/// What one command line of the tool gave.
struct Result {
    int code;
    std::string out;
    std::string err;
};

/// Runs a command line in this process, as main would.
inline Result Cli(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int code = skyreef::cli::Run(args, out, err);
    return {code, out.str(), err.str()};
}

/// A path the build wrote down, as this system names it: a Windows build
/// made on a POSIX host (run under Wine) reaches the host's "/" as drive Z:,
/// and Windows' own separator is the backslash.
inline std::string NativePath(const std::string& path) {
#ifdef _WIN32
    std::string native = !path.empty() && path[0] == '/' ? "Z:" + path : path;
    for (char& c : native) {
        c = c == '/' ? '\\' : c;
    }
    return native;
#else
    return path;
#endif
}

/// The tile pictures the map command draws with.
inline std::string PicturesDir() {
    return NativePath(SKYREEF_PICTURES_DIR);
}

/// The built tool, to run as a program of its own (clitestprocess.h).
inline std::string ToolPath() {
    return NativePath(SKYREEF_CLI_EXE);
}

} // namespace clitest
