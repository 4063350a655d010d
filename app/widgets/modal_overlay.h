#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>

#include "widgets/theme.h"

class QFrame;
class QVBoxLayout;

// The barrier and the panel of every dialog and sheet of the kit. It covers
// the window of its context widget (so it stays inside the application's own
// window, like the rest of the screens) and answers one QVariant when it
// closes; `result()` waits for it.
class ModalOverlay : public QWidget {
    Q_OBJECT
public:
    enum class Placement { Center, Bottom, Left };

    explicit ModalOverlay(QWidget* context, Placement placement = Placement::Center);
    ~ModalOverlay() override;

    // Whether a tap outside the panel or Esc closes it without an answer.
    void setBarrierDismissible(bool dismissible) { m_barrierDismissible = dismissible; }
    bool barrierDismissible() const { return m_barrierDismissible; }
    void setPanelWidth(int maxWidth) {
        m_panelMaxWidth = maxWidth;
        relayout();
    }
    void setPanelHeight(int height) {
        m_panelHeight = height;
        relayout();
    }
    void setBarrierColor(const QColor& color) {
        m_barrier = color;
        update();
    }

    QFrame* panel() const { return m_panel; }
    // The widget the overlay was opened for (its screen).
    QWidget* context() const { return m_context; }
    QVBoxLayout* panelLayout() const { return m_panelLayout; }
    // The widget that holds the keyboard focus when the overlay opens;
    // without one a form opens on its first input.
    void setInitialFocus(QWidget* widget) { m_initialFocus = widget; }
    // Enter on a focused button presses it; an Enter no button took (in a
    // one-line input, or on the panel) runs `action`, the dialog's main
    // button. Multi-line inputs keep their Enter.
    void setEnterAction(std::function<void()> action) { m_enterAction = std::move(action); }
    // Esc runs `action` (a dialog that cancels through a button of its
    // own); without one Esc closes a barrier-dismissible overlay.
    void setEscapeAction(std::function<void()> action) { m_escapeAction = std::move(action); }

    // Shows the overlay over its window (on top of any open overlay).
    void open();
    // Closes with `value` (the first close wins).
    void finish(QVariant value = {});
    bool isFinished() const { return m_finished; }
    QVariant value() const { return m_value; }

    // Waits for the close and answers its value. The overlay deletes itself
    // after closing; the caller keeps no pointer to it.
    QCoro::Task<QVariant> result();

    // The open overlays of `window`, topmost last.
    static QList<ModalOverlay*> openOverlays(QWidget* window);
    static ModalOverlay* topmost(QWidget* window);

Q_SIGNALS:
    void finished(const QVariant& value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    virtual void relayout();

private:
    void keepFocusInside(QWidget* now);
    bool holdsFocus(const QWidget* widget) const;

    QPointer<QWidget> m_host;
    QPointer<QWidget> m_context;
    Placement m_placement;
    QFrame* m_panel = nullptr;
    QVBoxLayout* m_panelLayout = nullptr;
    QColor m_barrier = Theme::scrim();
    bool m_barrierDismissible = true;
    bool m_finished = false;
    QVariant m_value;
    int m_panelMaxWidth = 400;
    int m_panelHeight = -1;
    QPoint m_pressPos;
    bool m_pressOutside = false;
    bool m_dragging = false;
    QPointer<QWidget> m_previousFocus;
    // Dropped in the destructor: ~QWidget clears the focus and would call it
    // on an object that is no longer an overlay.
    QMetaObject::Connection m_focusWatch;
    QPointer<QWidget> m_initialFocus;
    std::function<void()> m_enterAction;
    std::function<void()> m_escapeAction;
    QPointer<QWidget> m_lastFocus;
    bool m_relayoutQueued = false;
};
