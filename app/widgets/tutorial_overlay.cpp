/*
 * Draws a guided tour over its host: a shade with a hole around the current step's target, and a
 * bubble with text and buttons. A step change, a resize, a show or a layout event of the parent
 * leads to rebuild(), which refreshes the bubble, measures the target and stores the result in
 * m_hole. paintEvent() draws from that stored state, so a moved target shows up only after another
 * rebuild(). The tour ends through _completeTutorial(), which saves a preference before it runs
 * the completion callback.
 */
#include "widgets/tutorial_overlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/app_context.h"
#include "platform/preferences.h"
#include "screens/common/screen_action.h"
#include "widgets/theme.h"
#include "utils/log.h"
#include "widgets/shadow_effect.h"

// With the odd-even rule the area inside both rectangles counts as outside the path, so the hole
// stays unpainted. Without a hole the whole area is shaded.
void HolePainter::paint(QPainter& painter, const QSizeF& size) const {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(QRectF(QPointF(0, 0), size));
    if (hole) path.addRoundedRect(*hole, radius, radius);
    painter.fillPath(path, color);
}

void VignettePainter::paint(QPainter& painter, const QPointF& boxTopLeft) const {
    QPainterPath triangle;
    triangle.moveTo(boxTopLeft + QPointF(12, 0));
    triangle.lineTo(boxTopLeft + QPointF(24, 12));
    triangle.lineTo(boxTopLeft + QPointF(0, 12));
    triangle.closeSubpath();
    painter.fillPath(triangle, Qt::white);
}

namespace {

// The button has no parent yet; it gets one when its row joins the bubble's layout.
QPushButton* smallButton(const QString& text, bool accent) {
    auto* button = new QPushButton(text);
    button->setFont(Theme::font(9.5, accent ? QFont::DemiBold : QFont::Normal));
    Theme::setVariant(button, accent ? QStringLiteral("tutorialNext") : QStringLiteral("tutorialBack"));
    return button;
}

}  // namespace

TutorialOverlay::TutorialOverlay(QList<TutorialStep> steps, std::function<void()> onComplete, int initialStep,
                                 std::function<void(int)> onStepChanged, QWidget* parent)
    : QWidget(parent),
      m_steps(std::move(steps)),
      m_onComplete(std::move(onComplete)),
      m_onStepChanged(std::move(onStepChanged)),
      m_currentStep(initialStep) {
    setObjectName(QStringLiteral("TutorialOverlay"));
    setAttribute(Qt::WA_TranslucentBackground);

    m_bubble = new QWidget(this);
    m_bubble->setObjectName(QStringLiteral("tutorialBubble"));
    m_bubble->setAttribute(Qt::WA_StyledBackground, true);
    m_bubble->setStyleSheet(QStringLiteral("#tutorialBubble { background: white; border-radius: 8px; }"));
    m_bubble->setGraphicsEffect(new ShadowEffect(16, QPointF(0, 0), Theme::tutorialGlow(), m_bubble));
    m_bubble->setFixedWidth(int(kBubbleWidth));
    auto* column = new QVBoxLayout(m_bubble);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    m_text = new QLabel;
    m_text->setObjectName(QStringLiteral("tutorialText"));
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setFont(Theme::font(11, QFont::Medium));
    column->addWidget(m_text);
    column->addSpacing(16);
    auto* row = new QHBoxLayout;
    m_previous = smallButton(QStringLiteral("Anterior"), false);
    m_main = smallButton(QStringLiteral("Siguiente"), true);
    row->addStretch(1);
    row->addWidget(m_previous);
    row->addSpacing(12);
    row->addWidget(m_main);
    row->addStretch(1);
    column->addLayout(row);
    column->addSpacing(8);
    m_skip = new QPushButton(QStringLiteral("Omitir tutorial"));
    m_skip->setFont(Theme::font(9.5));
    Theme::setVariant(m_skip, QStringLiteral("tutorialSkip"));
    column->addWidget(m_skip, 0, Qt::AlignHCenter);

    // The last step completes the tour instead of advancing. An empty step list also lands there,
    // since 0 < -1 is false.
    connect(m_main, &QPushButton::clicked, this, [this] {
        if (m_currentStep < m_steps.size() - 1)
            _goToStep(m_currentStep + 1);
        else
            runAction(this, QString(), _completeTutorial());
    });
    // There is no lower bound here: rebuild() hides this button at step 0, which keeps the index
    // from going negative.
    connect(m_previous, &QPushButton::clicked, this, [this] { _goToStep(m_currentStep - 1); });
    connect(m_skip, &QPushButton::clicked, this, [this] { runAction(this, QString(), _completeTutorial()); });

    if (parent) parent->installEventFilter(this);
    rebuild();
}

// Does not call m_onStepChanged, so a host that passes back the step it was just told about causes
// no further notification.
void TutorialOverlay::setInitialStep(int initialStep) {
    if (initialStep != m_currentStep) {
        m_currentStep = initialStep;
        rebuild();
    }
}

// Going through global coordinates lets the target sit anywhere in the widget tree, not just under
// the same parent. An index out of range, a destroyed target or a hidden one gives no rectangle.
std::optional<QRectF> TutorialOverlay::targetRect() const {
    if (m_currentStep < 0 || m_currentStep >= m_steps.size()) return std::nullopt;
    QWidget* target = m_steps.at(m_currentStep).targetKey;
    if (!target || !target->isVisible() || !isVisible()) return std::nullopt;
    const QPoint targetTopLeft = target->mapToGlobal(QPoint(0, 0));
    const QPoint ownTopLeft = mapToGlobal(QPoint(0, 0));
    return QRectF(QPointF(targetTopLeft - ownTopLeft), QSizeF(target->size()));
}

// Tries below the target, then above it, then the vertical middle, using the assumed height of 90
// rather than the bubble's measured one. In a 400 x 600 area, a target 80 x 40 at (100, 500) fails
// below (540 + 16 + 90 = 646), so top is 500 - 16 - 90 = 394; its centre is 140, so left is 140 -
// 120 = 20.
QPointF TutorialOverlay::bubblePosition(const QRectF& t, const QSizeF& area) {
    const qreal w = area.width(), h = area.height();
    qreal top;
    if (t.bottom() + kGap + kBubbleHeightForPlacement < h)
        top = t.bottom() + kGap;
    else if (t.top() - kGap - kBubbleHeightForPlacement > 0)
        top = t.top() - kGap - kBubbleHeightForPlacement;
    else
        top = (h - kBubbleHeightForPlacement) / 2;
    const qreal cx = t.left() + t.width() / 2;
    qreal left = cx - kBubbleWidth / 2;
    if (left < 8) left = 8;
    // The right edge wins when both limits apply (a narrow area).
    if (left + kBubbleWidth > w - 8) left = w - kBubbleWidth - 8;
    return {left, top};
}

// Keeps the arrow's centre between 16 and 224, away from the rounded corners. A target centred at
// 20 with the bubble at 8 would give 12 and is raised to 16.
qreal TutorialOverlay::arrowX(qreal targetCenterX, qreal bubbleLeft) {
    return std::clamp(targetCenterX - bubbleLeft, 16.0, kBubbleWidth - 16);
}

void TutorialOverlay::rebuild() {
    const int count = int(m_steps.size());
    const bool last = m_currentStep >= count - 1;
    if (m_currentStep >= 0 && m_currentStep < count) m_text->setText(m_steps.at(m_currentStep).text);
    m_previous->setVisible(m_currentStep > 0);
    m_main->setText(last ? QStringLiteral("Finalizar") : QStringLiteral("Siguiente"));
    m_skip->setVisible(!last);
    // A wrapped text's height depends on the width: ask the layout for the
    // height at the bubble's fixed width, or the last line is cut.
    QLayout* column = m_bubble->layout();
    column->activate();
    const int width = int(kBubbleWidth);
    m_bubble->setFixedHeight(column->hasHeightForWidth() ? column->totalHeightForWidth(width)
                                                         : column->totalSizeHint().height());

    // The old hole must be compared before it is replaced, and the placement below reads the new
    // one. In the constructor the overlay is not visible yet, so this finds no target and the
    // bubble stays hidden.
    HolePainter next(targetRect());
    const bool repaint = next.shouldRepaint(m_hole);
    m_hole = next;
    if (m_hole.hole) {
        const QPointF pos = bubblePosition(*m_hole.hole, QSizeF(size()));
        m_bubble->move(pos.toPoint());
        m_bubble->show();
    } else {
        // The buttons go away with the bubble, while the shade remains and a tap on it still
        // completes the tour.
        m_bubble->hide();
    }
    // The arrow belongs to the step, so a step change may need a repaint too.
    if (repaint || showsArrow() != m_arrowShown) update();
    m_arrowShown = showsArrow();
}

// The callback runs last, when the overlay already shows the new step. The index is not checked;
// callers keep it in range.
void TutorialOverlay::_goToStep(int index) {
    m_currentStep = index;
    rebuild();
    if (m_onStepChanged) m_onStepChanged(index);
}

// The callback runs only after the preference is stored. If storing throws, the error is logged
// and the overlay is left as it was, so the user can try again.
QCoro::Task<> TutorialOverlay::_completeTutorial() {
    QPointer<TutorialOverlay> self(this);
    try {
        QCoro::Task<> storing =
            AppContext::instance().preferences().setBoolAsync(QStringLiteral("tutorial_completed"), true);
        co_await std::move(storing);
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "no se pudo guardar:" << e.what();
        co_return;
    }
    // The overlay may have been destroyed during the wait, and m_onComplete is one of its members.
    if (!self) co_return;
    if (m_onComplete) m_onComplete();
}

void TutorialOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_hole.paint(painter, QSizeF(size()));
    if (m_hole.hole && showsArrow() && m_bubble->isVisible()) {
        const qreal cx = m_hole.hole->left() + m_hole.hole->width() / 2;
        const qreal ax = arrowX(cx, m_bubble->x());
        // Subtracting 12, half the arrow's width, centres its tip on ax. The box starts 8 above
        // the bubble and is 12 high, so its base overlaps the bubble by 4 and leaves no gap.
        VignettePainter().paint(painter, QPointF(m_bubble->x() + ax - 12, m_bubble->y() - 8));
    }
}

void TutorialOverlay::mousePressEvent(QMouseEvent* event) {
    m_pressed = true;
    event->accept();
}

// A release counts only after a press that this overlay received, so letting go of a press begun
// elsewhere does not end the tour.
void TutorialOverlay::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (!m_pressed) return;
    m_pressed = false;
    runAction(this, QString(), _completeTutorial());
}

void TutorialOverlay::resizeEvent(QResizeEvent*) { rebuild(); }
// The first point at which targetRect() can succeed, because it requires the overlay to be
// visible.
void TutorialOverlay::showEvent(QShowEvent*) { rebuild(); }

// The target can move when the parent is resized or laid out again, even if the overlay keeps its
// own size. The event is passed on, so the parent still handles it.
bool TutorialOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        rebuild();
    return QWidget::eventFilter(watched, event);
}
