/*
 * Builds the Preferences dialog from the current preferences and gives back the user's choices.
 * The list's row 0 stands for the desktop's program and rows 1 onward for the entries of known_,
 * in order. Choosing a row writes that emulator's command into the field. Typing in the field, or
 * choosing a file with Browse…, selects the row whose command matches, with the list's signals
 * blocked so the selection does not rewrite the field. DialogPreferencesAsker shows the dialog
 * modally and copies the result back only when the user presses OK.
 */
#include "preferencesdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace skyreef {

namespace {

// Both the list's first entry and the field's placeholder use this text, so an empty field reads
// as that choice.
const QString kDesktopEntry = QStringLiteral("the desktop's program for .nes files");

/// A command's program quoted when it holds a space, so emulatorLaunch
/// reads it as one.
QString Quoted(const QString& program) {
    // For example, C:\Program Files\emu.exe comes back wrapped in double quotes, while
    // /usr/bin/fceux is returned unchanged.
    return program.contains(QLatin1Char(' ')) || program.contains(QLatin1Char('\t'))
               ? QLatin1Char('"') + program + QLatin1Char('"')
               : program;
}

} // namespace

PreferencesDialog::PreferencesDialog(const Preferences& current, QWidget* parent)
    : QDialog(parent), known_(current.known) {
    setWindowTitle(QStringLiteral("Preferences"));
    setAccessibleName(windowTitle());
    auto* layout = new QVBoxLayout(this);

    layout->addWidget(new QLabel(QStringLiteral("Emulator:"), this));
    emulators = new QListWidget(this);
    emulators->setObjectName(QStringLiteral("emulators"));
    emulators->setAccessibleName(QStringLiteral("Emulators"));
    emulators->addItem(kDesktopEntry);
    for (const KnownEmulator& emulator : known_) {
        emulators->addItem(emulator.name);
    }
    layout->addWidget(emulators);

    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Emulator command:"), this);
    command = new QLineEdit(current.emulatorCommand, this);
    command->setObjectName(QStringLiteral("emulatorCommand"));
    command->setAccessibleName(QStringLiteral("Emulator command"));
    command->setPlaceholderText(kDesktopEntry);
    command->setToolTip(QStringLiteral("%f stands for the ROM image; without it the image "
                                       "is the last argument"));
    label->setBuddy(command);
    browse = new QPushButton(QStringLiteral("Browse\u2026"), this);
    browse->setObjectName(QStringLiteral("browseEmulator"));
    browse->setAccessibleName(QStringLiteral("Emulator command: browse"));
    browse->setAutoDefault(false);
    row->addWidget(label);
    row->addWidget(command, 1);
    row->addWidget(browse);
    layout->addLayout(row);

    closeBefore =
        new QCheckBox(QStringLiteral("Close the emulator this editor started before playing again"), this);
    closeBefore->setObjectName(QStringLiteral("closeEmulator"));
    closeBefore->setChecked(current.closeEmulatorBeforePlaying);
    layout->addWidget(closeBefore);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    okButton = buttons->button(QDialogButtonBox::Ok);
    cancelButton = buttons->button(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // currentRowChanged also fires when the row is set from code, which is why commandEdited
    // blocks the list's signals.
    connect(emulators, &QListWidget::currentRowChanged, this, &PreferencesDialog::chosenFromList);
    // textEdited fires only for the user's typing and not for setText, so the text chosenFromList
    // writes does not loop back here.
    connect(command, &QLineEdit::textEdited, this, &PreferencesDialog::commandEdited);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString program = QFileDialog::getOpenFileName(this, QStringLiteral("Emulator"));
        if (!program.isEmpty()) {
            // A chosen /opt/my emu/run becomes "/opt/my emu/run" %f, with the quotes around the
            // path. setText does not emit textEdited, so the list is matched by the call that
            // follows.
            command->setText(Quoted(QDir::toNativeSeparators(program)) + QStringLiteral(" %f"));
            commandEdited();
        }
    });
    // Selects the row that matches the starting command, or none when the command is a custom one.
    commandEdited();
}

void PreferencesDialog::chosenFromList() {
    const int row = emulators->currentRow();
    if (row == 0) {
        command->clear();
    } else if (row > 0 && row <= static_cast<int>(known_.size())) {
        command->setText(known_[static_cast<std::size_t>(row - 1)].command);
    }
}

void PreferencesDialog::commandEdited() {
    const QString text = command->text().trimmed();
    // -1 stays when nothing matches, so a custom command clears the list's selection.
    int row = -1;
    if (text.isEmpty()) {
        row = 0;
    }
    // The trimmed text is compared exactly with each known command; when two entries share a
    // command, the first one wins.
    for (std::size_t k = 0; row < 0 && k < known_.size(); ++k) {
        if (known_[k].command == text) {
            row = static_cast<int>(k) + 1;
        }
    }
    // Without the blocker, setCurrentRow would call chosenFromList and replace the user's text
    // with the known command.
    const QSignalBlocker quiet(emulators);
    emulators->setCurrentRow(row);
}

Preferences PreferencesDialog::preferences() const {
    Preferences chosen;
    // Because the text is trimmed, a field holding only spaces becomes empty, which means the
    // desktop's program.
    chosen.emulatorCommand = command->text().trimmed();
    chosen.closeEmulatorBeforePlaying = closeBefore->isChecked();
    chosen.known = known_;
    return chosen;
}

bool DialogPreferencesAsker::ask(QWidget* parent, Preferences& preferences) {
    PreferencesDialog dialog(preferences, parent);
    // Cancel, Escape or closing the window leaves the caller's preferences untouched.
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    preferences = dialog.preferences();
    return true;
}

} // namespace skyreef
