/*
 * Shows short messages near the bottom of a window. show and showCustom build the content and pass
 * it to showContent, which registers the new bar for its window, places it and starts its timer. A
 * visible warning or error that it follows moves to a second table and stays below it; another
 * kind is dismissed. Timer, click and action button all end in dismiss, which takes the bar out of
 * the tables before deleting it.
 */
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QCoroTask>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <chrono>

#include "platform/app_context.h"
#include "services/http/http_client.h"
#include "services/http/readable_failure.h"
#include "services/http/service_exception.h"
#include "services/http/unauthorized_signal.h"
#include "utils/clock.h"
#include "widgets/theme.h"
#include "widgets/shadow_effect.h"

namespace {
constexpr const char* kLeyenda = "snackBarLeyenda";

// The latest bar of each top-level window. The pointers are guarded, so a bar destroyed along with
// its window reads as null.
QHash<QWidget*, QPointer<SnackBar>>& onShow() {
    static QHash<QWidget*, QPointer<SnackBar>> bars;
    return bars;
}

// A warning or error that a later message came after: it stays until its
// own time is up (or a click), with the later one shown above it.
QHash<QWidget*, QPointer<SnackBar>>& held() {
    static QHash<QWidget*, QPointer<SnackBar>> bars;
    return bars;
}

// A bar that is already hidden is not worth keeping, whatever its kind.
bool snackSeMantiene(const SnackBar* bar) {
    return bar && bar->isVisible() && (bar->kind() == SnackKind::Error || bar->kind() == SnackKind::Warning);
}
}  // namespace

QColor SnackBar::colorFor(SnackKind kind) {
    switch (kind) {
        case SnackKind::Error:
            return Theme::error();
        case SnackKind::Success:
            return Theme::successStrong();
        case SnackKind::Warning:
            return Theme::warning();
        case SnackKind::Standard:
            break;
    }
    return Theme::snackBackground();
}

SnackBar::SnackBar(QWidget* window, SnackKind kind, int durationMs)
    : QWidget(window), m_window(window), m_kind(kind), m_background(colorFor(kind)), m_durationMs(durationMs) {
    setObjectName(QStringLiteral("snackBar"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(18, 12, 18, 12);
    setGraphicsEffect(new ShadowEffect(18, QPointF(0, 3), Theme::snackShadow(), this));
    if (window) window->installEventFilter(this);
    // The control she is on stays in sight (a failed save's message must not
    // cover the button she retries with), wherever the focus goes meanwhile.
    connect(qApp, &QApplication::focusChanged, this, [this] {
        if (isVisible()) place();
    });
}

// Ties to a control the text that must stay readable with it. place() looks for it from the
// focused widget upwards, so setting it on a container serves the controls inside. The guarded
// pointer reads as null once the text is destroyed.
void SnackBar::setLeyenda(QWidget* control, QWidget* leyenda) {
    if (control) control->setProperty(kLeyenda, QVariant::fromValue(QPointer<QWidget>(leyenda)));
}

// Answers the latest bar only: a held one is not reported, even when it is the last left on
// screen.
SnackBar* SnackBar::current(QWidget* context) {
    if (!context) return nullptr;
    auto bar = onShow().value(context->window());
    return bar && bar->isVisible() ? bar.data() : nullptr;
}

// Answers null when there is no context or the message was put off, so callers must check the
// result.
SnackBar* SnackBar::show(QWidget* context, const QString& text, SnackKind kind, int durationMs) {
    // While she is asked to sign in again, the call that met the 401 has not
    // failed: she repeats it once signed in.
    if (kind == SnackKind::Error && UnauthorizedSignal::instance().pending()) {
        // The screen may be closed before the callback runs; the guarded context then drops the
        // message.
        UnauthorizedSignal::instance().hold([context = QPointer<QWidget>(context), text, durationMs] {
            if (context) show(context, text, SnackKind::Error, durationMs);
        });
        return nullptr;
    }
    // Only errors and warnings go through legible; other texts are shown as given.
    QString shown = kind == SnackKind::Error || kind == SnackKind::Warning ? legible(text) : text;
    // A screen's fixed failure text ("Error al actualizar stock.") would not
    // say that the server could not be reached.
    if (kind == SnackKind::Error && Http::sinConexion() && !shown.contains(QLatin1String("conectar")) &&
        !shown.contains(QStringLiteral("conexión"), Qt::CaseInsensitive))
        shown += u' ' + kTextoSinConexion;
    auto* label = new QLabel(Theme::displayable(shown));
    label->setWordWrap(true);
    label->setFont(Theme::font(10.5, QFont::Medium));
    // The yellow of warnings needs dark text to stay readable.
    const QColor fg = kind == SnackKind::Warning ? Theme::text() : QColor(Qt::white);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(fg.name()));
    SnackBar* bar = showContent(context, label, kind, durationMs);
    if (bar) bar->m_label = label;
    return bar;
}

// Takes ownership of `content`, and deletes it when there is no context to show it in. At most one
// bar per window is held: after errors A, B and C, A is dismissed, B is held and C stands above B.
SnackBar* SnackBar::showContent(QWidget* context, QWidget* content, SnackKind kind, int durationMs) {
    if (!context) {
        delete content;
        return nullptr;
    }
    QWidget* window = context->window();
    if (auto previous = onShow().value(window)) {
        if (snackSeMantiene(previous)) {
            if (auto older = held().value(window); older && older != previous) older->dismiss();
            // Must come before place(), which reads this table to stand the new bar above the held
            // one.
            held().insert(window, previous);
        } else {
            previous->dismiss();
        }
    }
    auto* bar = new SnackBar(window, kind, durationMs);
    bar->m_content = content;
    bar->layout()->addWidget(content);
    onShow().insert(window, bar);
    bar->place();
    // Qualified because the static show of this class hides QWidget's.
    bar->QWidget::show();
    bar->raise();
    bar->startTimer();
    return bar;
}

SnackBar* SnackBar::showCustom(QWidget* context, const QString& text, const QColor& background, const QColor& textColor,
                               int durationMs, const QString& actionLabel, std::function<void()> action) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(Theme::displayable(text));
    label->setWordWrap(true);
    label->setFont(Theme::font(10.5, QFont::Medium));
    const QColor fg = textColor.isValid() ? textColor : QColor(Qt::white);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(fg.name()));
    row->addWidget(label, 1);
    auto* bar = showContent(context, content, SnackKind::Standard, durationMs);
    // The content, and the label in it, have already been deleted here.
    if (!bar) return nullptr;
    bar->m_label = label;
    bar->m_background = background.isValid() ? background : colorFor(SnackKind::Standard);
    // A background equal to a kind's colour gives the bar that kind, so a custom bar in the error
    // colour is also held when another message follows.
    for (SnackKind kind : {SnackKind::Error, SnackKind::Success, SnackKind::Warning})
        if (colorFor(kind) == bar->m_background) bar->m_kind = kind;
    if (!actionLabel.isEmpty()) {
        auto* button = new QPushButton(actionLabel);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; color: %1;"
                                             " font-weight: 700; padding: 4px 8px; }"
                                             "QPushButton:focus { border: 2px solid %1; }")
                                  .arg(fg.name()));
        // The action may destroy the bar, for instance by closing its window, so it is checked
        // again before dismissing.
        QPointer<SnackBar> self(bar);
        QObject::connect(button, &QPushButton::clicked, bar, [self, action] {
            if (action) action();
            if (self) self->dismiss();
        });
        row->addWidget(button);
    }
    // showContent placed the bar before the button was in it; the button changes how the text
    // wraps and so the height.
    bar->place();
    bar->update();
    return bar;
}

// Content passed straight to showContent has no message label of its own, so the texts of its
// labels are joined.
QString SnackBar::text() const {
    if (m_label) return m_label->text();
    QStringList texts;
    for (auto* label : findChildren<QLabel*>())
        if (!label->text().isEmpty()) texts << label->text();
    return texts.join(QLatin1Char(' '));
}

// May run twice, as when the timer ends just after a click: the second call finds no entry to
// remove.
void SnackBar::dismiss() {
    if (m_window && onShow().value(m_window) == this) onShow().remove(m_window);
    if (m_window && held().value(m_window) == this) {
        // Removed before the upper bar is placed again, so that bar drops into the freed room.
        held().remove(m_window);
        if (auto top = onShow().value(m_window)) top->place();
    }
    hide();
    // Deleted later because the call can come from the bar's own mouse handler or from its
    // button's signal.
    deleteLater();
}

void SnackBar::startTimer() {
    QPointer<SnackBar> self(this);
    const auto duration = std::chrono::milliseconds(m_durationMs);
    // The lambda captures nothing and takes its values as parameters: the coroutine keeps copies
    // of those, while captures would die with the lambda at the end of this statement. Being held
    // does not restart the wait.
    [](QPointer<SnackBar> self, std::chrono::milliseconds duration) -> QCoro::Task<> {
        co_await AppContext::instance().clock().sleep(duration);
        if (self) self->dismiss();
    }(self, duration);
}

// Works out size and position anew, so it can be called whenever the window, the focus or the held
// bar changes. A window 800 wide gives a bar of 640 at x 80; one 400 wide gives 368 at x 16.
void SnackBar::place() {
    if (!m_window) return;
    const int maxWidth = std::min(m_window->width() - 32, 640);
    setFixedWidth(std::max(maxWidth, 200));
    adjustSize();
    // The width is fixed first because the wrapped text's height depends on it.
    const int height = std::max(48, heightForWidth(width()) > 0 ? heightForWidth(width()) : sizeHint().height());
    setFixedHeight(height);
    int bottom = m_window->height() - 24;
    if (auto below = held().value(m_window); below && below != this && below->isVisible()) bottom = below->y() - 8;
    const int left = (m_window->width() - width()) / 2;
    if (QWidget* focus = QApplication::focusWidget();
        focus && focus != this && !isAncestorOf(focus) && m_window->isAncestorOf(focus)) {
        QRect enfocado(focus->mapTo(m_window, QPoint(0, 0)), focus->size());
        // The nearest visible text set with setLeyenda, on the control or a parent, is joined to
        // the area to keep clear.
        for (QWidget* w = focus; w && w != m_window; w = w->parentWidget())
            if (const QPointer<QWidget> leyenda = w->property(kLeyenda).value<QPointer<QWidget>>();
                leyenda && leyenda->isVisible() && m_window->isAncestorOf(leyenda)) {
                enfocado |= QRect(leyenda->mapTo(m_window, QPoint(0, 0)), leyenda->size());
                break;
            }
        // In a window 600 high, a 48-high bar spans 528 to 576; a focused button with its top at
        // 540 lifts it to 484 to 532. Without room above the control, the bar stays where it was.
        if (enfocado.intersects(QRect(left, bottom - height, width(), height)) && enfocado.top() - 8 - height >= 0)
            bottom = enfocado.top() - 8;
    }
    move(left, bottom - height);
    raise();
}

// Only watches the window; its events go on as usual. The raise is queued because a child is
// announced while it is still being constructed.
bool SnackBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Resize) place();
    // Dialogs opened after the snack bar must not cover it.
    if (watched == m_window && event->type() == QEvent::ChildAdded)
        QMetaObject::invokeMethod(this, "raise", Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void SnackBar::mousePressEvent(QMouseEvent* event) {
    // Accepted so that the click does not also reach the window underneath.
    event->accept();
    dismiss();
}

void SnackBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(path, background());
}
