/*
 * Lets a one-time code be typed or pasted into single-character boxes and reports edits through
 * changed(). Typed characters go through onBoxEdited(), which moves the focus; pasted text comes
 * from the button or from eventFilter() by way of handleGlobalPaste() and is spread by
 * handlePaste(). The boxes themselves hold the code, so fullCode() and isIncomplete() read them
 * afresh. The incomplete flag is separate: editing does not clear it, only setCodeIncomplete()
 * changes it.
 */
#include "screens/auth/code_input_row.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "screens/auth/auth_ui.h"
#include "widgets/theme.h"
#include "screens/common/screen_action.h"

CodeInputRow::CodeInputRow(ErrorPlacement placement, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CodeInputRow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    m_rowFocus = new QWidget;
    m_rowFocus->setObjectName(QStringLiteral("codeRowFocus"));
    // A plain QWidget takes no focus by default, and setFocus() on it would then do nothing.
    m_rowFocus->setFocusPolicy(Qt::StrongFocus);
    m_rowFocus->installEventFilter(this);
    auto* row = new QHBoxLayout(m_rowFocus);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    for (int i = 0; i < kBoxes; ++i) {
        auto* box = new QLineEdit;
        box->setObjectName(QStringLiteral("codeBox%1").arg(i));
        box->setMaxLength(1);
        box->setAlignment(Qt::AlignCenter);
        box->setFont(Theme::font(18, QFont::DemiBold));
        box->setFixedSize(46, 54);
        box->setInputMethodHints(Qt::ImhDigitsOnly);
        box->installEventFilter(this);
        // textEdited stays silent on setText() and clear(), so handlePaste() and clear() can
        // change the boxes without the focus jumping about; they emit changed() once themselves.
        connect(box, &QLineEdit::textEdited, this, [this, i](const QString& t) { onBoxEdited(i, t); });
        m_boxes.append(box);
        row->addWidget(box);
    }
    row->addStretch(1);
    layout->addWidget(m_rowFocus);

    m_error = FormField::errorLine(QStringLiteral("Ingresa un código válido"));
    m_error->setObjectName(QStringLiteral("codeError"));
    if (placement == ErrorPlacement::UnderBoxesCentred) m_error->setAlignment(Qt::AlignCenter);
    m_error->hide();

    m_pasteButton = new QPushButton(Theme::icon(QStringLiteral("content_paste"), Theme::brandDark(), 18),
                                    QStringLiteral("Pegar código"));
    Theme::setVariant(m_pasteButton, QStringLiteral("text"));
    m_pasteButton->setCursor(Qt::PointingHandCursor);
    connect(m_pasteButton, &QPushButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al pegar el código: "), handleGlobalPaste()); });

    if (placement == ErrorPlacement::UnderPasteButton) {
        layout->addWidget(m_pasteButton, 0, Qt::AlignHCenter);
        layout->addWidget(m_error);
    } else {
        layout->addWidget(m_error);
        layout->addWidget(m_pasteButton, 0, Qt::AlignHCenter);
    }
}

// Empty boxes add nothing, so a gap closes up: "1", "", "3" gives "13". Check isIncomplete()
// before relying on positions.
QString CodeInputRow::fullCode() const {
    QString code;
    for (QLineEdit* box : m_boxes) code += box->text();
    return code;
}

bool CodeInputRow::isIncomplete() const {
    for (QLineEdit* box : m_boxes)
        if (box->text().isEmpty()) return true;
    return false;
}

void CodeInputRow::setCodeIncomplete(bool incomplete) {
    m_codeIncomplete = incomplete;
    m_error->setVisible(incomplete);
}

void CodeInputRow::clear() {
    for (QLineEdit* box : m_boxes) box->clear();
    Q_EMIT changed();
}

void CodeInputRow::focusFirstEmpty() {
    for (QLineEdit* box : m_boxes)
        if (box->text().isEmpty()) {
            box->setFocus(Qt::OtherFocusReason);
            return;
        }
    m_boxes.last()->setFocus(Qt::OtherFocusReason);
}

void CodeInputRow::onBoxEdited(int index, const QString& text) {
    if (text.size() >= 2) {
        runAction(this, QString(), handlePaste(text));
        return;
    }
    // A digit in box 2 moves on to box 3, while the last box keeps the focus. Emptying a box steps
    // back one, except from box 0.
    if (text.size() == 1 && index < kBoxes - 1) m_boxes[index + 1]->setFocus();
    if (text.isEmpty() && index > 0) m_boxes[index - 1]->setFocus();
    Q_EMIT changed();
}

// Keeps only the digits 0 to 9 and deals them out from the first box, whatever box had the focus.
// "12-34" fills boxes 0 to 3, empties 4 and 5 and focuses box 3; with seven digits the seventh is
// dropped. Text without digits leaves the boxes untouched.
QCoro::Task<> CodeInputRow::handlePaste(QString text) {
    if (m_pasting) co_return;
    m_pasting = true;
    // Clears the flag on every way out, including the early return below. It is still set while
    // changed() is emitted, so a listener can tell a paste from typing through pasteInProgress(),
    // and a paste started from there is ignored.
    struct Reset {
        CodeInputRow* row;
        ~Reset() { row->m_pasting = false; }
    } reset{this};
    QString digits;
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
    const int n = int(digits.size());
    if (n == 0) co_return;
    for (int i = 0; i < kBoxes; ++i) m_boxes[i]->setText(i < n ? QString(digits.at(i)) : QString());
    if (n >= kBoxes) {
        m_boxes[kBoxes - 1]->clearFocus();
        // Nothing of the row keeps the focus, but Ctrl+V must still reach it.
        m_rowFocus->setFocus();
    } else {
        m_boxes[n - 1]->setFocus();
    }
    Q_EMIT changed();
    co_return;
}

QCoro::Task<> CodeInputRow::handleGlobalPaste() {
    QString text;
    try {
        if (const QClipboard* clipboard = QGuiApplication::clipboard()) text = clipboard->text();
    } catch (...) {
        co_return;
    }
    if (text.isEmpty()) co_return;
    co_await handlePaste(text);
}

// Key presses that a child leaves unhandled travel up to the screen, where this filter sees them.
void CodeInputRow::listenForPasteOn(QWidget* screen) {
    if (screen) screen->installEventFilter(this);
}

bool CodeInputRow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool modifier = key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
        // Caught before the box sees it: the box's own paste would cut the text to one character.
        // Returning true ends the event here, so the paste runs once.
        if (modifier && key->key() == Qt::Key_V) {
            runAction(this, QString(), handleGlobalPaste());
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        // The filter runs before the box handles the release, so the selection waits for the next
        // turn of the event loop. Without it a full box, limited to one character, would refuse
        // the new digit.
        if (auto* box = qobject_cast<QLineEdit*>(watched); box && m_boxes.contains(box)) {
            // The next key replaces the character.
            QTimer::singleShot(0, box, [box] { box->selectAll(); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CodeInputRow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first showing takes the focus; when the row is shown again, the focus stays where
    // it was.
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        m_rowFocus->setFocus();
    }
}
