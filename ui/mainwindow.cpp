#include "mainwindow.h"

#include "backup.h"
#include "fileops.h"
#include "imagecontrol.h"
#include "imagelist.h"
#include "ioerror.h"
#include "patch.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>

#include <optional>

namespace skyreef {

namespace {

const QString kPrompt = QStringLiteral("Please open file: Skyreef (JU) [!].nes");

} // namespace

MainWindow::MainWindow(const Platform& platform, QWidget* parent)
    : QMainWindow(parent), platform_(platform) {
    if (!platform_.errorDisplay) {
        ownedErrorDisplay_ = std::make_unique<MessageBoxErrorDisplay>(this);
        platform_.errorDisplay = ownedErrorDisplay_.get();
    }
    if (!platform_.openDialog) {
        ownedOpenDialog_ = std::make_unique<QtOpenFileDialog>();
        platform_.openDialog = ownedOpenDialog_.get();
    }
    if (!platform_.launcher) {
        ownedLauncher_ = std::make_unique<ProcessTextViewerLauncher>();
        platform_.launcher = ownedLauncher_.get();
    }
    if (!platform_.questions) {
        ownedQuestions_ = std::make_unique<MessageBoxQuestionDisplay>();
        platform_.questions = ownedQuestions_.get();
    }
    if (!platform_.exportAsker) {
        ownedExportAsker_ = std::make_unique<DialogPatchExportAsker>();
        platform_.exportAsker = ownedExportAsker_.get();
    }
    KeepToolkitSettingsForThisRunOnly();
    if (platform_.programFolder.isEmpty()) {
        platform_.programFolder = QCoreApplication::applicationDirPath();
    }

    setObjectName("Form1");
    setWindowTitle(kAppTitle);
    setAccessibleName(kAppTitle);
    setWindowIcon(MakeAppIcon());
    setAcceptDrops(true); // a ROM image dropped on the window is opened
    setFont(EditorFont(11, false));
    // Title bar with system menu and minimise only: the layout is fixed.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    imageList_ = MakeImageList();
    BuildControls();
    BuildMenu();
    SetTabOrder();
    move(280, 130);
    int width = kClientWidth, height = kClientHeight + menuBar()->sizeHint().height();
    bool resizable = true;
    FormCanResize(width, height, resizable);
    if (resizable) {
        resize(width, height);
    } else {
        setFixedSize(width, height); // the window system then offers no resizing at all
    }
    FormCreate();
}

MainWindow::~MainWindow() {
    FormDestroy();
}

QPushButton* MainWindow::MakeButton(const char* name, const QString& caption, int x, int y, int w,
                                    int h, QAction* action) {
    auto* button = new QPushButton(caption, centralWidget());
    button->setObjectName(name);
    button->setAccessibleName(caption.trimmed());
    button->setGeometry(x, y, w, h);
    button->setAutoDefault(false);
    if (action) {
        // The button is the action's second face: same handler, same state.
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::changed, button,
                [button, action] { button->setEnabled(action->isEnabled()); });
        button->setEnabled(action->isEnabled());
    }
    return button;
}

QAction* MainWindow::MakeAction(const char* name, const QString& caption, int image,
                                void (MainWindow::*handler)()) {
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    if (image >= 0) {
        action->setIcon(imageList_.at(image));
    }
    connect(action, &QAction::triggered, this,
            [this, handler] { Run([this, handler] { (this->*handler)(); }); });
    return action;
}

QLineEdit* MainWindow::MakeBox(const char* name, QWidget* parent, int x, int y, int w, int h,
                               const QString& text, const QColor& textColor, int pixelHeight) {
    auto* box = new QLineEdit(text, parent);
    box->setObjectName(name);
    box->setAccessibleName(name);
    box->setGeometry(x, y, w, h);
    box->setReadOnly(true);
    box->setFont(EditorFont(pixelHeight, true));
    QPalette pal = box->palette();
    pal.setColor(QPalette::Base, Qt::black);
    pal.setColor(QPalette::Text, textColor);
    box->setPalette(pal);
    return box;
}

void MainWindow::BuildControls() {
    auto* client = new QWidget(this);
    client->setObjectName("client");
    client->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(client);

    N2 = MakeAction("N2", "Open ROM", 0, &MainWindow::N2Click);
    N3 = MakeAction("N3", "Save level", 1, &MainWindow::Button2Click);
    Exit1 = MakeAction("Exit1", "Exit", 3, &MainWindow::Exit1Click);
    RestoreRom1 = MakeAction("RestoreRom1", "Restore ROM", 5, &MainWindow::Button4Click);
    Restorelevel1 = MakeAction("Restorelevel1", "Restore level", 4, &MainWindow::Button9Click);
    Loadpalette1 = MakeAction("Loadpalette1", "Load palette", 8, &MainWindow::LoadpaletteClick);
    Restorepalette1 =
        MakeAction("Restorepalette1", "Restore palette", 6, &MainWindow::RestorepaletteClick);
    Savepalette1 = MakeAction("Savepalette1", "Save palette", 9, &MainWindow::SavepaletteClick);
    Help1 = MakeAction("Help1", "Help", 2, &MainWindow::Help1Click);
    N5 = MakeAction("N5", "About", 10, &MainWindow::N5Click);
    LoadLevelAction =
        MakeAction("LoadLevelAction", ">> Load level ", -1, &MainWindow::Button1Click);
    Undo1 = MakeAction("Undo1", "Undo", -1, &MainWindow::UndoClick);
    Redo1 = MakeAction("Redo1", "Redo", -1, &MainWindow::RedoClick);
    ExportPatch1 = MakeAction("ExportPatch1", "Export patch…", -1, &MainWindow::ExportPatchClick);
    Playtest1 = MakeAction("Playtest1", "Play-test", -1, &MainWindow::PlaytestClick);
    LevelMap1 = MakeAction("LevelMap1", "Level map", -1, &MainWindow::LevelMapClick);
    // The shortcuts desktop users expect; the captions stay as they are.
    N2->setShortcut(QKeySequence::Open);
    N3->setShortcut(QKeySequence::Save);
    Exit1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    Help1->setShortcut(QKeySequence(Qt::Key_F1));
    Undo1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    Playtest1->setShortcut(QKeySequence(Qt::Key_F5));
    LevelMap1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    Redo1->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});

    GroupBox1 = new QGroupBox("Main screen: ", client);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setAccessibleName("Main screen");
    GroupBox1->setGeometry(7, 2, 271, 285);
    logo = new ImageControl(GroupBox1);
    logo->setObjectName("logo");
    logo->setAccessibleName("logo");
    logo->setGeometry(7, 14, 256, 240);
    Warning = MakeBox("Warning", GroupBox1, 7, 258, 258, 21, "", QColor(255, 128, 128), 12);

    Button3 = MakeButton("Button3", "Open ROM", 8, 289, 64, 22, N2);
    Button4 = MakeButton("Button4", "Restore ROM", 72, 289, 72, 22, RestoreRom1);
    Button9 = MakeButton("Button9", "Restore level", 144, 289, 72, 22, Restorelevel1);
    Button2 = MakeButton("Button2", "Save level", 213, 289, 64, 22, N3);
    Left = MakeButton("Left", "- level", 8, 314, 46, 22);
    Level = MakeBox("Level", client, 56, 314, 40, 21, "1", Qt::white, 12);
    Right = MakeButton("Right", "+ level", 98, 314, 46, 22);
    Button1 = MakeButton("Button1", ">> Load level ", 144, 314, 133, 22, LoadLevelAction);
    Button5 = MakeButton("Button5", "- Life ", 8, 339, 46, 22);
    life = MakeBox("life", client, 56, 339, 40, 21, "2", Qt::white, 12);
    Button6 = MakeButton("Button6", "+ Life ", 98, 339, 46, 22);
    Button7 = MakeButton("Button7", "- Roll ", 144, 339, 45, 22);
    roll = MakeBox("roll", client, 191, 339, 40, 21, "3", Qt::white, 12);
    Button8 = MakeButton("Button8", "+ Roll ", 232, 339, 45, 22);

    auto bindPlain = [this](QPushButton* button, void (MainWindow::*handler)()) {
        connect(button, &QPushButton::clicked, this,
                [this, handler] { Run([this, handler] { (this->*handler)(); }); });
    };
    bindPlain(Left, &MainWindow::LeftClick);
    bindPlain(Right, &MainWindow::RightClick);
    bindPlain(Button5, &MainWindow::Button5Click);
    bindPlain(Button6, &MainWindow::Button6Click);
    bindPlain(Button7, &MainWindow::Button7Click);
    bindPlain(Button8, &MainWindow::Button8Click);

    GroupBox2 = new QGroupBox("Information: ", client);
    GroupBox2->setObjectName("GroupBox2");
    GroupBox2->setAccessibleName("Information");
    GroupBox2->setGeometry(7, 364, 271, 132);
    Memo1 = new QPlainTextEdit("Memo1", GroupBox2);
    Memo1->setObjectName("Memo1");
    Memo1->setAccessibleName("Memo1");
    Memo1->setGeometry(7, 17, 257, 106);
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setFont(EditorFont(15, true));
    QPalette memoPalette = Memo1->palette();
    memoPalette.setColor(QPalette::Base, Qt::black);
    memoPalette.setColor(QPalette::Text, Qt::white);
    Memo1->setPalette(memoPalette);

    for (int k = 1; k <= 8; ++k) {
        auto* slot = new ImageControl(client);
        slot->setObjectName(QString("Image%1").arg(k));
        slot->setAccessibleName(slot->objectName());
        slot->setGeometry(283, 8 + 61 * (8 - k), 64, 60);
        connect(slot, &ImageControl::clicked, this,
                [this, k] { Run([this, k] { ImageClick(k); }); });
        connect(slot, &ImageControl::doubleClicked, this,
                [this, k] { Run([this, k] { ImageDblClick(k); }); });
        connect(slot, &ImageControl::contextMenuAsked, this,
                [this, k](const QPoint& at) { Run([this, k, at] { ImageContextMenu(k, at); }); });
        Image[k - 1] = slot;
    }

    static const char* const kHints[64] = {"Sea",
                                           "Sea foam",
                                           "Sand",
                                           "Stones on sand",
                                           nullptr,
                                           "Sand on grass (and boss)",
                                           "Grass (and boss)",
                                           "Stones on grass (and boss)",
                                           nullptr,
                                           "Grass near bushes",
                                           "Bushes",
                                           "Shadows of the bushes",
                                           nullptr,
                                           "Strips on deck",
                                           "Deck of the aircraft carrier",
                                           "Shadows of aircraft carrier",
                                           nullptr,
                                           "Booth of the enemy fighter",
                                           "Colour of the enemy fighter",
                                           "Shadows of the enemy fighter",
                                           nullptr,
                                           "Booths of 5 bonus fighters",
                                           "Colour of 5 bonus fighters",
                                           "Shadows of 5 bonus fighters",
                                           nullptr,
                                           "Booth of the enemy big plane",
                                           "Colour of the enemy big planer",
                                           "Shadows of the enemy big planer",
                                           nullptr,
                                           "Booth of our fighter",
                                           "Colour of our fighter",
                                           "Shadows of our fighter"};
    for (int n = 1; n <= 64; ++n) {
        auto* swatch = new ImageControl(client);
        swatch->setObjectName(QString("Color%1").arg(n));
        swatch->setAccessibleName(swatch->objectName());
        swatch->setGeometry(352 + 27 * ((n - 1) / 16), 8 + 26 * ((n - 1) % 16), 25, 25);
        if (kHints[n - 1]) {
            swatch->setToolTip(kHints[n - 1]);
            swatch->setAccessibleDescription(kHints[n - 1]);
        }
        connect(swatch, &ImageControl::clicked, this,
                [this, n] { Run([this, n] { ColorClick(n); }); });
        connect(swatch, &ImageControl::contextMenuAsked, this,
                [this, n](const QPoint& at) { Run([this, n, at] { ColorContextMenu(n, at); }); });
        Color[n - 1] = swatch;
    }

    Loadpalette = MakeButton("Loadpalette", "Load palette", 352, 429, 107, 22, Loadpalette1);
    Restorepalette =
        MakeButton("Restorepalette", "Restore palette", 352, 451, 107, 22, Restorepalette1);
    Savepalette = MakeButton("Savepalette", "Save palette", 352, 473, 107, 22, Savepalette1);
}

void MainWindow::BuildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu1");
    QMenu* file = bar->addMenu("File");
    file->setObjectName("N1");
    file->addAction(N2);
    file->addAction(N3);
    file->addAction(ExportPatch1);
    file->addAction(Playtest1);
    file->addSeparator()->setObjectName("N6");
    file->addAction(Exit1);
    QMenu* edit = bar->addMenu("Edit");
    edit->setObjectName("Edit1");
    edit->addAction(RestoreRom1);
    edit->addAction(Restorelevel1);
    edit->addSeparator()->setObjectName("N7");
    edit->addAction(Undo1);
    edit->addAction(Redo1);
    QMenu* palette = bar->addMenu("Palette");
    palette->setObjectName("Palette1");
    palette->addAction(Loadpalette1);
    palette->addAction(Restorepalette1);
    palette->addAction(Savepalette1);
    QMenu* view = bar->addMenu("View");
    view->setObjectName("View1");
    view->addAction(LevelMap1);
    QMenu* help = bar->addMenu("Help");
    help->setObjectName("N4");
    help->addAction(Help1);
    help->addAction(N5);
}

void MainWindow::SetTabOrder() {
    const QList<QWidget*> order = {Warning, Left,           Right,       Level,      Button1,
                                   Button2, Button3,        Button4,     Memo1,      Button5,
                                   Button6, Button7,        Button8,     life,       roll,
                                   Button9, Restorepalette, Loadpalette, Savepalette};
    for (int i = 0; i + 1 < order.size(); ++i) {
        setTabOrder(order[i], order[i + 1]);
    }
}

void MainWindow::Run(const std::function<void()>& handler) {
    // Errors end the command where they happen and never reach Qt's loop.
    std::optional<QString> error;
    try {
        handler();
    } catch (const std::exception& e) {
        error = QString::fromStdString(e.what());
    }
    // What the command did up to a failure is on screen before its error.
    Refresh();
    if (error) {
        platform_.errorDisplay->ShowError(*error);
    }
}

void MainWindow::Refresh() {
    Level->setText(QString::number(session_.Level()));
    life->setText(QString::number(session_.Lives()));
    roll->setText(QString::number(session_.Rolls()));
    Warning->setText(QString::fromStdString(session_.Warning()));
    const EditSession::Commands on = session_.Enabled();
    LoadLevelAction->setEnabled(on.loadLevel);
    N3->setEnabled(on.saveLevel);
    RestoreRom1->setEnabled(on.restoreRom);
    Restorelevel1->setEnabled(on.restoreLevel);
    Loadpalette1->setEnabled(on.loadPalette);
    Savepalette1->setEnabled(on.savePalette);
    Restorepalette1->setEnabled(on.restorePalette);
    Undo1->setEnabled(on.undo);
    Redo1->setEnabled(on.redo);
    ExportPatch1->setEnabled(on.romCommands);
    Playtest1->setEnabled(on.romCommands);
    LevelMap1->setEnabled(on.romCommands);
    Undo1->setText(QString::fromStdString(session_.UndoText()));
    Redo1->setText(QString::fromStdString(session_.RedoText()));
    RedrawLevelMap();
}

void MainWindow::ShowLog(const std::string& line) {
    Memo1->appendPlainText(QString::fromStdString(line));
}

void MainWindow::EnterRomFolder() {
    SetCurrentDir(romDir_);
}

void MainWindow::FormCreate() {
    for (auto* swatch : Color) {
        swatch->SetBlankPicture(25, 25, Qt::white);
    }
    startDir_ = CurrentDir();
    SetCurrentDir(startDir_);

    // A missing picture is reported, but the window still comes up in its
    // no-ROM state: commands that need a ROM must never be offered.
    QString firstFailure;
    auto attempt = [&firstFailure](const std::function<void()>& step) {
        try {
            step();
        } catch (const PictureError& e) {
            if (firstFailure.isEmpty()) {
                firstFailure = QString::fromStdString(e.what());
            }
        }
    };
    attempt([this] { ShowLogo(); });
    for (int k = 8; k >= 1; --k) {
        attempt([this, k] { ShowThumbnail(k); });
    }
    Refresh();
    Memo1->clear();
    Memo1->setPlainText(kPrompt);
    if (!firstFailure.isEmpty()) {
        platform_.errorDisplay->ShowError(firstFailure);
    }
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) {
        return;
    }
    if (isActiveWindow()) {
        // The window becomes the program's active window: when first shown,
        // and when one of its own dialogs or message boxes hands back to it.
        // Coming back from another program is not such a moment.
        if (!activatedOnce_ || ownWindowWasActive_) {
            activatedOnce_ = true;
            FormActivate();
        }
        ownWindowWasActive_ = false;
    } else {
        ownWindowWasActive_ = QApplication::activeWindow() != nullptr;
    }
}

void MainWindow::FormActivate() {
    if (Button3->isEnabled() && Button3->isVisible()) {
        Button3->setFocus(Qt::ActiveWindowFocusReason);
    }
}

void MainWindow::FormCanResize(int&, int&, bool& resize) {
    resize = false;
}

void MainWindow::N2Click() {
    OpenFileDialog& dialog = *platform_.openDialog;
    if (dialog.Execute(this, " Please open file: Skyreef_(JU)_[!].nes", "Nes file (*.nes)")) {
        OpenChosen(dialog.FileName());
    } else {
        session_.OpenRom(std::nullopt, *this);
    }
}

void MainWindow::OpenChosen(const QString& path) {
    mapStale_ = true;
    WaitCursor wait;
    RomLock lock(path.toStdString()); // another program's command on this image finishes first
    romDir_ = CurrentDir();
    SetCurrentDir(romDir_);
    session_.OpenRom(path.toStdString(), *this);
}

void MainWindow::OpenRomFile(const QString& path) {
    const QFileInfo file(path);
    Run([this, file] {
        // As the dialog leaves it: the file's folder is the current one.
        SetCurrentDir(file.absolutePath());
        platform_.openDialog->Preselect(file.absoluteFilePath());
        OpenChosen(file.absoluteFilePath());
    });
}

namespace {
/// The one local .nes file a drag carries, or nothing.
QString DraggedRom(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls()[0].isLocalFile()) {
        return {};
    }
    const QString path = data->urls()[0].toLocalFile();
    return path.endsWith(".nes", Qt::CaseInsensitive) ? path : QString();
}
} // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!DraggedRom(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QString path = DraggedRom(event->mimeData());
    if (!path.isEmpty()) {
        event->acceptProposedAction();
        OpenRomFile(path);
    }
}

void MainWindow::ExportPatchClick() {
    const QString rom = QString::fromStdString(State().RomPath());
    PatchRequest request;
    request.base = QString::fromStdString(BackupPath(State().RomPath()));
    request.patch = PatchPathFor(rom, request.format);
    if (!platform_.exportAsker->Ask(this, request)) {
        return;
    }
    if (request.patch.trimmed().isEmpty()) {
        throw std::runtime_error("No patch file given");
    }
    // A name without a folder goes beside the image, not into whatever
    // folder is current.
    request.patch = QFileInfo(rom).dir().absoluteFilePath(request.patch);
    request.base = QFileInfo(rom).dir().absoluteFilePath(request.base);
    WaitCursor wait;
    // From the image as it is on disk, not the window's unsaved values.
    const Bytes base = ReadWholeFile(request.base.toStdString());
    const Bytes target = ReadWholeFile(rom.toStdString());
    const Bytes patch = request.format == PatchRequest::Format::Bps ? CreateBps(base, target)
                                                                    : CreateIps(base, target);
    const std::string out = request.patch.toStdString();
    if (LookAtReplaceTarget(out).exists) {
        if (platform_.questions->Ask(
                this, FileNameOnly(request.patch) + QStringLiteral(" already exists. Replace it?"),
                {QStringLiteral("Replace"), QStringLiteral("Cancel")}) != 0) {
            return;
        }
    }
    WriteWholeFile(out, patch);
    ShowLog("Patch written: " + FileNameOnly(request.patch).toStdString() + " (" +
            std::to_string(patch.size()) + " bytes)");
}

void MainWindow::PlaytestClick() {
    if (session_.LevelUnsaved() || session_.PaletteUnsaved()) {
        const int answer = platform_.questions->Ask(
            this, QStringLiteral("Save level and palette before play-testing?"),
            {QStringLiteral("Save"), QStringLiteral("Play without saving"),
             QStringLiteral("Cancel")});
        if (answer != 0 && answer != 1) {
            return;
        }
        if (answer == 0) {
            // A failed save raises its error here, and nothing is started.
            if (session_.LevelUnsaved()) {
                if (!session_.Enabled().saveLevel) {
                    throw std::runtime_error(
                        "The level's changes cannot be saved: load the level in the level box "
                        "first");
                }
                Button2Click();
            }
            if (session_.PaletteUnsaved()) {
                SavepaletteClick();
            }
        }
    }
    const QString rom = QString::fromStdString(State().RomPath());
    if (!platform_.launcher->OpenWithDesktop(rom)) {
        throw std::runtime_error("Cannot start " + SystemOpener().toStdString());
    }
    ShowLog("Play-test: " + FileNameOnly(rom).toStdString());
}

void MainWindow::Exit1Click() {
    close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing with edits that are not in the file would lose them unasked.
    const std::string unsaved = session_.UnsavedMessage();
    if (!unsaved.empty() && platform_.questions->Ask(this, QString::fromStdString(unsaved),
                                                     {QStringLiteral("Quit without saving"),
                                                      QStringLiteral("Cancel")}) != 0) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::UndoClick() {
    session_.Undo(*this);
}

void MainWindow::RedoClick() {
    session_.Redo(*this);
}

void MainWindow::FormDestroy() {
    if (destroyed_) {
        return;
    }
    destroyed_ = true;
    session_.Shutdown();
}

} // namespace skyreef
