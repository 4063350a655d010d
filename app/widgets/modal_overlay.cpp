#include "widgets/modal_overlay.h"

#include <QApplication>
#include <QCoroSignal>
#include <QFrame>
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/theme.h"
#include "widgets/shadow_effect.h"

namespace {
const char* kOverlayProperty = "valdoraModalOverlay";
}

ModalOverlay::ModalOverlay(QWidget* context, Placement placement)
    : QWidget(context ? context->window() : nullptr),
      m_host(context ? context->window() : nullptr),
      m_context(context),
      m_placement(placement) {
    setProperty(kOverlayProperty, true);
    setAttribute(Qt::WA_StyledBackground, false);
    setFocusPolicy(Qt::StrongFocus);
    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("modalPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground, true);
    m_panel->setGraphicsEffect(new ShadowEffect(28, QPointF(0, 6), Theme::modalShadow(), m_panel));
    m_panelLayout = new QVBoxLayout(m_panel);
    m_panelLayout->setContentsMargins(0, 0, 0, 0);
    m_panelLayout->setSpacing(0);
    switch (placement) {
        case Placement::Center:
            Theme::setSurface(m_panel, "white");
            break;
        case Placement::Bottom:
            Theme::setSurface(m_panel, "sheet");
            m_panelMaxWidth = 640;
            break;
        case Placement::Left:
            Theme::setSurface(m_panel, "white");
            m_panelMaxWidth = 304;
            break;
    }
    if (m_host) m_host->installEventFilter(this);
    // The panel follows its content (error lines shown, texts changed).
    m_panel->installEventFilter(this);
    // A dialog goes with the screen it was opened for.
    if (context && context != m_host) connect(context, &QObject::destroyed, this, [this] { finish({}); });
    // Whatever moves the focus (a screen behind that finished loading, a
    // focused child being hidden) must not leave the keys to the screen
    // behind while the overlay is open.
    if (qApp)
        m_focusWatch =
            connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { keepFocusInside(now); });
    hide();
}

ModalOverlay::~ModalOverlay() {
    disconnect(m_focusWatch);
    if (!m_finished) {
        m_finished = true;
        Q_EMIT finished(m_value);
    }
}

void ModalOverlay::open() {
    m_previousFocus = QApplication::focusWidget();
    relayout();
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
    if (m_initialFocus && m_panel->isAncestorOf(m_initialFocus) && m_initialFocus->isVisibleTo(m_panel) &&
        m_initialFocus->isEnabled()) {
        m_initialFocus->setFocus(Qt::OtherFocusReason);
        return;
    }
    // A form opens on its first input.
    for (QWidget* w = m_panel->nextInFocusChain(); w && m_panel->isAncestorOf(w); w = w->nextInFocusChain()) {
        const bool input = qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                           qobject_cast<QTextEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                           qobject_cast<QAbstractSpinBox*>(w);
        if (input && w->isVisibleTo(m_panel) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::OtherFocusReason);  // not Tab: that would select a prefilled value
            break;
        }
    }
}

void ModalOverlay::finish(QVariant value) {
    if (m_finished) return;
    m_finished = true;
    m_value = std::move(value);
    hide();
    if (m_previousFocus) m_previousFocus->setFocus();
    Q_EMIT finished(m_value);
    // A coroutine awaiting `finished` resumes through a queued call on this
    // overlay; deleting the overlay first would drop that call and leave the
    // caller waiting forever. Queue the deletion behind it.
    QMetaObject::invokeMethod(this, &QObject::deleteLater, Qt::QueuedConnection);
}

QCoro::Task<QVariant> ModalOverlay::result() {
    QPointer<ModalOverlay> self(this);
    if (m_finished) co_return m_value;
    // The signal carries the value, so nothing of the overlay is read after
    // it is gone.
    const QVariant value = co_await qCoro(this, &ModalOverlay::finished);
    co_return value;
}

QList<ModalOverlay*> ModalOverlay::openOverlays(QWidget* window) {
    QList<ModalOverlay*> open;
    if (!window) return open;
    for (QObject* child : window->children()) {
        auto* overlay = qobject_cast<ModalOverlay*>(child);
        if (overlay && !overlay->m_finished) open << overlay;
    }
    return open;
}

ModalOverlay* ModalOverlay::topmost(QWidget* window) {
    const auto open = openOverlays(window);
    return open.isEmpty() ? nullptr : open.last();
}

void ModalOverlay::relayout() {
    if (!m_host) return;
    setGeometry(m_host->rect());
    const QRect area = rect();
    switch (m_placement) {
        case Placement::Center: {
            const int width = std::min(m_panelMaxWidth, area.width() - 48);
            m_panel->setFixedWidth(std::max(width, 200));
            // Wrapped texts need the height for this width, not the bare hint.
            QLayout* content = m_panel->layout();
            int natural = m_panel->sizeHint().height();
            if (content && content->hasHeightForWidth())
                natural = std::max(natural, content->heightForWidth(m_panel->width()));
            int height = m_panelHeight > 0 ? m_panelHeight : natural;
            height = std::min(height, area.height() - 48);
            m_panel->setFixedHeight(std::max(height, 60));
            m_panel->move((area.width() - m_panel->width()) / 2, (area.height() - m_panel->height()) / 2);
            break;
        }
        case Placement::Bottom: {
            const int width = std::min(m_panelMaxWidth, area.width());
            QLayout* content = m_panel->layout();
            int natural = m_panel->sizeHint().height();
            if (content && content->hasHeightForWidth()) natural = std::max(natural, content->heightForWidth(width));
            const int height = m_panelHeight > 0 ? m_panelHeight : natural;
            m_panel->setFixedSize(width, std::min(height, area.height()));
            m_panel->move((area.width() - width) / 2, area.height() - m_panel->height());
            break;
        }
        case Placement::Left:
            m_panel->setFixedSize(std::min(m_panelMaxWidth, area.width()), area.height());
            m_panel->move(0, 0);
            break;
    }
}

bool ModalOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_host && event->type() == QEvent::Resize) relayout();
    if (watched == m_panel && event->type() == QEvent::LayoutRequest && !m_relayoutQueued) {
        m_relayoutQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_relayoutQueued = false;
            if (!m_finished) relayout();
        });
    }
    return QWidget::eventFilter(watched, event);
}

void ModalOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), m_barrier);
}

void ModalOverlay::mousePressEvent(QMouseEvent* event) {
    m_pressPos = event->position().toPoint();
    m_pressOutside = !m_panel->geometry().contains(m_pressPos);
    m_dragging = false;
    event->accept();
}

void ModalOverlay::mouseMoveEvent(QMouseEvent* event) {
    // A sheet follows a downward drag that starts on its top edge area.
    if (m_placement == Placement::Bottom && !m_pressOutside) m_dragging = true;
    event->accept();
}

void ModalOverlay::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (m_pressOutside && !m_panel->geometry().contains(pos)) {
        if (m_barrierDismissible) finish({});
    } else if (m_dragging && m_placement == Placement::Bottom && pos.y() - m_pressPos.y() > 60) {
        if (m_barrierDismissible) finish({});
    }
    m_pressOutside = m_dragging = false;
    event->accept();
}

void ModalOverlay::keyPressEvent(QKeyEvent* event) {
    // Keys the focused child left unhandled arrive here.
    event->accept();  // nothing typed in a dialog goes on to the screen behind it
    if (m_finished) return;
    if (event->key() == Qt::Key_Escape) {
        if (m_escapeAction)
            m_escapeAction();
        else if (m_barrierDismissible)
            finish({});
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter || (event->modifiers() & ~Qt::KeypadModifier)) return;
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus != this && !isAncestorOf(focus)) return;
    if (qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QTextEdit*>(focus)) return;
    // Enter presses the focused button, as Space does: outside a QDialog a
    // push button ignores it.
    if (auto* button = qobject_cast<QAbstractButton*>(focus)) {
        const bool pressable = qobject_cast<QPushButton*>(focus) || qobject_cast<QToolButton*>(focus);
        if (pressable && button->isEnabled()) button->click();
        return;
    }
    if (m_enterAction) m_enterAction();
}

bool ModalOverlay::holdsFocus(const QWidget* widget) const { return widget == this || isAncestorOf(widget); }

bool ModalOverlay::focusNextPrevChild(bool next) {
    if (m_finished || !isVisible()) return QWidget::focusNextPrevChild(next);
    // Tab, Shift+Tab and the buttons' arrow keys go round the panel only.
    QWidget* start = QApplication::focusWidget();
    if (!start || !holdsFocus(start)) start = this;
    // The whole window's chain is walked round to `start`: past the panel's
    // last widget the walk meets the overlay itself and the screen behind,
    // and must go on to the panel's first one, so Tab wraps.
    QWidget* w = start;
    for (;;) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == start) break;
        const bool takesTab = (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy();
        if (takesTab && m_panel->isAncestorOf(w) && w->isVisible() && w->isEnabled()) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true;
}

void ModalOverlay::keepFocusInside(QWidget* now) {
    if (m_finished || !isVisible() || !now || now->window() != window()) return;
    if (holdsFocus(now)) {
        m_lastFocus = now;
        return;
    }
    // An overlay opened over this one keeps its own focus.
    const QList<ModalOverlay*> open = openOverlays(m_host);
    for (qsizetype i = open.indexOf(this) + 1; i > 0 && i < open.size(); ++i)
        if (open[i]->isVisible() && open[i]->holdsFocus(now)) return;
    QWidget* back = m_lastFocus && m_lastFocus->isVisible() && m_lastFocus->isEnabled() ? m_lastFocus.data() : this;
    back->setFocus(Qt::OtherFocusReason);
}
