#pragma once

#include "editsession.h"
#include "exportdialog.h"
#include "platform.h"
#include "preferencesdialog.h"
#include "settings.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class QAction;
class QFileSystemWatcher;
class QFrame;
class QLabel;
class QMenu;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace skyreef {

class ColourPicker;
class LevelMapWindow;
class LevelView;
class PaletteView;
class TilePicker;

/// What the window needs of the system, replaceable in tests.
struct Platform {
    ErrorDisplay* errorDisplay = nullptr;    // default: a message box
    OpenFileDialog* openDialog = nullptr;    // default: Qt's file dialog
    DesktopLauncher* launcher = nullptr;     // default: a detached process
    QuestionDisplay* questions = nullptr;    // default: a message box
    PatchExportAsker* exportAsker = nullptr; // default: the Export patch dialog
    /// What is kept between runs; default: settings for this run only.
    EditorSettings* settings = nullptr;
    PreferencesAsker* preferencesAsker = nullptr; // default: the Preferences dialog
    SaveFileDialog* saveDialog = nullptr;         // default: Qt's file dialog
    QString programFolder;                   // default: the executable's folder
    QString startFolder; // big/ and small/ are in it; default: the current folder
};

/// The editor's one window: the level view on the left, the palette view on
/// the right, the command buttons and the information log below. Its
/// handlers call the edit session, which holds every value shown, and then
/// redraw from it.
class MainWindow : public QMainWindow, private SessionView {
    Q_OBJECT
public:
    explicit MainWindow(const Platform& platform = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    /// Opens a ROM image named outside the dialog (the program's argument,
    /// a dropped file) exactly as Open ROM does with a file it returns.
    void openRomFile(const QString& path);

    const EditSession& session() const { return session_; }
    /// The level map window, once it has been asked for.
    LevelMapWindow* levelMap() const { return levelMap_; }
    /// What the window does as it goes: closes the ROM handle and the backup
    /// reader the restore marker names. Public so that tests can look at the
    /// files afterwards; running it again does nothing.
    void closeFiles();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Commands. Each may raise IoError or PictureError; run() is the one
    // place that catches and reports them.
    void openRom();
    void exitProgram();
    void loadLevel();
    void saveLevel();
    void saveAll();
    /// Before something drops or leaves unsaved edits: asks "Save all",
    /// goOn ("Discard") or "Cancel", naming what is unsaved and then
    /// asked. True, after Save all has written, when it may go on.
    bool maybeSaveAll(const QString& goOn = QStringLiteral("Discard"),
                      const QString& asked = QString());
    void stepLevelDown();
    void stepLevelUp();
    void stepLivesDown();
    void stepLivesUp();
    void stepRollsDown();
    void stepRollsUp();
    void showSlotTile(int slot);                            // a click on a slot
    void stepSlotTile(int slot);                            // a double-click on a slot
    void chooseSlotTile(int slot, const QPoint& globalPos); // a right-click: the tile picker
    /// A map cell's right-click, Return or menu key: the tile picker for it.
    void chooseMapTile(int level, int slot, const QPoint& globalPos);
    /// level 0: for the slots.
    void popupTilePicker(int level, int slot, const QPoint& globalPos, std::uint8_t current);
    void restoreRom();
    void restoreLevel();
    void loadPalette();
    void savePalette();
    void restorePalette();
    void stepSwatchColour(int swatch);
    void chooseSwatchColour(int swatch, const QPoint& globalPos); // the colour picker
    void showHelp();
    void showAbout();
    void undo();
    void redo();
    void playtest();
    void exportPatch();
    void showLevelMap();
    void showPreferences();
    void saveCopyAs();
    /// Open Recent's entry: asks about unsaved edits, then opens it as the
    /// open dialog would; an entry whose file is gone leaves the list.
    void openRecent(const QString& path);
    void clearRecent();
    /// Open Recent's entries from the settings.
    void fillRecentMenu();
    /// The level map's place, size and zoom into the settings.
    void keepLevelMapPlace();
    /// Asks the session whether another program changed the image, and
    /// shows or hides the notice.
    void checkDisk();
    /// The notice's Reload: the image's values again, the unsaved edits kept.
    void reloadImage();
    void ignoreDiskChange();
    void showDiskNotice(const QString& text, bool canReload);
    void hideDiskNotice();
    /// The watcher follows the open image's path.
    void watchImage();

    /// Runs a handler, redraws from the session and shows whatever error
    /// ended the handler.
    void run(const std::function<void()>& handler);
    /// Draws the boxes, the warning line and every command's state from the session.
    void refresh();
    /// The first picture, thumbnails, command states and prompt.
    void showStartState();
    /// The window became the program's active one: Open ROM takes the focus.
    void activated();
    /// Open ROM's steps once a file is chosen.
    void openChosen(const QString& path);
    /// What a file named outside the dialog goes through: Open ROM's steps.
    void openNamed(const QString& path);
    /// Redraws the level map's cells whose state changed, where it is shown.
    void redrawLevelMap();
    /// A level clicked in the map: the level box steps to it, then Load level.
    void goToLevel(int level);

    // What the session's commands draw at their own steps.
    void ShowLogo() override;
    void ShowTile(std::uint8_t code) override;
    void ShowThumbnails() override;
    void ShowThumbnail(int slot) override;
    void ShowSwatch(int swatch) override;
    void ShowLog(const std::string& line) override;

    void buildControls();
    void buildMenu();
    void setTabOrder();
    QAction* makeAction(const char* name, const QString& caption, int image,
                        void (MainWindow::*handler)());
    QPushButton* makeButton(const char* name, const QString& caption, const QRect& place,
                            QAction* action = nullptr);
    QPushButton* makeButton(const char* name, const QString& caption, const QRect& place,
                            void (MainWindow::*handler)());

    static constexpr int kClientWidth = 472;
    static constexpr int kClientHeight = 502;

    Platform platform_;
    std::unique_ptr<ErrorDisplay> ownedErrorDisplay_;
    std::unique_ptr<OpenFileDialog> ownedOpenDialog_;
    std::unique_ptr<DesktopLauncher> ownedLauncher_;
    std::unique_ptr<QuestionDisplay> ownedQuestions_;
    std::unique_ptr<PatchExportAsker> ownedExportAsker_;
    std::unique_ptr<EditorSettings> ownedSettings_;
    std::unique_ptr<PreferencesAsker> ownedPreferencesAsker_;
    std::unique_ptr<SaveFileDialog> ownedSaveDialog_;

    EditSession session_;
    LevelView* levelView_ = nullptr;
    PaletteView* paletteView_ = nullptr;
    TilePicker* tilePicker_ = nullptr; // made at the first right-click
    ColourPicker* colourPicker_ = nullptr;
    LevelMapWindow* levelMap_ = nullptr; // made when first asked for
    int pickedLevel_ = 0;                // what the open picker chooses for: a map
    int pickedSlot_ = 0;                 // cell's level, or 0 for a slot
    int pickedSwatch_ = 0;
    bool filesClosed_ = false;
    bool activatedOnce_ = false;
    bool ownWindowWasActive_ = false; // a dialog of ours took the activation
    QList<QIcon> imageList_;
    qint64 emulator_ = 0; // what the launcher started at the last play-test
    QFileSystemWatcher* imageWatcher_ = nullptr;
    QFrame* diskNotice_ = nullptr; // below the form, when the image changed
    QLabel* diskNoticeText_ = nullptr;
    QPushButton* reloadButton_ = nullptr;
    QMenu* recentMenu_ = nullptr;

    // Commands shared by a menu item and a button, and the menu's own.
    QAction* openRomAction_ = nullptr;
    QAction* saveLevelAction_ = nullptr;
    QAction* saveAllAction_ = nullptr;
    QAction* exitAction_ = nullptr;
    QAction* restoreRomAction_ = nullptr;
    QAction* restoreLevelAction_ = nullptr;
    QAction* loadPaletteAction_ = nullptr;
    QAction* restorePaletteAction_ = nullptr;
    QAction* savePaletteAction_ = nullptr;
    QAction* helpAction_ = nullptr;
    QAction* aboutAction_ = nullptr;
    QAction* loadLevelAction_ = nullptr; // its button has no menu item
    QAction* undoAction_ = nullptr;
    QAction* redoAction_ = nullptr;
    QAction* exportPatchAction_ = nullptr;
    QAction* playtestAction_ = nullptr;
    QAction* levelMapAction_ = nullptr;
    QAction* preferencesAction_ = nullptr;
    QAction* saveCopyAction_ = nullptr;

    // The window's own controls; the views own theirs.
    QPushButton* openRomButton_ = nullptr;
    QPushButton* restoreRomButton_ = nullptr;
    QPushButton* restoreLevelButton_ = nullptr;
    QPushButton* saveLevelButton_ = nullptr;
    QPushButton* levelDownButton_ = nullptr;
    QPushButton* levelUpButton_ = nullptr;
    QPushButton* loadLevelButton_ = nullptr;
    QPushButton* livesDownButton_ = nullptr;
    QLineEdit* livesBox_ = nullptr;
    QPushButton* livesUpButton_ = nullptr;
    QPushButton* rollsDownButton_ = nullptr;
    QLineEdit* rollsBox_ = nullptr;
    QPushButton* rollsUpButton_ = nullptr;
    QGroupBox* logGroup_ = nullptr;
    QPlainTextEdit* logView_ = nullptr;
    QPushButton* loadPaletteButton_ = nullptr;
    QPushButton* restorePaletteButton_ = nullptr;
    QPushButton* savePaletteButton_ = nullptr;
};

} // namespace skyreef
