#pragma once

// A small stand-in for the editor, written from the editor's rules alone, to
// step alongside the real window and say what it must show and what the files
// must hold afterwards.

#include "model_faults.h"
#include "romlayout.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace model {

using Bytes = std::vector<std::uint8_t>;

// Where the values are: the core's region table, as every test takes it.
inline constexpr std::int64_t kStripBase = skyreef::StripBase;
inline constexpr std::int64_t kPalette = skyreef::PaletteOffset;
inline constexpr std::int64_t kLives = skyreef::LivesOffset;
inline constexpr std::int64_t kRolls = skyreef::RollsOffset;

inline std::int64_t StripAt(int level) {
    return level * skyreef::StripLength + kStripBase;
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

/// One change of one value that Undo can take back: the value before and
/// after, slot codes as their byte.
struct Change {
    enum class Of { Slot, Swatch, Lives, Rolls };
    Of of = Of::Slot;
    int index = 0; // slot 1..8 or swatch 1..64; 0 for lives and rolls
    int was = 0, now = 0;
    int level = 0; // the level a slot's change was made in
    /// What made it: repeated changes of one value by one control (a
    /// button, double-clicks, a picker) are one step.
    enum class By { Step, Picker, Down, Up };
    By by = By::Step;
};

/// Every value the editor holds: each level's strip (codes as bytes), the
/// swatch counters (0: no colour), lives and rolls.
struct Doc {
    std::array<std::array<int, 8>, 32> strips{};
    std::array<std::int32_t, 64> counters{};
    int life = 0, roll = 0;
    bool operator==(const Doc&) const = default;
};

/// One step of the history: a change of one value, or a command that
/// replaced values. A command's undo puts back the values it changed;
/// Restore ROM's writes the image back and brings back the whole document
/// and what counted as saved, only while the image holds what it left.
struct Step {
    enum class Kind { Change, LoadLevel, RestoreLevel, LoadPalette, RestorePalette, RestoreRom };
    Kind kind = Kind::Change;
    Change change; // of a change
    int level = 0; // of Load level and Restore level
    Doc before, after;
    Doc baseBefore, baseAfter;
    Bytes imageBefore, imageAfter;
};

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
    /// A code chosen from a right-click's popup: "00".."16", or 0..63.
    void ChooseTile(int slot, const std::string& code);
    void ChooseColour(int swatch, int code);
    /// Takes back or puts again the latest step; the step, if one was taken.
    std::optional<Step> Undo();
    std::optional<Step> Redo();
    /// Whether the step Undo (or Redo) would take writes the image.
    bool NextStepWritesImage(bool undo) const;
    void RestoreRom();
    void RestoreLevel();
    /// Help starts Notepad on Windows; elsewhere it shows the editor's own window.
    void Help() {
#ifdef _WIN32
        ++launches;
#endif
    }

    std::array<std::string, 8> codes;
    int level = 1, life = 2, roll = 3;
    /// The level whose strip the slots show: the last one read into them.
    int slotsLevel = 1;
    std::string warning;
    Enabled enabled;
    std::vector<std::string> log;
    /// Which backup reader shut-down closes: 3 Restore level's, 2 Restore
    /// palette's, 0 neither.
    int marker = 0;
    /// Whether each reader holds a backup open. Each restore closes its own
    /// reader first and opens the backup anew with it, where it can.
    bool levelReaderOpen = false, paletteReaderOpen = false;
    std::array<std::int32_t, 64> counters{};
    std::string romPath;
    int launches = 0;

    /// Errors shown by the last command.
    std::vector<std::string> errors;

    bool CanUndo() const { return !undoable_.empty(); }
    bool CanRedo() const { return !redoable_.empty(); }
    /// The Edit menu's items as they read now.
    std::string UndoText() const;
    std::string RedoText() const;

private:
    template <typename F> void Run(F&& command);
    void OpenFile(const std::string& path);
    std::uint8_t ReadAt(const std::string& path, std::int64_t offset);
    void WriteAt(const std::string& path, std::int64_t offset, std::uint8_t value);
    /// A write at or past the end is refused, before the command's first byte.
    void RequireWithin(const std::string& path, std::int64_t offset);
    void ReadStrip(const std::string& path, int stripLevel, bool fromFile = true);
    /// The slots become level's strip, keeping the codes they show.
    void MoveSlotsTo(int level, bool fromFile);
    Doc Document() const;
    void SetDocument(const Doc& doc);
    /// The image as last read, for what is unsaved; false (and none) when
    /// it cannot be read.
    bool ReadDisk();
    std::optional<Bytes> ReadWhole(const std::string& path);
    void TakeStripsFromDisk();
    /// kind 0 tile, 1 colour, 2 lives, 3 rolls.
    bool Unsaved(int kind, int level, int index) const;
    void PushCommandStep(Step::Kind kind, int lvl, const Doc& before,
                         const std::optional<std::vector<int>>& unsavedBefore);
    void PushStep(const Step& step);
    void TakeStep(const Step& step, bool undo);
    /// A change that leaves the value as it was is none; one that repeats
    /// the latest one's value and control joins it.
    void Remember(const Change& change);
    /// A command that read values anew forgets their changes, once it has
    /// read them all; the others stay.
    template <typename Pred> void Forget(Pred replaced);
    void ForgetAll();
    /// Any command but an edit: the next edit is a step of its own.
    void Seal() { mergeOpen_ = false; }
    std::string ItemText(const char* verb, const std::vector<Step>& steps) const;
    void SetValue(const Change& change, int value);
    void SetTile(int slot, const std::string& code, Change::By by);
    void SetColour(int swatch, int code, Change::By by);

    Disk& disk_;
    faults::Plan plan_;
    int opens_ = 0, reads_ = 0, writes_ = 0;
    // Newest last in both.
    std::vector<Step> undoable_, redoable_;
    // The strips of levels other than the slots' one; what counts as saved;
    // the image as last read.
    std::array<std::array<int, 8>, 32> strips_{};
    Doc base_;
    Bytes diskRead_;
    bool mergeOpen_ = false;
};

/// Ring step of a tile code: "00".."16" go round, anything else stays.
std::string NextCode(const std::string& code);
std::string Warning(int level, const std::string& code);
std::string CodeOf(std::uint8_t value);
std::string FileNameOnly(const std::string& path);

/// The codes a double-click goes round, "00" first.
std::vector<std::string> TileRing();
/// Where an arrow key ('L', 'R', 'U', 'D') moves in a popup's grid of count
/// cells, row by row: nowhere past either end.
int GridStep(int index, char arrow, int count, int columns);

} // namespace model
