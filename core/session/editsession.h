#pragma once

#include "ioerror.h"
#include "levelstrip.h"
#include "mapblock.h"
#include "palette.h"
#include "romvalues.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace skyreef {

class RomFiles;

/// A picture as the window draws it: pixels row by row from the top, each
/// 0xAARRGGBB.
struct PicturePixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

enum class PatchFormat : std::uint8_t { Bps, Ips };

/// What Export patch starts from: the base when none is named (the clean
/// original, else the backup), the note said under it, the format and the
/// patch file beside the image.
struct ExportStart {
    std::string base;
    std::string baseNote;
    PatchFormat format = PatchFormat::Bps;
    std::string patch;
};

/// An export as it will run: both files where they are, and whether the
/// patch would replace what stands at its path.
struct ExportPlan {
    std::string base;
    std::string patch;
    bool replaces = false;
};

/// A copy of the document written for playing: where it is, and whether
/// it holds unsaved edits (else it holds the image's bytes alone).
struct PlayCopy {
    std::string path;
    bool withEdits = false;
};

/// The open image on disk, next to what this session last read or wrote
/// of it: the same bytes, other bytes, or no image at its path any more.
enum class DiskChange : std::uint8_t { None, Changed, Gone };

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
    virtual void ShowTile(std::uint8_t code) = 0;
    /// Every slot's thumbnail, from the slot codes.
    virtual void ShowThumbnails() = 0;
    virtual void ShowThumbnail(int slot) = 0;
    /// A swatch, from its square.
    virtual void ShowSwatch(int swatch) = 0;
    /// A line appended to the information log.
    virtual void ShowLog(const std::string& line) = 0;
};

/// An undo or redo that was refused and left everything as it was; what()
/// says why ("Game.nes has changed since Restore ROM; it was not undone").
class StepRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// One edit session: the document of the open image's values and what the
/// window shows of it (level number, the slots' level, warning line), the
/// files it works on, which commands are available, what is not saved, and
/// the undo history. Each window command is one method, doing its steps in
/// order; file failures raise IoError and leave done what was done.
class EditSession {
public:
    /// The control an edit came from: consecutive edits of one value by
    /// one control are one undo step.
    enum class Control : std::uint8_t {
        SlotStep,
        SlotPicker,
        SwatchStep,
        SwatchPicker,
        LivesDown,
        LivesUp,
        RollsDown,
        RollsUp,
        MapStep,
        MapPicker,
        MapCells // the map's edits of many cells at once
    };

    /// A cell of the level map: a level's slot.
    struct Cell {
        int level = 1;
        int slot = 1;
        bool operator==(const Cell&) const = default;
    };

    /// One undoable change of one value.
    struct Edit {
        ValueId value;
        Control control;
        Value before, after;
    };

    /// Which commands may be used now.
    struct Commands {
        bool loadLevel = false, saveLevel = false, restoreRom = false, restoreLevel = false,
             loadPalette = false, savePalette = false, restorePalette = false, undo = false,
             redo = false;
        /// The level map, patch export and play-test: once a ROM image is open.
        bool romCommands = false;
        /// Save all: while anything is unsaved.
        bool saveAll = false;
        bool operator==(const Commands&) const = default;
    };

    /// What is unsaved, in the order Save all writes it.
    struct Unsaved {
        std::vector<int> levels;
        bool palette = false, lives = false, rolls = false;
        bool Any() const { return !levels.empty() || palette || lives || rolls; }
    };

    /// startFolder holds the pictures (big/ and small/).
    explicit EditSession(std::string startFolder = {});
    ~EditSession();
    EditSession(const EditSession&) = delete;
    EditSession& operator=(const EditSession&) = delete;

    // ---- the values ----
    int Level() const { return level_; }
    /// The slots' codes.
    const Strip& Slots() const;
    std::uint8_t Lives() const { return values_.lives; }
    std::uint8_t Rolls() const { return values_.rolls; }
    /// The palette's squares, none where a square has no colour yet.
    const PaletteSquares& Squares() const { return values_.palette; }
    const std::string& Warning() const { return warning_; }
    /// The image Open ROM bound; empty before.
    const std::string& RomPath() const;
    /// Whether a value differs from the clean original (false without one).
    bool DiffersFromOriginal(ValueId id) const;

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
    /// A level chosen on the level map: the level box steps there as its
    /// arrows would, then Load level runs.
    void GoToLevel(int level, SessionView& view);
    void SaveLevel(SessionView& view);
    /// Writes every unsaved value in one step, all or nothing.
    void SaveAll(SessionView& view);
    void LivesDown();
    void LivesUp();
    void RollsDown();
    void RollsUp();
    void TileClick(int slot, SessionView& view);
    void TileDoubleClick(int slot, SessionView& view);
    /// A tile chosen directly for a slot: as a double-click landing on it.
    void ChooseTile(int slot, std::uint8_t code, SessionView& view);
    /// The level map's edits of any level's tile: a double-click's step of
    /// the ring, and a tile chosen directly. When the level is the slots'
    /// one, they draw exactly as the slot's own edits do.
    void MapStep(int level, int slot, SessionView& view);
    void MapChooseTile(int level, int slot, std::uint8_t code, SessionView& view);
    /// A tile's code, any level's.
    std::uint8_t TileCode(int level, int slot) const;
    /// Painting with a brush on the map: a click's or a drag's cells are one
    /// step ("paint, 4 tiles"). BeginStroke starts it; each StrokeCell sets a
    /// cell at once and joins the stroke's step, made by the first cell it
    /// changes.
    void BeginStroke();
    void StrokeCell(Cell cell, std::uint8_t code, SessionView& view);
    /// The codes of the rectangle between two corner cells.
    skyreef::MapBlock CopyBlock(Cell corner, Cell other) const;
    /// Sets every cell of the rectangle between two corners to code, as one
    /// step ("fill, 6 tiles"). Returns how many cells changed: none is no step.
    int Fill(Cell corner, Cell other, std::uint8_t code, SessionView& view);
    /// Puts a block's leftmost level's lowest slot on the cell, the rest to
    /// the right and up, clipped at the map's edges, as one step ("paste, 8
    /// tiles"). Returns how many cells changed: none is no step.
    int Paste(const skyreef::MapBlock& block, Cell at, SessionView& view);
    /// Swaps a level's strip with its neighbour's (direction -1: left, +1:
    /// right), as one step ("move level 3 right"). False at the map's edge
    /// or when the two strips are the same, which is no step.
    bool MoveLevel(int level, int direction, SessionView& view);
    void RestoreRom(SessionView& view);
    void RestoreLevel(SessionView& view);
    void LoadPalette(SessionView& view);
    void SavePalette(SessionView& view);
    void RestorePalette(SessionView& view);
    void SwatchClick(int swatch, SessionView& view);
    /// A colour code (0..63) chosen directly for a swatch.
    void ChooseColour(int swatch, std::uint8_t code, SessionView& view);
    /// Undo and redo change the values back and forth and redraw what the
    /// step drew; only a Restore ROM step writes the image (see Step). A
    /// step that cannot be taken raises StepRefused or IoError and stays.
    void Undo(SessionView& view);
    void Redo(SessionView& view);
    /// Closes what is open and removes the play copies' folder (see
    /// RemovePlayCopies); never throws.
    void Shutdown() noexcept;

    // ---- the document outside the image ----
    /// Play what you see: the image as it is on disk now, read under its
    /// lock, with every unsaved edit laid over it, written as a new file of
    /// the image's name in a fresh subfolder of the editor's own temporary
    /// folder. Nothing of the image or its companions is written, and what
    /// is unsaved and the history stay as they are; the window tells the
    /// user. Raises IoError.
    PlayCopy WritePlayCopy(SessionView& view);
    /// Removes the editor's folder of play copies with what is in it,
    /// following no link and leaving anything not its own; for the window's
    /// exit. True when it is gone (or was never made). Never throws.
    bool RemovePlayCopies() noexcept;
    /// Save a copy as: whether a file stands at path that the copy would
    /// replace, so the window can ask first. The image itself and its
    /// companions (backup, clean original, journal, patch record) are
    /// refused, as is anything but a regular file. Raises IoError.
    bool CopyWouldReplace(const std::string& path) const;
    /// Writes the document as WritePlayCopy makes it to path, whole or not
    /// at all, replacing a file there only with replace; refuses as
    /// CopyWouldReplace. The image and the unsaved edits stay as they are.
    /// Raises IoError.
    void SaveCopyAs(const std::string& path, bool replace, SessionView& view);
    /// Whether another program changed the open image since this session
    /// last read or wrote it: its bytes differ, or nothing (no regular
    /// file) stands at its path. The window's own writes are never a
    /// change, nor is a file renamed over the image with the same bytes; a
    /// write under way (its journal stands) is told once it is done. None
    /// before an image is open or when it could not be read. Never throws.
    /// A change told once and ignored is no change until the image changes
    /// again (other bytes, or gone or back).
    DiskChange ImageChangedOnDisk() const;
    /// Ignores the change on disk as it is now.
    void IgnoreDiskChange();
    /// Reads the image again under its lock: every value this session has
    /// not changed takes the image's byte (a palette square not loaded stays
    /// not loaded), unsaved edits stay, and the history's steps of the values
    /// replaced go. Logs "Reloaded Game.nes." or "Reloaded Game.nes; kept
    /// your edits of: level 3, lives (changed there too)." in Save all's
    /// order and names. Raises IoError and leaves everything when the image
    /// cannot be read.
    void Reload(SessionView& view);

    // ---- derived ----
    Commands Enabled() const;
    /// "Undo tile in slot 3", "Undo colour 12", "Undo lives", "Undo Load
    /// level 3", "Undo Restore ROM"; "Undo" alone when there is nothing to
    /// undo. Likewise for redo.
    std::string UndoText() const;
    std::string RedoText() const;
    /// A value is unsaved when the user changed it (an edit, or Restore
    /// level) and it differs from what the image on disk holds. Nothing is
    /// unsaved before a ROM image is opened, nor the palette before it is
    /// loaded.
    bool IsUnsaved(ValueId id) const;
    Unsaved UnsavedParts() const;
    /// Whether a level's strip holds unsaved edits.
    bool LevelUnsaved(int level) const;
    bool AnythingUnsaved() const { return UnsavedParts().Any(); }
    /// "Level 3, level 7 and the palette have changes that are not saved.";
    /// empty when everything is saved.
    std::string UnsavedMessage() const;
    /// What Export patch is prefilled with for this image.
    ExportStart ExportPrefill() const;
    /// The patch file's name once the format changes: a name ending in the
    /// other format's extension, as suggested, follows it; a name of the
    /// user's own stays as it is.
    static std::string PatchNameForFormat(const std::string& name, PatchFormat format);
    /// Whether the note under the base speaks of the base given: it tells of
    /// the prefilled one only.
    static bool BaseNoteApplies(const std::string& prefilledBase, const std::string& base);
    /// Where the files typed in the export dialog are: a name that does not
    /// say where it is, beside the image; and whether the patch would
    /// replace something (a link to nothing is refused). Raises IoError, or
    /// std::runtime_error when no patch file is given.
    ExportPlan PlanExport(const std::string& base, const std::string& patch) const;
    /// Writes the patch from the plan's base to the image as it is on disk,
    /// under the image's lock so that no write of another command is half
    /// in it, replacing what stands there. Returns its size in bytes; raises
    /// as ExportPatches does.
    std::size_t ExportPatch(const ExportPlan& plan, PatchFormat format);
    /// The warning for an image not laid out as the game, from the bytes
    /// last read from it, naming the file; empty for the game's layout and
    /// before an image is read.
    std::string ImageNotice() const;
    /// The level map's picture of a tile code, from the pictures under the
    /// start folder. Raises IoError about the picture (ErrorText shows it).
    PicturePixels MapThumbnail(std::uint8_t code) const;
    /// A picture ("big/logo.bmp", a name of picturenames.h) under the start
    /// folder, decoded. Raises IoError about its path when it cannot be read
    /// or decoded.
    PicturePixels Picture(const std::string& name) const;
    /// The window's start folder among folders (not empty; the current one
    /// first): the first holding the title picture, else the last.
    static std::string StartFolderAmong(const std::vector<std::string>& folders);

private:
    void ReadIntoSlots(int level, bool userChange,
                       const std::function<void(const StripSlotSink&)>& read, SessionView& view);
    /// Opens the ROM image anew and reads a level's strip into the slots.
    void ReadLevelFromRom(int level, SessionView& view);
    /// Reads the whole image into disk_; a failure only empties it (false).
    bool ReadDisk();
    /// The image as it is on disk now, read under its lock, with every
    /// unsaved edit laid over it; whether any was.
    std::pair<std::vector<std::uint8_t>, bool> DocumentBytes(SessionView& view);
    /// After a write of this window with disk_ read again: the bytes of
    /// runs the image now holds are this session's, not another program's.
    void Wrote(const std::vector<ByteRun>& runs);
    /// After a read of a level's strip or the palette: those values are
    /// what the image held.
    void Read(const std::vector<ValueId>& ids);
    /// The strips of every level but the slots' one from DiskBytes, as
    /// values read from the image.
    void TakeStripsFromDisk();
    /// One step of the history: a value's edit, or a command that replaced
    /// values. A command step keeps the values it changed, before and after;
    /// Restore ROM's keeps the whole document, what counted as saved and
    /// the image's bytes on either side, which its undo and redo write back
    /// only while the image holds what the other left.
    struct Step {
        enum class Kind : std::uint8_t {
            Edit,
            LoadLevel,
            RestoreLevel,
            LoadPalette,
            RestorePalette,
            RestoreRom,
            Paint,
            Fill,
            Paste,
            MoveLevel
        };
        /// Restore ROM's: the session and the image on either side.
        struct Sides {
            RomValues valuesBefore, valuesAfter, baseBefore, baseAfter;
            std::vector<std::uint8_t> imageBefore, imageAfter;
        };
        Kind kind = Kind::Edit;
        int level = 0;              // of Load level, Restore level and Move level
        int direction = 0;          // of Move level: -1 left, +1 right
        std::vector<Edit> edits;    // one for an edit; the command's changed values
        std::shared_ptr<Sides> rom; // kept apart: the other steps stay small
    };
    static bool IsMapStep(Step::Kind kind) {
        return kind == Step::Kind::Paint || kind == Step::Kind::Fill ||
               kind == Step::Kind::Paste || kind == Step::Kind::MoveLevel;
    }

    /// The values of a command's kind (a level's strip, the palette) that
    /// are unsaved now.
    std::vector<ValueId> UnsavedOf(Step::Kind kind, int level) const;
    /// A command's step, from the values before it: none when it changed no
    /// value, nor when unsavedBefore is given and it replaced none of them.
    void PushCommandStep(Step::Kind kind, int level, const RomValues& before,
                         const std::optional<std::vector<ValueId>>& unsavedBefore);
    /// A new step drops what could have been redone.
    void PushStep(Step step);
    /// A step undone or redone: an edit's value, a command's values (and
    /// what they draw), or Restore ROM's image and session.
    void ApplyStep(const Step& step, bool undo, SessionView& view);
    /// Restore ROM's step, undone or redone: the image first, then the session.
    void ApplyRestoreRom(const Step& step, bool undo, SessionView& view);
    /// Redraws the slots and swatches whose values differ from shown.
    void DrawValuesChanged(const RomValues& shown, SessionView& view);
    /// Restore ROM after its copy: the values it reads and leaves.
    void RestoreRomValues(bool restored, bool undoable, SessionView& view);
    void Change(ValueId id, Value value, Control control, SessionView& view);
    void SetNumber(ValueId id, std::uint8_t value, Control control);
    void Apply(ValueId id, Value value, SessionView& view);
    /// Sets tiles as one step of kind (and level, direction); none changed
    /// is no step. Returns how many changed.
    int ChangeTiles(Step step, const std::vector<std::pair<Cell, std::uint8_t>>& tiles,
                    SessionView& view);
    /// Drops the steps of the values a Restore ROM replaced when it could
    /// keep no way back (the image could not be read around the copy).
    template <typename Pred> void Forget(Pred replaced);
    /// The next edit starts a step of its own.
    void Seal() { mergeOpen_ = false; }
    std::string Describe(const Step& step) const;
    /// The picture steps: each enters the start folder, then draws.
    void DrawLogo(SessionView& view);
    void DrawTile(std::uint8_t code, SessionView& view);
    void DrawThumbnails(SessionView& view);
    void DrawThumbnail(int slot, SessionView& view);

    std::unique_ptr<RomFiles> files_;
    std::string startFolder_;
    std::string romFolder_;
    std::string dialogFolder_;
    int level_ = 1;
    int slotsLevel_ = 1;
    std::string warning_;

    bool fileChosen_ = false;     // Load level works from the first chosen file on
    bool romReady_ = false;       // Open ROM got as far as the commands it enables
    bool saveLevel_ = false;      // the slots belong to the level in the box
    bool paletteStarted_ = false; // a Load palette has begun

    RomValues values_; // what is edited
    // Each value as a file command last put it, or as the window left it
    // without reading it: a value equal to it is no edit of the user's.
    RomValues base_;
    // What the image on disk held when last read (at Open ROM, after each
    // write and Restore ROM); empty when it could not be read.
    std::vector<std::uint8_t> disk_;
    // The image as this session last read or wrote it, byte by byte: what
    // another program's change is told against. Unlike disk_, a command that
    // reads the whole image to write part of it takes only its own bytes.
    std::vector<std::uint8_t> seen_;
    // The change the user chose to ignore: the bytes then on disk, or that
    // the image was gone.
    std::vector<std::uint8_t> ignoredBytes_;
    bool ignoredGone_ = false;
    // The clean original as read at Open ROM; empty without one.
    std::vector<std::uint8_t> original_;

    struct PlayState;
    std::unique_ptr<PlayState> play_; // the play copies' folder, once made

    std::vector<Step> history_;
    std::size_t done_ = 0; // history_[0, done_) are applied
    bool mergeOpen_ = false;
};

} // namespace skyreef
