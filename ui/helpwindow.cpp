/*
 * Shows the help guide as read-only monospaced text in a top-level window of its own, with a find
 * row above it. The constructor lays out the find field, the Find next button and a note label. It
 * binds Return, the button and the platform's Find Next key to findNext, the Find key to focusing
 * the field, and Escape to closing. showGuide reloads the file only when the path changes or the
 * last load failed. findNext searches forward from the text cursor and wraps to the top once.
 */
#include "helpwindow.h"

#include "platform.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace skyreef {

// Qt::Window makes this a separate top-level window even though it has a parent.
HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(kAppTitle + QStringLiteral(" - Help"));
    setAccessibleName(QStringLiteral("Help"));
    auto* layout = new QVBoxLayout(this);

    auto* findRow = new QHBoxLayout;
    auto* findLabel = new QLabel(QStringLiteral("&Find:"), this);
    findField = new QLineEdit(this);
    findField->setObjectName(QStringLiteral("HelpFind"));
    findField->setAccessibleName(QStringLiteral("Find"));
    findField->setClearButtonEnabled(true);
    // With the buddy set, the label's &F mnemonic moves focus into the field.
    findLabel->setBuddy(findField);
    findButton = new QPushButton(QStringLiteral("Find next"), this);
    findButton->setObjectName(QStringLiteral("HelpFindNext"));
    // Turned off so that Return in the field runs findNext only once, through returnPressed.
    findButton->setAutoDefault(false);
    findNote = new QLabel(this);
    findNote->setObjectName(QStringLiteral("HelpFindNote"));
    findRow->addWidget(findLabel);
    findRow->addWidget(findField, 1);
    findRow->addWidget(findButton);
    findRow->addWidget(findNote);
    layout->addLayout(findRow);

    text = new QPlainTextEdit(this);
    text->setObjectName(QStringLiteral("HelpText"));
    text->setAccessibleName(QStringLiteral("Guide"));
    text->setReadOnly(true);
    // Read-only, yet the keyboard still moves and selects in it.
    text->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont fixed(QStringLiteral("monospace"));
    // The style hint lets Qt pick some fixed-width font when no family is called "monospace".
    fixed.setStyleHint(QFont::Monospace);
    text->setFont(fixed);
    layout->addWidget(text, 1);

    connect(findField, &QLineEdit::returnPressed, this, &HelpWindow::findNext);
    connect(findButton, &QPushButton::clicked, this, &HelpWindow::findNext);
    // Editing the search clears a stale "Not found" at once, before the next search.
    connect(findField, &QLineEdit::textChanged, findNote, [this] { findNote->clear(); });
    auto* focusFind = new QShortcut(QKeySequence::Find, this);
    connect(focusFind, &QShortcut::activated, this, [this] {
        findField->setFocus(Qt::ShortcutFocusReason);
        findField->selectAll();
    });
    auto* again = new QShortcut(QKeySequence::FindNext, this);
    connect(again, &QShortcut::activated, this, &HelpWindow::findNext);
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);

    // The window is about 84 average wide characters across and 600 pixels high.
    resize(fontMetrics().horizontalAdvance(QLatin1Char('m')) * 84, 600);
}

void HelpWindow::showGuide(const QString& path) {
    // Showing the same guide again keeps its scroll position, selection and search. A failed load
    // leaves loaded_ false, so the next call tries the file again.
    if (loaded_ && path == shownPath_) {
        return;
    }
    shownPath_ = path;
    QFile file(path);
    loaded_ = file.open(QIODevice::ReadOnly);
    text->setPlainText(loaded_ ? QString::fromUtf8(file.readAll())
                               : QStringLiteral("help.txt not found at ") +
                                     QDir::toNativeSeparators(path));
}

bool HelpWindow::findNext() {
    const QString wanted = findField->text();
    if (wanted.isEmpty()) {
        findNote->clear();
        return false;
    }
    // find searches forward from the current cursor and selects the match, so repeated calls step
    // through the matches.
    bool found = text->find(wanted);
    if (!found) {
        // From the top again, so that F3 keeps going round.
        const QTextCursor kept = text->textCursor();
        text->moveCursor(QTextCursor::Start);
        found = text->find(wanted);
        if (!found) {
            // When nothing matches anywhere, the cursor and selection go back to where they were
            // instead of staying at the top.
            text->setTextCursor(kept);
        }
    }
    findNote->setText(found ? QString() : QStringLiteral("Not found"));
    return found;
}

} // namespace skyreef
