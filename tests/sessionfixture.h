#pragma once

// A session on a small image in a folder of its own, for the tests of the
// session's commands that work on the image as it is on disk.
#include "editsession.h"
#include "levelstrip.h"
#include "romlayout.h"
#include "testutil.h"
#include "tilecodes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sessiontest {

/// Writes down the log lines and what the session redraws.
class RecordingView : public skyreef::SessionView {
public:
    void ShowLogo() override {}
    void ShowTile(std::uint8_t) override {}
    void ShowThumbnails() override { drawn.push_back("thumbnails"); }
    void ShowThumbnail(int slot) override { drawn.push_back("thumbnail " + std::to_string(slot)); }
    void ShowSwatch(int swatch) override { drawn.push_back("swatch " + std::to_string(swatch)); }
    void ShowLog(const std::string& line) override { log.push_back(line); }
    std::vector<std::string> drawn;
    std::vector<std::string> log;
};

inline constexpr std::size_t kRomSize = 22626; // rolls are its last byte

/// An image whose strips, palette, lives and rolls each differ with seed.
inline std::vector<std::uint8_t> Rom(std::uint8_t seed) {
    auto bytes = testutil::PatternBytes(kRomSize, seed);
    for (int level = 1; level <= skyreef::LevelCount; ++level) {
        for (int k = 0; k < skyreef::StripLength; ++k) {
            bytes[skyreef::StripOffset(level) + k] =
                static_cast<std::uint8_t>((level + k + seed) % 0x17);
        }
    }
    for (int i = 0; i < skyreef::PaletteLength; ++i) {
        bytes[skyreef::PaletteOffset + i] = static_cast<std::uint8_t>((i * 7 + seed) % 0x40);
    }
    bytes[skyreef::LivesOffset] = 5;
    bytes[skyreef::RollsOffset] = 9;
    return bytes;
}

inline std::size_t TileAt(int level, int slot) {
    return static_cast<std::size_t>(skyreef::StripOffset(level) + slot - 1);
}

/// An image "g.nes" with its backup in a folder of its own, opened in a
/// session; the session's play copies go with it.
struct OpenedImage {
    OpenedImage() {
        testutil::WriteFile(rom, image);
        testutil::WriteFile(rom + "_backup", Rom(2));
        session.OpenRom(rom, view);
        original = testutil::ReadFile(rom + "_original");
        backup = testutil::ReadFile(rom + "_backup"); // Open ROM made it anew
    }
    ~OpenedImage() { session.Shutdown(); }
    OpenedImage(const OpenedImage&) = delete;
    OpenedImage& operator=(const OpenedImage&) = delete;

    /// Another program writes the image: the bytes given at their offsets.
    void ChangeOnDisk(const std::vector<std::pair<std::size_t, std::uint8_t>>& bytes) const {
        auto now = testutil::ReadFile(rom);
        for (const auto& [offset, byte] : bytes) {
            now[offset] = byte;
        }
        testutil::WriteFile(rom, now);
    }

    testutil::TempDir dir;
    std::string rom = dir.File("g.nes");
    std::vector<std::uint8_t> image = Rom(1);
    std::vector<std::uint8_t> original;
    std::vector<std::uint8_t> backup;
    skyreef::EditSession session;
    RecordingView view;
};

} // namespace sessiontest
