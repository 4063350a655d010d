/*
 * Wraps a push button that can be switched to a busy state, in one of two layouts chosen at
 * construction. With SpinnerOnButton the spinner is a child of the button and is placed by hand;
 * with SpinnerInPlace a stacked layout swaps the button for a page holding the spinner. A null
 * m_stack is how setBusy tells the first from the second. Clicks of the inner button are passed on
 * as the wrapper's own signal.
 */
#include "widgets/busy_button.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "widgets/spinner.h"
#include "widgets/theme.h"

BusyButton::BusyButton(const QString& text, const QString& variant, QWidget* parent)
    : BusyButton(Look::SpinnerOnButton, text, variant, parent) {}

BusyButton::BusyButton(Look look, const QString& text, const QString& variant, QWidget* parent)
    : QWidget(parent), m_text(text) {
    m_button = new QPushButton(text);
    Theme::setVariant(m_button, variant);
    if (look == Look::SpinnerOnButton) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_button->setMinimumHeight(44);
        layout->addWidget(m_button);
        // No layout manages this spinner, so it stays hidden until setBusy works out its position.
        m_spinner = new Spinner(20, m_button);
        m_spinner->hide();
    } else {
        m_stack = new QStackedLayout(this);
        m_button->setMinimumHeight(50);
        m_stack->addWidget(m_button);
        auto* holder = new QWidget;
        auto* centre = new QVBoxLayout(holder);
        centre->setContentsMargins(0, 0, 0, 0);
        m_spinner = new Spinner(32);
        centre->addWidget(m_spinner, 0, Qt::AlignCenter);
        m_stack->addWidget(holder);
        setFixedHeight(50);
    }
    // Focus given to the wrapper goes to the button, so Space and Return press it.
    setFocusProxy(m_button);
    connect(m_button, &QPushButton::clicked, this, &BusyButton::clicked);
}

void BusyButton::setMinimumButtonHeight(int h) { m_button->setMinimumHeight(h); }

void BusyButton::setBusy(bool busy) {
    m_busy = busy;
    // Disabling the button is what stops a second click while the work runs, in both looks.
    m_button->setEnabled(!busy);
    if (m_stack) {
        m_stack->setCurrentIndex(busy ? 1 : 0);
        return;
    }
    m_button->setProperty("busy", busy);
    // Style sheet rules that test a property are not evaluated again when it changes; polishing
    // the button anew applies them.
    m_button->style()->unpolish(m_button);
    m_button->style()->polish(m_button);
    if (busy) {
        // The label stays; the spinner turns just before it.
        const QSize hint = m_spinner->sizeHint();
        const int label = m_button->fontMetrics().horizontalAdvance(m_text);
        // Keeps a 10 px gap before the centred label and at least 8 px from the left edge. With a
        // button 300 wide, a label of 100 and a spinner of 20, x is 100 - 20 - 10 = 70; with a
        // button 120 wide it would be -20, so 8 is used.
        const int x = std::max(8, (m_button->width() - label) / 2 - hint.width() - 10);
        m_spinner->move(x, (m_button->height() - hint.height()) / 2);
        m_spinner->show();
    } else {
        m_spinner->hide();
    }
}
