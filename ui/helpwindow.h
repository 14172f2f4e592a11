#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace skyreef {

/// The guide in a window of the editor's own: read-only, with a find field.
/// One window serves every Help; showing it again raises it.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    /// Reads the guide at path, or says where it was looked for when it is
    /// not there. A guide already shown is kept, with its place and search.
    void showGuide(const QString& path);
    /// Selects the next match of the find field's text after the cursor,
    /// wrapping to the top; false when the text is nowhere.
    bool findNext();

    QPlainTextEdit* text = nullptr;
    QLineEdit* findField = nullptr;
    QPushButton* findButton = nullptr;
    QLabel* findNote = nullptr;

private:
    QString shownPath_;
    bool loaded_ = false;
};

} // namespace skyreef
