#pragma once

#include "editsession.h"
#include "exportdialog.h"
#include "platform.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace skyreef {

class ColourPicker;
class ImageControl;
class LevelMapWindow;
class TilePicker;

/// What the window needs of the system, replaceable in tests.
struct Platform {
    ErrorDisplay* errorDisplay = nullptr;    // default: a message box
    OpenFileDialog* openDialog = nullptr;    // default: Qt's file dialog
    TextViewerLauncher* launcher = nullptr;  // default: a detached process
    QuestionDisplay* questions = nullptr;    // default: a message box
    PatchExportAsker* exportAsker = nullptr; // default: the Export patch dialog
    QString programFolder;                   // default: the executable's folder
};

/// The editor's one window: level view on the left, palette view on the
/// right, the information log below. Its handlers call the edit session,
/// which holds every value shown, and then redraw from it.
class MainWindow : public QMainWindow, private SessionView {
    Q_OBJECT
public:
    explicit MainWindow(const Platform& platform = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Window events.
    void FormCreate();
    void FormActivate();
    void FormCanResize(int& newWidth, int& newHeight, bool& resize);
    void FormDestroy();

    // Commands. Each may raise IoError or PictureError; Run() is the one
    // place that catches and reports them.
    void N2Click(); // Open ROM
    void Exit1Click();
    void Button1Click();          // Load level
    void Button2Click();          // Save level
    void LeftClick();             // - level
    void RightClick();            // + level
    void Button5Click();          // - Life
    void Button6Click();          // + Life
    void Button7Click();          // - Roll
    void Button8Click();          // + Roll
    void ImageClick(int slot);    // Image1Click .. Image8Click
    void ImageDblClick(int slot); // Image1DblClick .. Image8DblClick
    void Button4Click();          // Restore ROM
    void Button9Click();          // Restore level
    void LoadpaletteClick();
    void SavepaletteClick();
    void RestorepaletteClick();
    void ColorClick(int swatch); // Color1Click .. Color64Click
    void Help1Click();
    void N5Click(); // About
    void UndoClick();
    void RedoClick();
    void PlaytestClick();
    void ExportPatchClick();
    void LevelMapClick();
    /// Opens a ROM image named outside the dialog (the program's argument,
    /// a dropped file) exactly as Open ROM does with a file it returns.
    void OpenRomFile(const QString& path);
    /// Right-clicks: a tile or a colour chosen from a popup.
    void ImageContextMenu(int slot, const QPoint& globalPos);
    void ColorContextMenu(int swatch, const QPoint& globalPos);

    /// Runs a handler, redraws from the session and shows whatever error
    /// ended the handler.
    void Run(const std::function<void()>& handler);

    // State the tests and the views read.
    const EditSession& Session() const { return session_; }
    const StripCodes& SlotCodes() const { return session_.Slots(); }
    const SwatchCounters& Counters() const { return session_.Counters(); }
    const RomFiles& State() const { return session_.Files(); }
    const QString& StartDir() const { return startDir_; }
    const QString& RomDir() const { return romDir_; }
    LevelMapWindow* LevelMap() const { return levelMap_; }

    /// Paints a swatch for its counter.
    void PaintSwatch(int swatch, std::int32_t counter);

    static constexpr int kClientWidth = 472;
    static constexpr int kClientHeight = 502;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // What the session's commands draw at their own steps.
    void ShowLogo() override;
    void ShowTile(const std::string& code) override;
    void ShowThumbnails() override;
    void ShowThumbnailsKeepingFolder() override;
    void ShowThumbnail(int slot) override;
    void ShowSwatch(int swatch) override;
    void ShowLog(const std::string& line) override;
    void EnterRomFolder() override;
    /// Draws the boxes, the warning line and every command's state from the session.
    void Refresh();
    /// Open ROM's steps once a file is chosen; the chosen file's folder is current.
    void OpenChosen(const QString& path);
    /// Redraws the level map from the image on disk where it is shown and stale.
    void RedrawLevelMap();
    /// A level clicked in the map: the level box steps to it, then Load level.
    void GoToLevel(int level);

    void BuildControls();
    void BuildMenu();
    void SetTabOrder();
    QPushButton* MakeButton(const char* name, const QString& caption, int x, int y, int w, int h,
                            QAction* action = nullptr);
    QAction* MakeAction(const char* name, const QString& caption, int image,
                        void (MainWindow::*handler)());
    QLineEdit* MakeBox(const char* name, QWidget* parent, int x, int y, int w, int h,
                       const QString& text, const QColor& textColor, int pixelHeight);

    Platform platform_;
    std::unique_ptr<ErrorDisplay> ownedErrorDisplay_;
    std::unique_ptr<OpenFileDialog> ownedOpenDialog_;
    std::unique_ptr<TextViewerLauncher> ownedLauncher_;
    std::unique_ptr<QuestionDisplay> ownedQuestions_;
    std::unique_ptr<PatchExportAsker> ownedExportAsker_;

    EditSession session_;
    TilePicker* tilePicker_ = nullptr; // made at the first right-click
    ColourPicker* colourPicker_ = nullptr;
    LevelMapWindow* levelMap_ = nullptr; // made when first asked for
    bool mapStale_ = false;              // the image on disk may have changed
    int pickedSlot_ = 0;                 // what the open picker chooses for
    int pickedSwatch_ = 0;
    QString startDir_;
    QString romDir_;
    bool destroyed_ = false;
    bool activatedOnce_ = false;
    bool ownWindowWasActive_ = false; // a dialog of ours took the activation
    QList<QIcon> imageList_;

public:
    // Controls, named as the window's objects are.
    QGroupBox* GroupBox1 = nullptr;
    ImageControl* logo = nullptr;
    QLineEdit* Warning = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button5 = nullptr;
    QPushButton* Button6 = nullptr;
    QPushButton* Button7 = nullptr;
    QPushButton* Button8 = nullptr;
    QPushButton* Button9 = nullptr;
    QPushButton* Left = nullptr;
    QPushButton* Right = nullptr;
    QLineEdit* Level = nullptr;
    QLineEdit* life = nullptr;
    QLineEdit* roll = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    std::array<ImageControl*, 8> Image{};  // Image[0] is Image1, the bottom slot
    std::array<ImageControl*, 64> Color{}; // Color[0] is Color1
    QPushButton* Loadpalette = nullptr;
    QPushButton* Restorepalette = nullptr;
    QPushButton* Savepalette = nullptr;

    // Commands shared by a menu item and a button.
    QAction* N2 = nullptr; // Open ROM (Button3)
    QAction* N3 = nullptr; // Save level (Button2)
    QAction* Exit1 = nullptr;
    QAction* RestoreRom1 = nullptr;   // Button4
    QAction* Restorelevel1 = nullptr; // Button9
    QAction* Loadpalette1 = nullptr;
    QAction* Restorepalette1 = nullptr;
    QAction* Savepalette1 = nullptr;
    QAction* Help1 = nullptr;
    QAction* N5 = nullptr;              // About
    QAction* LoadLevelAction = nullptr; // Button1 has no menu item
    QAction* Undo1 = nullptr;
    QAction* Redo1 = nullptr;
    QAction* ExportPatch1 = nullptr;
    QAction* Playtest1 = nullptr;
    QAction* LevelMap1 = nullptr;
};

} // namespace skyreef
