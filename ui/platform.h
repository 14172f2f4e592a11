#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <string>

class QColor;
class QLineEdit;
class QRect;
class QWidget;

namespace skyreef {

/// The title every message box of the program carries.
inline const QString kAppTitle = QStringLiteral("Skyreef Level Editor");

/// A picture file that could not be loaded: "Cannot open file <relative path>".
class PictureError : public std::runtime_error {
public:
    explicit PictureError(const QString& relativePath);
};

/// Shows the error a command ended with.
class ErrorDisplay {
public:
    virtual ~ErrorDisplay() = default;
    virtual void showError(const QString& message) = 0;
};

/// The default display: a message box with an error icon, titled with the
/// program's title, the message followed by a period.
class MessageBoxErrorDisplay : public ErrorDisplay {
public:
    explicit MessageBoxErrorDisplay(QWidget* parent = nullptr) : parent_(parent) {}
    void showError(const QString& message) override;

private:
    QWidget* parent_;
};

/// Asks the user a question in a box titled with the program's title.
class QuestionDisplay {
public:
    virtual ~QuestionDisplay() = default;
    /// The index of the button chosen; -1 when the box was closed otherwise.
    virtual int ask(QWidget* parent, const QString& text, const QStringList& buttons) = 0;
};

/// The default: a message box with a question icon; the last button is the
/// one Escape and the close box give.
class MessageBoxQuestionDisplay : public QuestionDisplay {
public:
    int ask(QWidget* parent, const QString& text, const QStringList& buttons) override;
};

/// Keeps the toolkit's own dialogs from writing their settings (recent
/// folders, sizes) into the user's configuration: they go to a folder of
/// this run's own, removed when the program ends.
void keepToolkitSettingsForThisRunOnly();

/// The dialog that picks the ROM image. It starts in the folder it is given
/// and keeps the chosen file name across calls.
class OpenFileDialog {
public:
    virtual ~OpenFileDialog() = default;
    /// filter is "Description (*.ext)"; true when the user confirmed a file.
    virtual bool execute(QWidget* parent, const QString& title, const QString& filter,
                         const QString& startFolder) = 0;
    const QString& fileName() const { return fileName_; }
    /// A file opened another way (an argument, a drop) is the one offered
    /// next time, as if it had been chosen here.
    void preselect(const QString& fileName) { fileName_ = fileName; }

protected:
    /// Records a confirmed choice.
    void accept(const QString& fileName) { fileName_ = fileName; }

private:
    QString fileName_;
};

class QtOpenFileDialog : public OpenFileDialog {
public:
    bool execute(QWidget* parent, const QString& title, const QString& filter,
                 const QString& startFolder) override;
};

/// The dialog that names a file to write. It asks nothing about a file
/// already there: the window does.
class SaveFileDialog {
public:
    virtual ~SaveFileDialog() = default;
    /// The chosen path; empty when the user cancelled.
    virtual QString execute(QWidget* parent, const QString& title, const QString& filter,
                            const QString& startFolder) = 0;
};

class QtSaveFileDialog : public SaveFileDialog {
public:
    QString execute(QWidget* parent, const QString& title, const QString& filter,
                    const QString& startFolder) override;
};

/// The kind of file a ROM image is, and this program's desktop entry, which
/// declares that it opens that kind.
inline const QString kRomMimeType = QStringLiteral("application/x-nes-rom");
inline const QString kOwnDesktopEntry = QStringLiteral("skyreef-level-editor.desktop");

/// Starts the desktop's programs for the window, without waiting for them:
/// the text viewer that shows the guide, the emulator a play-test starts,
/// and the program the desktop opens a file with.
class DesktopLauncher {
public:
    virtual ~DesktopLauncher() = default;
    /// False when the program could not be started.
    virtual bool launch(const QString& program, const QStringList& arguments) = 0;
    /// Starts a program the window may end later (the emulator of the last
    /// play-test): a handle for isRunning() and end(), or 0 when it could
    /// not be started.
    virtual qint64 start(const QString& program, const QStringList& arguments) = 0;
    virtual bool isRunning(qint64 handle) = 0;
    /// Ends a program start() started, if it still runs.
    virtual void end(qint64 handle) = 0;
    /// Opens a file with the desktop's program for its kind: systemOpener()
    /// given the path. False when that could not be started.
    virtual bool openWithDesktop(const QString& path);
    /// The desktop entry ("name.desktop") of the desktop's default program
    /// for files of mimeType; empty when none is set or the system cannot
    /// tell.
    virtual QString desktopHandler(const QString& mimeType);
};

class ProcessDesktopLauncher : public DesktopLauncher {
public:
    bool launch(const QString& program, const QStringList& arguments) override;
    /// A detached process, so quitting the editor leaves it running; the
    /// handle is its process id.
    qint64 start(const QString& program, const QStringList& arguments) override;
    bool isRunning(qint64 handle) override;
    void end(qint64 handle) override;
#ifdef Q_OS_WIN
    /// Windows finds the program through the shell's file associations.
    bool openWithDesktop(const QString& path) override;
    /// The program registered for .nes files; kOwnDesktopEntry when it is
    /// this editor.
    QString desktopHandler(const QString& mimeType) override;
#else
    /// Asks xdg-mime, as xdg-open does.
    QString desktopHandler(const QString& mimeType) override;
#endif
};

/// Why Play-test cannot use the desktop's program for ROM images: none is
/// set, or it is this editor. Empty when the desktop would start another
/// program.
QString playTestHandlerProblem(DesktopLauncher& launcher);

/// Why program cannot be started: "not found" or "not executable"; empty
/// when it can. A name without a folder is looked for on the search path.
QString programProblem(const QString& program);

/// The program that shows plain text on this system.
QString systemTextViewer();
/// The program that opens a file with the desktop's default program for it.
QString systemOpener();

/// Shows the hourglass over the whole application while a command works; the
/// normal cursor comes back when the command ends, also by an error.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

/// The window's font at a pixel height: the classic dialog face where the
/// system has it, else the closest sans-serif of the same height.
QFont editorFont(int pixelHeight, bool bold);

/// A read-only box of the window: bold text of pixelHeight in textColor on
/// black, its accessible name its object name.
QLineEdit* makeValueBox(const char* name, QWidget* parent, const QRect& place, const QString& text,
                        const QColor& textColor, int pixelHeight);

/// The file name without its folder.
QString fileNameOnly(const QString& path);

} // namespace skyreef
