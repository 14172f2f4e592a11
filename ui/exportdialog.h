#pragma once

#include "editsession.h"

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace skyreef {

/// What the user asked the export for.
struct PatchRequest {
    using Format = PatchFormat;
    QString base; // the unmodified image the patch starts from
    /// Which file the prefilled base is, said under it.
    QString baseNote;
    /// The base the note speaks of (the prefilled one); empty: base.
    QString noteBase;
    Format format = Format::Bps;
    QString patch; // where the patch goes
    /// Where Browse… looks for a name without a folder: the folder the
    /// open dialog would start in.
    QString folder;
};

/// Asks where a patch comes from and goes to; replaceable in tests.
class PatchExportAsker {
public:
    virtual ~PatchExportAsker() = default;
    /// request comes prefilled; true when the user pressed Export.
    virtual bool ask(QWidget* parent, PatchRequest& request) = 0;
};

/// The "Export patch" dialog: the base file, the format and the patch file,
/// each file with a Browse… button.
class PatchExportDialog : public QDialog {
    Q_OBJECT
public:
    PatchExportDialog(const PatchRequest& prefill, QWidget* parent = nullptr);
    PatchRequest request() const;

    QLineEdit* baseFile = nullptr;
    QRadioButton* bps = nullptr;
    QRadioButton* ips = nullptr;
    QLineEdit* patchFile = nullptr;
    QPushButton* exportButton = nullptr;
    QPushButton* cancelButton = nullptr;

private:
    void formatChanged();
    /// A box's text as the Browse… dialog takes it.
    QString browseStart(const QLineEdit* box) const;

    QString folder_;
    QString baseNote_;
    QString noteBase_;
};

class DialogPatchExportAsker : public PatchExportAsker {
public:
    bool ask(QWidget* parent, PatchRequest& request) override;
};

} // namespace skyreef
