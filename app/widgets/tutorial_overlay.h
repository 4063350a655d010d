#pragma once

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <optional>

#include "widgets/theme.h"

class QLabel;
class QPushButton;
class QPainter;

struct TutorialStep {
    QString text;
    QPointer<QWidget> targetKey;  // the element to uncover
};

// The dim layer with a rounded hole over the target.
class HolePainter {
public:
    HolePainter(std::optional<QRectF> hole, QColor color = Theme::tutorialShade(), qreal radius = 12)
        : hole(hole), color(color), radius(radius) {}
    void paint(QPainter& painter, const QSizeF& size) const;
    bool shouldRepaint(const HolePainter& old) const { return old.hole != hole || old.color != color; }

    std::optional<QRectF> hole;
    QColor color;
    qreal radius;
};

// The bubble's upward arrow: a white triangle in a 24 x 12 box.
class VignettePainter {
public:
    void paint(QPainter& painter, const QPointF& boxTopLeft) const;
};

// The first-run tour: a dimmed layer with a hole over one element of the
// screen and a bubble that explains it, step after step. It takes every
// tap inside its area.
class TutorialOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kBubbleWidth = 240;
    static constexpr qreal kBubbleHeightForPlacement = 90;
    static constexpr qreal kGap = 16;

    TutorialOverlay(QList<TutorialStep> steps, std::function<void()> onComplete, int initialStep,
                    std::function<void(int)> onStepChanged, QWidget* parent = nullptr);

    // The host rebuilds the overlay with the step it keeps.
    void setInitialStep(int initialStep);

    int currentStep() const { return m_currentStep; }
    // The target of the current step in the overlay's coordinates, or none
    // while the target or the overlay is not laid out.
    std::optional<QRectF> targetRect() const;

    // Top-left of the bubble for target T in an area of `area`.
    static QPointF bubblePosition(const QRectF& target, const QSizeF& area);
    // The arrow's x inside the bubble.
    static qreal arrowX(qreal targetCenterX, qreal bubbleLeft);
    bool showsArrow() const { return m_currentStep == 5 || m_currentStep == 6; }

    QWidget* bubble() const { return m_bubble; }
    QPushButton* mainButton() const { return m_main; }
    QPushButton* previousButton() const { return m_previous; }
    QPushButton* skipButton() const { return m_skip; }

    void _goToStep(int index);
    QCoro::Task<> _completeTutorial();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();

    QList<TutorialStep> m_steps;
    std::function<void()> m_onComplete;
    std::function<void(int)> m_onStepChanged;
    int m_currentStep;
    HolePainter m_hole{std::nullopt};
    QWidget* m_bubble = nullptr;
    QLabel* m_text = nullptr;
    QPushButton* m_main = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_skip = nullptr;
    bool m_pressed = false;
    bool m_arrowShown = false;
};
