#pragma once

#include "emulator.h"

#include <QDialog>
#include <QString>

#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace skyreef {

/// What Edit > Preferences… shows and changes.
struct Preferences {
    QString emulatorCommand; // empty: the desktop's program for .nes files
    bool closeEmulatorBeforePlaying = true;
    /// The emulators offered in the list, after the desktop's program.
    std::vector<KnownEmulator> known;
};

/// Asks for the preferences; replaceable in tests.
class PreferencesAsker {
public:
    virtual ~PreferencesAsker() = default;
    /// preferences come filled with the current ones; true when the user
    /// pressed OK.
    virtual bool ask(QWidget* parent, Preferences& preferences) = 0;
};

/// The "Preferences" dialog: the emulator command with its Browse… button,
/// the emulators to choose from, and whether to close the last one first.
class PreferencesDialog : public QDialog {
    Q_OBJECT
public:
    PreferencesDialog(const Preferences& current, QWidget* parent = nullptr);
    Preferences preferences() const;

    QLineEdit* command = nullptr;
    QPushButton* browse = nullptr;
    /// The desktop's program first, then the known emulators.
    QListWidget* emulators = nullptr;
    QCheckBox* closeBefore = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

private:
    void chosenFromList();
    /// The list follows the field: its entry when the command is one.
    void commandEdited();

    std::vector<KnownEmulator> known_;
};

class DialogPreferencesAsker : public PreferencesAsker {
public:
    bool ask(QWidget* parent, Preferences& preferences) override;
};

} // namespace skyreef
