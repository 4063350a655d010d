#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "utils/snack_kind.h"

class QLabel;

// The message strip at the bottom of the window. One at a time per window:
// a new one replaces the one on show. It sits above the screens and their
// dialogs, and hides itself after its duration (through the app clock).
class SnackBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultDurationMs = 4000;

    static SnackBar* show(QWidget* context, const QString& text, SnackKind kind = SnackKind::Standard,
                          int durationMs = kDefaultDurationMs);
    // Same, with a content widget of the caller (e.g. NoConnectionLiteWidget).
    static SnackBar* showContent(QWidget* context, QWidget* content, SnackKind kind = SnackKind::Error,
                                 int durationMs = kDefaultDurationMs);
    static SnackBar* error(QWidget* context, const QString& text, int durationMs = kDefaultDurationMs) {
        return show(context, text, SnackKind::Error, durationMs);
    }
    static SnackBar* success(QWidget* context, const QString& text, int durationMs = kDefaultDurationMs) {
        return show(context, text, SnackKind::Success, durationMs);
    }
    static SnackBar* warning(QWidget* context, const QString& text, int durationMs = kDefaultDurationMs) {
        return show(context, text, SnackKind::Warning, durationMs);
    }

    // Any colours, with an optional action button at the end.
    static SnackBar* showCustom(QWidget* context, const QString& text, const QColor& background,
                                const QColor& textColor, int durationMs = kDefaultDurationMs,
                                const QString& actionLabel = {}, std::function<void()> action = {});

    // While `control` (or a child of it) has the focus, a snack bar keeps
    // clear of it and of `leyenda` (the explanation shown with it).
    static void setLeyenda(QWidget* control, QWidget* leyenda);

    // The snack bar on show in `context`'s window, or null.
    static SnackBar* current(QWidget* context);

    static QColor colorFor(SnackKind kind);

    SnackKind kind() const { return m_kind; }
    QColor background() const { return m_background; }
    int durationMs() const { return m_durationMs; }
    QString text() const;
    void dismiss();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    SnackBar(QWidget* window, SnackKind kind, int durationMs);
    void place();
    void startTimer();

    QPointer<QWidget> m_window;
    SnackKind m_kind;
    QColor m_background;
    int m_durationMs;
    QLabel* m_label = nullptr;
    QWidget* m_content = nullptr;
};
