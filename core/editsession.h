#pragma once

#include "levelstrip.h"
#include "palette.h"
#include "romfiles.h"

#include <optional>
#include <string>
#include <vector>

namespace skyreef {

/// What a window does when a command's steps put something on screen. The
/// session calls it at the very step where the picture changes, so a
/// picture that fails to load stops the command there. Values the screen
/// shows as text (level box, lives, rolls, warning line) and the commands'
/// enabled states are read from the session afterwards.
class SessionView {
public:
    virtual ~SessionView() = default;
    /// The main screen shows the title picture.
    virtual void ShowLogo() = 0;
    /// The main screen shows a tile full size.
    virtual void ShowTile(const std::string& code) = 0;
    /// Every slot's thumbnail, from the slot codes.
    virtual void ShowThumbnails() = 0;
    virtual void ShowThumbnail(int slot) = 0;
    /// A swatch, from its counter.
    virtual void ShowSwatch(int swatch) = 0;
    /// A line appended to the information log.
    virtual void ShowLog(const std::string& line) = 0;
};

/// One edit session: everything the editor shows and edits (level number,
/// slot codes, lives, rolls, swatch counters, warning line), the files it
/// works on, which commands are available, what is not saved, and the undo
/// history. Each window command is one method, doing its steps in order;
/// file failures raise IoError and leave done what was done.
class EditSession {
public:
    /// One undoable change of one value.
    struct Edit {
        enum class Kind { Slot, Swatch, Lives, Rolls };
        Kind kind;
        int index;                 // slot 1..8 or swatch 1..64; 0 for lives and rolls
        std::string before, after; // codes for slots; decimal numbers otherwise
    };

    /// Which commands may be used now.
    struct Commands {
        bool loadLevel = false, saveLevel = false, restoreRom = false, restoreLevel = false,
             loadPalette = false, savePalette = false, restorePalette = false, undo = false,
             redo = false;
        /// The level map, patch export and play-test: once a ROM image is open.
        bool romCommands = false;
        bool operator==(const Commands&) const = default;
    };

    /// startFolder holds the pictures (big/ and small/).
    explicit EditSession(std::string startFolder = {});

    // ---- the values ----
    int Level() const { return level_; }
    const StripCodes& Slots() const { return slots_; }
    int Lives() const { return lives_; }
    int Rolls() const { return rolls_; }
    const SwatchCounters& Counters() const { return counters_; }
    const std::string& Warning() const { return warning_; }
    const RomFiles& Files() const { return files_; }

    // ---- folders ----
    // The process's current folder is never changed: the folders are values.
    /// Where the pictures are read from: the folder the program started in.
    const std::string& StartFolder() const { return startFolder_; }
    /// The chosen ROM image's folder; empty until a file is chosen.
    const std::string& RomFolder() const { return romFolder_; }
    /// Where the open dialog starts. The commands keep the steps of a
    /// program that makes folders current: reading a picture enters the
    /// start folder, a command on the image the ROM's folder, a file chosen
    /// in the dialog that file's folder. The dialog's start folder is the
    /// one visible effect of those steps.
    const std::string& DialogFolder() const { return dialogFolder_; }
    /// One such step: the dialog folder becomes folder, unless folder is
    /// empty or is no folder that could be entered (it then stays).
    void EnterFolder(const std::string& folder);

    // ---- commands ----
    /// Open ROM with the file the dialog returned, or none when cancelled.
    /// The ROM's folder is the dialog folder as the choice left it: the
    /// window enters the chosen file's folder first.
    void OpenRom(const std::optional<std::string>& path, SessionView& view);
    void LevelDown();
    void LevelUp();
    void LoadLevel(SessionView& view);
    void SaveLevel(SessionView& view);
    void LivesDown();
    void LivesUp();
    void RollsDown();
    void RollsUp();
    void TileClick(int slot, SessionView& view);
    void TileDoubleClick(int slot, SessionView& view);
    /// A tile chosen directly for a slot: as a double-click landing on it.
    void ChooseTile(int slot, const std::string& code, SessionView& view);
    void RestoreRom(SessionView& view);
    void RestoreLevel(SessionView& view);
    void LoadPalette(SessionView& view);
    void SavePalette(SessionView& view);
    void RestorePalette(SessionView& view);
    void SwatchClick(int swatch, SessionView& view);
    /// A colour code (0..63) chosen directly for a swatch.
    void ChooseColour(int swatch, int code, SessionView& view);
    /// Undo and redo never touch a file; each redraws what the edit drew.
    void Undo(SessionView& view);
    void Redo(SessionView& view);
    /// Closes what is open; never throws.
    void Shutdown() noexcept;

    // ---- derived ----
    Commands Enabled() const;
    /// "Undo tile in slot 3", "Undo colour 12", "Undo lives"; "Undo" alone
    /// when there is nothing to undo. Likewise for redo.
    std::string UndoText() const;
    std::string RedoText() const;
    /// Whether the level values (slots, lives, rolls) or the palette differ
    /// from what the ROM image was last read or written with. Nothing is
    /// unsaved before a ROM image is opened, nor the palette before it is
    /// loaded.
    bool LevelUnsaved() const;
    bool PaletteUnsaved() const;
    /// "Level 3 and the palette have changes that are not saved."; empty
    /// when everything is saved.
    std::string UnsavedMessage() const;

private:
    struct LevelValues {
        StripCodes codes;
        int lives, rolls;
        bool operator==(const LevelValues&) const = default;
    };

    LevelValues CurrentLevelValues() const { return {slots_, lives_, rolls_}; }
    /// Reads a strip into the slots; a read that fails part-way still
    /// shows the codes it reached, so nothing unseen is saved.
    void ReadIntoSlots(const std::function<void(const StripSlotSink&)>& read, SessionView& view);
    /// Opens the ROM image anew and reads a level's strip into the slots.
    void ReadLevelFromRom(int level, SessionView& view);
    void SetSlot(int slot, const std::string& code, SessionView& view);
    void SetCounter(int swatch, std::int32_t counter, SessionView& view);
    void SetNumber(Edit::Kind kind, int value);
    void Record(Edit edit);
    void Apply(const Edit& edit, const std::string& value, SessionView& view);
    void ClearHistory();
    /// The picture steps: each enters the start folder, then draws.
    void DrawLogo(SessionView& view);
    void DrawTile(const std::string& code, SessionView& view);
    void DrawThumbnails(SessionView& view);
    void DrawThumbnail(int slot, SessionView& view);

    RomFiles files_;
    std::string startFolder_;
    std::string romFolder_;
    std::string dialogFolder_;
    int level_ = 1;
    StripCodes slots_;
    int lives_ = 2;
    int rolls_ = 3;
    SwatchCounters counters_{};
    std::string warning_;

    bool fileChosen_ = false;     // Load level works from the first chosen file on
    bool romReady_ = false;       // Open ROM got as far as the commands it enables
    bool saveLevel_ = false;      // the slots belong to the level in the box
    bool paletteStarted_ = false; // a Load palette has begun

    // What the ROM image holds as far as the session knows, to tell what
    // is unsaved; the level the slots were last read from or written to.
    LevelValues savedLevel_;
    SwatchCounters savedPalette_{};
    int slotsLevel_ = 1;

    std::vector<Edit> history_;
    std::size_t done_ = 0; // history_[0, done_) are applied
};

} // namespace skyreef
