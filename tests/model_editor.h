#pragma once

// A small stand-in for the editor, written from the editor's rules alone, to
// step alongside the real window and say what it must show and what the files
// must hold afterwards.

#include "model_faults.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace model {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::int64_t kStripBase = 1107;
inline constexpr std::int64_t kPalette = 10112;
inline constexpr std::int64_t kLives = 14318;
inline constexpr std::int64_t kRolls = 22625;

inline std::int64_t StripAt(int level) {
    return level * 8 + kStripBase;
}

/// Offsets an editing command may write for the level in the box.
bool IsLayoutOffset(std::int64_t offset, int level);

/// One path the test looks after, as its owner sees it.
struct Node {
    enum class Kind { Missing, File, Folder };
    Kind kind = Kind::Missing;
    Bytes bytes;
    bool readable = true;
    bool writable = true;
};

/// Every path the test may touch. Paths outside it cannot be opened: a path
/// through a file is an invalid name, a name that is too long too, anything
/// else is not found.
class Disk {
public:
    std::map<std::string, Node> nodes;

    Node* Find(const std::string& path);
    /// The message opening path for reading and writing fails with, or "".
    std::string OpenFailure(const std::string& path);
    /// A whole-file copy that either completes or leaves target as it was.
    bool Copy(const std::string& source, const std::string& target);
};

/// The message the user sees for a system error number.
std::string MessageForErrno(int err);

struct Enabled {
    bool loadLevel = false, saveLevel = false, restoreRom = false, restoreLevel = false;
    bool loadPalette = false, savePalette = false, restorePalette = false;
    bool operator==(const Enabled&) const = default;
};

class Editor {
public:
    explicit Editor(Disk& disk) : disk_(disk) { Reset(); }

    /// The state right after start-up.
    void Reset();

    /// Calls that fail during the next command, counted as the editor makes
    /// them (every open, every one-byte read and write).
    void ArmFaults(const faults::Plan& plan);

    // Commands; each records the error it ends with in errors.
    void Open(const std::optional<std::string>& path);
    void LevelDown();
    void LevelUp();
    void LoadLevel();
    void SaveLevel();
    void StepLife(int by);
    void StepRoll(int by);
    void TileClick(int slot);
    void TileDoubleClick(int slot);
    void LoadPalette();
    void SavePalette();
    void RestorePalette();
    void SwatchClick(int swatch);
    void RestoreRom();
    void RestoreLevel();
    void Help() { ++launches; }

    std::array<std::string, 8> codes;
    int level = 1, life = 2, roll = 3;
    std::string warning;
    Enabled enabled;
    std::vector<std::string> log;
    int marker = 0;
    std::array<std::int32_t, 64> counters{};
    std::string romPath;
    int launches = 0;

    /// Errors shown by the last command.
    std::vector<std::string> errors;

private:
    template <typename F> void Run(F&& command);
    void OpenFile(const std::string& path);
    std::uint8_t ReadAt(const std::string& path, std::int64_t offset);
    void WriteAt(const std::string& path, std::int64_t offset, std::uint8_t value);
    /// A write at or past the end is refused, before the command's first byte.
    void RequireWithin(const std::string& path, std::int64_t offset);
    void ReadStrip(const std::string& path, int stripLevel);

    Disk& disk_;
    faults::Plan plan_;
    int opens_ = 0, reads_ = 0, writes_ = 0;
};

/// Ring step of a tile code: "00".."16" go round, anything else stays.
std::string NextCode(const std::string& code);
std::string Warning(int level, const std::string& code);
std::string CodeOf(std::uint8_t value);
std::string FileNameOnly(const std::string& path);

} // namespace model
