/*
 * Builds the modal dialog that asks for a patch's base file, its format and its output file,
 * prefilled from a PatchRequest. The constructor pairs each path box with a Browse… button through
 * PathRow and gives it width and a tooltip through ShowWholePath. It also keeps the base note's
 * visibility in step with the base box and renames the patch file when the format changes.
 * request() reads the boxes back and carries folder, baseNote and noteBase through unchanged.
 * DialogPatchExportAsker runs the dialog and writes the result into the caller's request only when
 * Export was pressed.
 */
#include "exportdialog.h"

#include "editsession.h"
#include "platform.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace skyreef {

namespace {

/// A path box with its Browse… button; the button asks with dialog().
QWidget* PathRow(QLineEdit* box, QWidget* parent, const std::function<QString()>& dialog) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box, 1);
    auto* browse = new QPushButton(QStringLiteral("Browse\u2026"), row);
    // The box's accessible name must be set before this call, because it is copied here once and
    // not followed.
    browse->setAccessibleName(box->accessibleName() + QStringLiteral(": browse"));
    // Without this, Enter in a path box could press Browse… instead of the dialog's default Export
    // button.
    browse->setAutoDefault(false);
    QObject::connect(browse, &QPushButton::clicked, row, [box, dialog] {
        const QString chosen = dialog();
        // A cancelled file dialog returns an empty string, which leaves the box's text as it was.
        if (!chosen.isEmpty()) {
            box->setText(chosen);
        }
    });
    layout->addWidget(browse);
    return row;
}

/// A path box wide enough for a whole path, which its tooltip shows too
/// when it is longer still.
void ShowWholePath(QLineEdit* box) {
    // The cursor stays at the end, so a path cut short still shows its file.
    box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 56);
    // The tooltip shows the path with native separators. It is set once for the prefilled text,
    // since textChanged does not fire for it, and again on every edit.
    const auto tip = [box](const QString& text) {
        box->setToolTip(QDir::toNativeSeparators(text));
    };
    tip(box->text());
    QObject::connect(box, &QLineEdit::textChanged, box, tip);
}

} // namespace

PatchExportDialog::PatchExportDialog(const PatchRequest& prefill, QWidget* parent)
    : QDialog(parent), folder_(prefill.folder), baseNote_(prefill.baseNote),
      noteBase_(prefill.noteBase.isEmpty() ? prefill.base : prefill.noteBase) {
    setWindowTitle(QStringLiteral("Export patch"));
    setAccessibleName(windowTitle());
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    baseFile = new QLineEdit(prefill.base, this);
    baseFile->setAccessibleName(QStringLiteral("Base file"));
    form->addRow(QStringLiteral("Base file:"), PathRow(baseFile, this, [this] {
                     return QFileDialog::getOpenFileName(this, QStringLiteral("Base file"),
                                                         browseStart(baseFile));
                 }));
    auto* note = new QLabel(prefill.baseNote, this);
    note->setObjectName(QStringLiteral("baseNote"));
    note->setWordWrap(true);
    form->addRow(QString(), note);
    // The base is captured once as a std::string, so every later edit is compared against the
    // prefilled base, not the previous text.
    const auto noteApplies = [note, base = noteBase_.toStdString()](const QString& text) {
        note->setVisible(EditSession::BaseNoteApplies(base, text.toStdString()));
    };
    // Back from a refused replace, the base may be one the user typed.
    noteApplies(baseFile->text());
    connect(baseFile, &QLineEdit::textChanged, note, noteApplies);
    ShowWholePath(baseFile);

    auto* format = new QGroupBox(QStringLiteral("Format"), this);
    format->setAccessibleName(QStringLiteral("Format"));
    auto* formatLayout = new QHBoxLayout(format);
    bps = new QRadioButton(QStringLiteral("BPS"), format);
    ips = new QRadioButton(QStringLiteral("IPS"), format);
    bps->setAccessibleName(QStringLiteral("BPS"));
    ips->setAccessibleName(QStringLiteral("IPS"));
    formatLayout->addWidget(bps);
    formatLayout->addWidget(ips);
    (prefill.format == PatchRequest::Format::Bps ? bps : ips)->setChecked(true);
    form->addRow(format);

    patchFile = new QLineEdit(prefill.patch, this);
    patchFile->setAccessibleName(QStringLiteral("Patch file"));
    form->addRow(QStringLiteral("Patch file:"), PathRow(patchFile, this, [this] {
                     // The filter follows the format checked at the moment Browse… is clicked.
                     // DontConfirmOverwrite keeps the file dialog itself from asking about an
                     // existing file.
                     return QFileDialog::getSaveFileName(
                         this, QStringLiteral("Patch file"), browseStart(patchFile),
                         bps->isChecked() ? QStringLiteral("BPS patch (*.bps)")
                                          : QStringLiteral("IPS patch (*.ips)"),
                         nullptr, QFileDialog::DontConfirmOverwrite);
                 }));
    ShowWholePath(patchFile);
    // This is connected after the prefilled button is checked, so opening the dialog never renames
    // the patch. Because the two buttons are exclusive, bps toggles on every switch, and one
    // connection covers both directions.
    connect(bps, &QRadioButton::toggled, this, &PatchExportDialog::formatChanged);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    exportButton = new QPushButton(QStringLiteral("Export"), this);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    exportButton->setAccessibleName(QStringLiteral("Export"));
    cancelButton->setAccessibleName(QStringLiteral("Cancel"));
    exportButton->setDefault(true);
    buttons->addWidget(exportButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);
    connect(exportButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void PatchExportDialog::formatChanged() {
    const std::string text = patchFile->text().toStdString();
    const std::string name = EditSession::PatchNameForFormat(
        text, bps->isChecked() ? PatchFormat::Bps : PatchFormat::Ips);
    // The text is set only when the name changes, so a name already in the right form fires no
    // textChanged.
    if (name != text) {
        patchFile->setText(QString::fromStdString(name));
    }
}

QString PatchExportDialog::browseStart(const QLineEdit* box) const {
    const QString text = box->text();
    // Only relative names are resolved against folder_: with folder_ /home/u/roms, game.bps
    // becomes /home/u/roms/game.bps. Empty or absolute text is passed through as it is.
    if (text.isEmpty() || folder_.isEmpty() || !QFileInfo(text).isRelative()) {
        return text;
    }
    return QDir(folder_).absoluteFilePath(text);
}

PatchRequest PatchExportDialog::request() const {
    PatchRequest request;
    request.base = baseFile->text();
    request.format = bps->isChecked() ? PatchRequest::Format::Bps : PatchRequest::Format::Ips;
    request.patch = patchFile->text();
    request.folder = folder_;
    request.baseNote = baseNote_;
    request.noteBase = noteBase_;
    return request;
}

bool DialogPatchExportAsker::ask(QWidget* parent, PatchRequest& request) {
    // The dialog lives on the stack for one modal run, and request stays untouched when it is
    // cancelled or closed.
    PatchExportDialog dialog(request, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    request = dialog.request();
    return true;
}

} // namespace skyreef
