/*
 * The editor's main window: it builds the fixed form, its commands and menus, and routes what the
 * level view, the palette view, the steppers and the disk notice report to the window's handlers.
 * Nearly every command goes through run, which catches a failure, refreshes every control from the
 * session, watches the image again and only then shows the error. refresh takes values and enabled
 * states from the session, so the session decides what is offered. Services the platform leaves
 * out are filled with defaults the window owns, before any control is built. Dropping an image and
 * closing the window both ask through maybeSaveAll before unsaved edits could be lost.
 */
#include "mainwindow.h"

#include "imagecontrol.h"
#include "imagelist.h"
#include "levelmapwindow.h"
#include "levelview.h"
#include "paletteview.h"
#include "valuestepper.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <optional>

namespace skyreef {

namespace {

const QString kPrompt = QStringLiteral("Please open file: Skyreef (JU) [!].nes");

/// The folder holding the pictures: the one given, else the current one.
std::string StartFolderOf(const Platform& platform) {
    return (platform.startFolder.isEmpty() ? QDir::currentPath() : platform.startFolder)
        .toStdString();
}

/// The one local .nes file a drag carries, or nothing.
QString DraggedRom(const QMimeData* data) {
    // Anything but exactly one local file gives an empty path: no data, no URLs, two dropped files
    // or a remote URL are all refused, so dragEnterEvent accepts nothing.
    if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls()[0].isLocalFile()) {
        return {};
    }
    const QString path = data->urls()[0].toLocalFile();
    // The suffix test ignores case, so "Game.NES" is accepted while "game.nes.zip" is not.
    return path.endsWith(".nes", Qt::CaseInsensitive) ? path : QString();
}

} // namespace

// platform_ is the window's own copy, since the parameter is const and the body assigns into
// platform_; filling its gaps leaves the caller's object untouched, and the session's folder comes
// from the parameter before the body runs.
MainWindow::MainWindow(const Platform& platform, QWidget* parent)
    : QMainWindow(parent), platform_(platform), session_(StartFolderOf(platform)) {
    // Each missing service gets a default held in a unique_ptr member, so it lives exactly as long
    // as the window; platform_ keeps only the raw pointer, which every later use goes through.
    if (!platform_.errorDisplay) {
        ownedErrorDisplay_ = std::make_unique<MessageBoxErrorDisplay>(this);
        platform_.errorDisplay = ownedErrorDisplay_.get();
    }
    if (!platform_.openDialog) {
        ownedOpenDialog_ = std::make_unique<QtOpenFileDialog>();
        platform_.openDialog = ownedOpenDialog_.get();
    }
    if (!platform_.launcher) {
        ownedLauncher_ = std::make_unique<ProcessDesktopLauncher>();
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
    if (!platform_.settings) {
        ownedSettings_ = std::make_unique<EditorSettings>(QString());
        platform_.settings = ownedSettings_.get();
    }
    if (!platform_.preferencesAsker) {
        ownedPreferencesAsker_ = std::make_unique<DialogPreferencesAsker>();
        platform_.preferencesAsker = ownedPreferencesAsker_.get();
    }
    if (!platform_.saveDialog) {
        ownedSaveDialog_ = std::make_unique<QtSaveFileDialog>();
        platform_.saveDialog = ownedSaveDialog_.get();
    }
    keepToolkitSettingsForThisRunOnly();
    // An empty program folder falls back to the folder of the running executable.
    if (platform_.programFolder.isEmpty()) {
        platform_.programFolder = QCoreApplication::applicationDirPath();
    }

    setObjectName("Form1");
    setWindowTitle(kAppTitle);
    setAccessibleName(kAppTitle);
    setWindowIcon(makeAppIcon());
    setAcceptDrops(true); // a ROM image dropped on the window is opened
    setFont(editorFont(11, false));
    // Title bar with system menu and minimise only: the layout is fixed.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // The image list must exist before buildControls, because makeAction takes each action's icon
    // from it by index.
    imageList_ = makeImageList();
    // Order matters: buildMenu adds the actions buildControls made, and setTabOrder chains the
    // controls both of them made.
    buildControls();
    buildMenu();
    setTabOrder();
    move(280, 130);
    // Fixed, so the window system offers no resizing at all.
    setFixedSize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
    // Last, so every control, action and view that refresh touches already exists.
    showStartState();
}

MainWindow::~MainWindow() {
    // closeFiles guards itself with filesClosed_, so running it again here after an earlier call
    // does nothing.
    closeFiles();
}

// An image index below zero means no icon; the handler is wrapped in run, so each trigger catches
// its failure, refreshes the window and shows the error afterwards.
QAction* MainWindow::makeAction(const char* name, const QString& caption, int image,
                                void (MainWindow::*handler)()) {
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    if (image >= 0) {
        action->setIcon(imageList_.at(image));
    }
    connect(action, &QAction::triggered, this,
            [this, handler] { run([this, handler] { (this->*handler)(); }); });
    return action;
}

QPushButton* MainWindow::makeButton(const char* name, const QString& caption, const QRect& place,
                                    QAction* action) {
    // The button's parent is the central widget, so this may only be called after buildControls
    // has set the client as central widget.
    auto* button = new QPushButton(caption, centralWidget());
    button->setObjectName(name);
    // Trimmed, so a caption like "- Life " is announced as "- Life".
    button->setAccessibleName(caption.trimmed());
    button->setGeometry(place);
    button->setAutoDefault(false);
    if (action) {
        // The button is the action's second face: same handler, same state.
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        // The button follows the action's enabled state from then on, and the next line copies the
        // current state, because changed fires only on later changes.
        connect(action, &QAction::changed, button,
                [button, action] { button->setEnabled(action->isEnabled()); });
        button->setEnabled(action->isEnabled());
    }
    return button;
}

QPushButton* MainWindow::makeButton(const char* name, const QString& caption, const QRect& place,
                                    void (MainWindow::*handler)()) {
    // Buttons with no action of their own, such as the steppers, get their handler through run
    // just as actions do; refresh never sets their enabled state.
    QPushButton* button = makeButton(name, caption, place);
    connect(button, &QPushButton::clicked, this,
            [this, handler] { run([this, handler] { (this->*handler)(); }); });
    return button;
}

void MainWindow::buildControls() {
    auto* client = new QWidget(this);
    client->setObjectName("client");
    client->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(client);

    // Each control and command keeps the object name the form gives it
    // ("Button3", "N2", "Memo1", ...; the window is "Form1", and the views
    // name theirs alike): tests and accessibility tools find controls by
    // these names, and they map the form to the code.
    openRomAction_ = makeAction("N2", "Open ROM", 0, &MainWindow::openRom);
    saveLevelAction_ = makeAction("N3", "Save level", 1, &MainWindow::saveLevel);
    saveAllAction_ = makeAction("SaveAll1", "Save all", -1, &MainWindow::saveAll);
    exitAction_ = makeAction("Exit1", "Exit", 3, &MainWindow::exitProgram);
    restoreRomAction_ = makeAction("RestoreRom1", "Restore ROM", 5, &MainWindow::restoreRom);
    restoreLevelAction_ =
        makeAction("Restorelevel1", "Restore level", 4, &MainWindow::restoreLevel);
    loadPaletteAction_ = makeAction("Loadpalette1", "Load palette", 8, &MainWindow::loadPalette);
    restorePaletteAction_ =
        makeAction("Restorepalette1", "Restore palette", 6, &MainWindow::restorePalette);
    savePaletteAction_ = makeAction("Savepalette1", "Save palette", 9, &MainWindow::savePalette);
    helpAction_ = makeAction("Help1", "Help", 2, &MainWindow::showHelp);
    aboutAction_ = makeAction("N5", "About", 10, &MainWindow::showAbout);
    // The caption matches the "Load level" button that triggers this action.
    loadLevelAction_ = makeAction("LoadLevelAction", ">> Load level ", -1, &MainWindow::loadLevel);
    undoAction_ = makeAction("Undo1", "Undo", -1, &MainWindow::undo);
    redoAction_ = makeAction("Redo1", "Redo", -1, &MainWindow::redo);
    exportPatchAction_ = makeAction("ExportPatch1", "Export patch…", -1, &MainWindow::exportPatch);
    playtestAction_ = makeAction("Playtest1", "Play-test", -1, &MainWindow::playtest);
    levelMapAction_ = makeAction("LevelMap1", "Level map", -1, &MainWindow::showLevelMap);
    preferencesAction_ =
        makeAction("Preferences1", "Preferences\u2026", -1, &MainWindow::showPreferences);
    saveCopyAction_ = makeAction("SaveCopyAs1", "Save a copy as\u2026", -1, &MainWindow::saveCopyAs);
    // The shortcuts desktop users expect; the captions stay as they are.
    openRomAction_->setShortcut(QKeySequence::Open);
    saveLevelAction_->setShortcut(QKeySequence::Save);
    saveAllAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    exitAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    helpAction_->setShortcut(QKeySequence(Qt::Key_F1));
    undoAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    playtestAction_->setShortcut(QKeySequence(Qt::Key_F5));
    levelMapAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    // Ctrl+Comma comes first, then each binding the platform gives for Preferences that is not
    // already in the list, so no key sequence appears twice.
    QList<QKeySequence> preferenceKeys{QKeySequence(Qt::CTRL | Qt::Key_Comma)};
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Preferences)) {
        if (!preferenceKeys.contains(key)) {
            preferenceKeys.append(key);
        }
    }
    preferencesAction_->setShortcuts(preferenceKeys);
    // With this role, Qt may move the command into the application menu on platforms that keep it
    // there.
    preferencesAction_->setMenuRole(QAction::PreferencesRole);
    redoAction_->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});

    // The level view only reports which slot was clicked; the handlers run through run so that
    // their failures are caught and shown.
    levelView_ = new LevelView(session_, client);
    connect(levelView_, &LevelView::slotClicked, this,
            [this](int slot) { run([this, slot] { showSlotTile(slot); }); });
    connect(levelView_, &LevelView::slotDoubleClicked, this,
            [this](int slot) { run([this, slot] { stepSlotTile(slot); }); });
    connect(levelView_, &LevelView::slotMenuAsked, this, [this](int slot, const QPoint& at) {
        run([this, slot, at] { chooseSlotTile(slot, at); });
    });

    openRomButton_ = makeButton("Button3", "Open ROM", {8, 289, 64, 22}, openRomAction_);
    restoreRomButton_ = makeButton("Button4", "Restore ROM", {72, 289, 72, 22}, restoreRomAction_);
    restoreLevelButton_ =
        makeButton("Button9", "Restore level", {144, 289, 72, 22}, restoreLevelAction_);
    saveLevelButton_ = makeButton("Button2", "Save level", {213, 289, 64, 22}, saveLevelAction_);
    levelDownButton_ = makeButton("Left", "- level", {8, 314, 46, 22}, &MainWindow::stepLevelDown);
    levelUpButton_ = makeButton("Right", "+ level", {98, 314, 46, 22}, &MainWindow::stepLevelUp);
    loadLevelButton_ =
        makeButton("Button1", ">> Load level ", {144, 314, 133, 22}, loadLevelAction_);
    livesDownButton_ =
        makeButton("Button5", "- Life ", {8, 339, 46, 22}, &MainWindow::stepLivesDown);
    livesBox_ = makeValueBox("life", client, {56, 339, 40, 21}, "2", Qt::white, 12);
    livesUpButton_ = makeButton("Button6", "+ Life ", {98, 339, 46, 22}, &MainWindow::stepLivesUp);
    rollsDownButton_ =
        makeButton("Button7", "- Roll ", {144, 339, 45, 22}, &MainWindow::stepRollsDown);
    rollsBox_ = makeValueBox("roll", client, {191, 339, 40, 21}, "3", Qt::white, 12);
    rollsUpButton_ = makeButton("Button8", "+ Roll ", {232, 339, 45, 22}, &MainWindow::stepRollsUp);
    // Held, the buttons repeat; the wheel over a box clicks its buttons.
    new ValueStepper(levelDownButton_, levelUpButton_, levelView_->levelBox());
    new ValueStepper(livesDownButton_, livesUpButton_, livesBox_);
    new ValueStepper(rollsDownButton_, rollsUpButton_, rollsBox_);

    logGroup_ = new QGroupBox("Information: ", client);
    logGroup_->setObjectName("GroupBox2");
    logGroup_->setAccessibleName("Information");
    logGroup_->setGeometry(7, 364, 271, 132);
    // The starting text is replaced by the prompt when showStartState clears the log.
    logView_ = new QPlainTextEdit("Memo1", logGroup_);
    logView_->setObjectName("Memo1");
    logView_->setAccessibleName("Memo1");
    logView_->setGeometry(7, 17, 257, 106);
    logView_->setReadOnly(true);
    logView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    logView_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    logView_->setFont(editorFont(15, true));
    // White text on black; only this view's palette changes, not the window's.
    QPalette logPalette = logView_->palette();
    logPalette.setColor(QPalette::Base, Qt::black);
    logPalette.setColor(QPalette::Text, Qt::white);
    logView_->setPalette(logPalette);

    // Swatch clicks and menu requests go through run like the slot signals above.
    paletteView_ = new PaletteView(session_, client);
    connect(paletteView_, &PaletteView::swatchClicked, this,
            [this](int swatch) { run([this, swatch] { stepSwatchColour(swatch); }); });
    connect(paletteView_, &PaletteView::swatchMenuAsked, this,
            [this](int swatch, const QPoint& at) {
                run([this, swatch, at] { chooseSwatchColour(swatch, at); });
            });

    loadPaletteButton_ =
        makeButton("Loadpalette", "Load palette", {352, 429, 107, 22}, loadPaletteAction_);
    restorePaletteButton_ =
        makeButton("Restorepalette", "Restore palette", {352, 451, 107, 22}, restorePaletteAction_);
    savePaletteButton_ =
        makeButton("Savepalette", "Save palette", {352, 473, 107, 22}, savePaletteAction_);

    // The controls in the form's order, the order accessibility tools list
    // them in: each view made its own together.
    QList<QWidget*> formOrder = {levelView_->mainScreen(),
                                 openRomButton_,
                                 restoreRomButton_,
                                 restoreLevelButton_,
                                 saveLevelButton_,
                                 levelDownButton_,
                                 levelView_->levelBox(),
                                 levelUpButton_,
                                 loadLevelButton_,
                                 livesDownButton_,
                                 livesBox_,
                                 livesUpButton_,
                                 rollsDownButton_,
                                 rollsBox_,
                                 rollsUpButton_,
                                 logGroup_};
    // Slots in order 1 to 8, then the 64 palette swatches, follow the fixed controls.
    for (int k = 1; k <= 8; ++k) {
        formOrder.append(levelView_->slot(k));
    }
    for (int n = 1; n <= 64; ++n) {
        formOrder.append(paletteView_->swatch(n));
    }
    formOrder.append({loadPaletteButton_, restorePaletteButton_, savePaletteButton_});
    // Each raise puts a control above its siblings, so raising in list order leaves the widget
    // stacking in the form's order, with the last one on top.
    for (QWidget* control : formOrder) {
        control->raise();
    }

    // Below the form, shown only when another program changed the image:
    // the window grows for it, and the form's controls stay where they are.
    diskNotice_ = new QFrame(this);
    // Its parent is the window rather than the fixed-size client, so showing it does not disturb
    // the form's controls.
    diskNotice_->setObjectName("diskNotice");
    diskNotice_->setFrameShape(QFrame::StyledPanel);
    diskNotice_->setAutoFillBackground(true);
    auto* noticeRow = new QHBoxLayout(diskNotice_);
    noticeRow->setContentsMargins(6, 2, 6, 2);
    diskNoticeText_ = new QLabel(diskNotice_);
    diskNoticeText_->setObjectName("diskNoticeText");
    diskNoticeText_->setWordWrap(true);
    noticeRow->addWidget(diskNoticeText_, 1);
    reloadButton_ = new QPushButton(QStringLiteral("Reload"), diskNotice_);
    reloadButton_->setObjectName("diskReload");
    reloadButton_->setAccessibleName(QStringLiteral("Reload"));
    reloadButton_->setAutoDefault(false);
    noticeRow->addWidget(reloadButton_);
    auto* ignoreButton = new QPushButton(QStringLiteral("Ignore"), diskNotice_);
    ignoreButton->setObjectName("diskIgnore");
    ignoreButton->setAccessibleName(QStringLiteral("Ignore"));
    ignoreButton->setAutoDefault(false);
    noticeRow->addWidget(ignoreButton);
    diskNotice_->hide();
    // Reload goes through run so the window redraws and watches the image afterwards; Ignore calls
    // its handler directly, without that refresh.
    connect(reloadButton_, &QPushButton::clicked, this, [this] { run([this] { reloadImage(); }); });
    connect(ignoreButton, &QPushButton::clicked, this, [this] { ignoreDiskChange(); });

    // The watcher reports changes to the watched image; run calls watchImage after every command,
    // so a newly opened image is watched too.
    imageWatcher_ = new QFileSystemWatcher(this);
    connect(imageWatcher_, &QFileSystemWatcher::fileChanged, this, [this] {
        // While the window is hidden the change is not checked here; changeEvent checks the disk
        // again when the window becomes active.
        if (isVisible()) {
            checkDisk();
        }
    });
}

void MainWindow::buildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu1");
    QMenu* file = bar->addMenu("File");
    file->setObjectName("N1");
    file->addAction(openRomAction_);
    // The recent-files submenu sits right after Open ROM and is filled at once from
    // fillRecentMenu.
    recentMenu_ = file->addMenu(QStringLiteral("Open Recent"));
    recentMenu_->setObjectName("OpenRecent1");
    // The submenu and its menu action share one object name, so either can be found by it.
    recentMenu_->menuAction()->setObjectName("OpenRecent1");
    fillRecentMenu();
    file->addAction(saveLevelAction_);
    file->addAction(saveAllAction_);
    file->addAction(saveCopyAction_);
    file->addAction(exportPatchAction_);
    file->addAction(playtestAction_);
    file->addSeparator()->setObjectName("N6");
    file->addAction(exitAction_);
    QMenu* edit = bar->addMenu("Edit");
    edit->setObjectName("Edit1");
    edit->addAction(restoreRomAction_);
    edit->addAction(restoreLevelAction_);
    edit->addSeparator()->setObjectName("N7");
    edit->addAction(undoAction_);
    edit->addAction(redoAction_);
    edit->addSeparator()->setObjectName("N8");
    edit->addAction(preferencesAction_);
    QMenu* palette = bar->addMenu("Palette");
    palette->setObjectName("Palette1");
    palette->addAction(loadPaletteAction_);
    palette->addAction(restorePaletteAction_);
    palette->addAction(savePaletteAction_);
    QMenu* view = bar->addMenu("View");
    view->setObjectName("View1");
    view->addAction(levelMapAction_);
    QMenu* help = bar->addMenu("Help");
    help->setObjectName("N4");
    help->addAction(helpAction_);
    help->addAction(aboutAction_);
}

void MainWindow::setTabOrder() {
    const QList<QWidget*> order = {levelView_->warningLine(),
                                   levelDownButton_,
                                   levelUpButton_,
                                   levelView_->levelBox(),
                                   loadLevelButton_,
                                   saveLevelButton_,
                                   openRomButton_,
                                   restoreRomButton_,
                                   logView_,
                                   livesDownButton_,
                                   livesUpButton_,
                                   rollsDownButton_,
                                   rollsUpButton_,
                                   livesBox_,
                                   rollsBox_,
                                   restoreLevelButton_,
                                   restorePaletteButton_,
                                   loadPaletteButton_,
                                   savePaletteButton_};
    // Links each control to the next: the 19 controls give 18 links, from the warning line through
    // to Save palette; the slots and swatches are left out of this chain.
    for (int i = 0; i + 1 < order.size(); ++i) {
        QWidget::setTabOrder(order[i], order[i + 1]);
    }
}

void MainWindow::run(const std::function<void()>& handler) {
    // Errors end the command where they happen and never reach Qt's loop.
    std::optional<QString> error;
    try {
        handler();
    } catch (const std::exception& e) {
        // Only std::exception is caught; the text comes from ErrorText, and the command ends at
        // the throw.
        error = QString::fromStdString(ErrorText(e));
    }
    // What the command did up to a failure is on screen before its error.
    refresh();
    // Watching after each command covers an image the command just opened or saved.
    watchImage();
    if (error) {
        // The error is shown last, after the controls already reflect what the command managed to
        // do.
        platform_.errorDisplay->showError(*error);
    }
}

void MainWindow::refresh() {
    levelView_->refresh();
    livesBox_->setText(QString::number(session_.Lives()));
    rollsBox_->setText(QString::number(session_.Rolls()));
    const EditSession::Commands on = session_.Enabled();
    loadLevelAction_->setEnabled(on.loadLevel);
    saveLevelAction_->setEnabled(on.saveLevel);
    restoreRomAction_->setEnabled(on.restoreRom);
    restoreLevelAction_->setEnabled(on.restoreLevel);
    loadPaletteAction_->setEnabled(on.loadPalette);
    savePaletteAction_->setEnabled(on.savePalette);
    restorePaletteAction_->setEnabled(on.restorePalette);
    saveAllAction_->setEnabled(on.saveAll);
    undoAction_->setEnabled(on.undo);
    redoAction_->setEnabled(on.redo);
    // Export, Save a copy, Play-test and Level map share one flag from the session, so they are
    // enabled and disabled together.
    exportPatchAction_->setEnabled(on.romCommands);
    saveCopyAction_->setEnabled(on.romCommands);
    playtestAction_->setEnabled(on.romCommands);
    levelMapAction_->setEnabled(on.romCommands);
    // The undo and redo captions come from the session, so the menu can name the step they would
    // take.
    undoAction_->setText(QString::fromStdString(session_.UndoText()));
    redoAction_->setText(QString::fromStdString(session_.RedoText()));
    // The level map is redrawn after the main window's own controls.
    redrawLevelMap();
}

// These forward straight to the views; unlike the commands they do not catch failures and do not
// refresh.
void MainWindow::ShowLogo() {
    levelView_->showLogo();
}

void MainWindow::ShowTile(std::uint8_t code) {
    levelView_->showTile(code);
}

void MainWindow::ShowThumbnails() {
    levelView_->showThumbnails();
}

void MainWindow::ShowThumbnail(int slot) {
    levelView_->showThumbnail(slot);
}

void MainWindow::ShowSwatch(int swatch) {
    paletteView_->showSwatch(swatch);
}

void MainWindow::ShowLog(const std::string& line) {
    logView_->appendPlainText(QString::fromStdString(line));
}

void MainWindow::showStartState() {
    // A missing picture is reported, but the window still comes up in its
    // no-ROM state: commands that need a ROM must never be offered.
    QString firstFailure;
    // Only a PictureError is caught and remembered; any other exception escapes the constructor.
    auto attempt = [&firstFailure](const std::function<void()>& step) {
        try {
            step();
        } catch (const PictureError& e) {
            if (firstFailure.isEmpty()) {
                firstFailure = QString::fromStdString(e.what());
            }
        }
    };
    attempt([this] { levelView_->showLogo(); });
    // From the top slot down, the same order showThumbnails uses, and a failure in one slot does
    // not stop the slots below it.
    for (int k = 8; k >= 1; --k) {
        attempt([this, k] { levelView_->showThumbnail(k); });
    }
    // refresh runs whatever failed, so the enabled states come from the session and commands that
    // need a ROM stay off.
    refresh();
    // The log holds only the prompt afterwards, with the placeholder text gone.
    logView_->clear();
    logView_->setPlainText(kPrompt);
    // One message at most: if both the logo and slot 3 fail, only the logo's error is shown.
    if (!firstFailure.isEmpty()) {
        platform_.errorDisplay->showError(firstFailure);
    }
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Only gaining or losing activation matters; every other change has already been passed to the
    // base class.
    if (event->type() != QEvent::ActivationChange) {
        return;
    }
    if (isActiveWindow()) {
        // Coming back from any window, another program's may have written the image.
        checkDisk();
        // The window becomes the program's active window: when first shown,
        // and when one of its own dialogs or message boxes hands back to it.
        // Coming back from another program is not such a moment.
        if (!activatedOnce_ || ownWindowWasActive_) {
            // activatedOnce_ makes the first activation count once; after that only a return from
            // one of the program's own windows counts.
            activatedOnce_ = true;
            activated();
        }
        // Cleared on each activation so the next return is judged afresh.
        ownWindowWasActive_ = false;
    } else {
        // Trace: a message box opens, the window loses activation while the box is the active
        // window, so this is true and closing the box calls activated; switching to another
        // program leaves no active window here, so it is false and the return does not call it.
        ownWindowWasActive_ = QApplication::activeWindow() != nullptr;
    }
}

void MainWindow::activated() {
    // Focus moves to Open ROM only if it can be used and is shown; otherwise focus stays where it
    // was.
    if (openRomButton_->isEnabled() && openRomButton_->isVisible()) {
        openRomButton_->setFocus(Qt::ActiveWindowFocusReason);
    }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!DraggedRom(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QString path = DraggedRom(event->mimeData());
    if (path.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    // Opening another image replaces every level's values.
    bool go = false;
    // If saving fails inside maybeSaveAll, run shows the error and go stays false, so the dropped
    // file is not opened.
    run([this, &go] { go = maybeSaveAll(); });
    if (go) {
        openRomFile(path);
    }
}

void MainWindow::exitProgram() {
    // Closing goes through closeEvent, so Exit asks about unsaved edits the same way as the title
    // bar's close button.
    close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing with edits that are not in the file would lose them unasked.
    bool quit = false;
    // Here the second answer reads "Quit without saving"; a failed save or Cancel leaves quit
    // false, and the window stays open.
    run([this, &quit] { quit = maybeSaveAll(QStringLiteral("Quit without saving")); });
    if (!quit) {
        event->ignore();
        return;
    }
    // The level map's place is kept only once the close will really happen.
    keepLevelMapPlace();
    QMainWindow::closeEvent(event);
}

bool MainWindow::maybeSaveAll(const QString& goOn, const QString& asked) {
    const std::string unsaved = session_.UnsavedMessage();
    // An empty message means nothing is unsaved, so the action goes on without asking.
    if (unsaved.empty()) {
        return true;
    }
    // The question appends asked to the session's message; answer 0 is Save all, 1 is goOn, 2 is
    // Cancel.
    const int answer =
        platform_.questions->ask(this, QString::fromStdString(unsaved) + asked,
                                 {QStringLiteral("Save all"), goOn, QStringLiteral("Cancel")});
    if (answer == 0) {
        saveAll(); // a failure raises its error, and the action does not go on
        return true;
    }
    // Only the goOn answer proceeds without saving; Cancel, or any other answer the question
    // gives, stops the action.
    return answer == 1;
}

void MainWindow::closeFiles() {
    if (filesClosed_) {
        return;
    }
    // Set before the work, so a second call, from the destructor after an earlier close, returns
    // at once.
    filesClosed_ = true;
    keepLevelMapPlace();
    session_.Shutdown(); // also removes the play copies
}

} // namespace skyreef
