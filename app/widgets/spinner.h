/*
 * Draws a turning ring whose timer runs from show to hide, so a hidden spinner asks for no
 * repaints.
 */
#pragma once

#include <QWidget>

// The indeterminate progress ring of the kit.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int diameter = 36, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(m_diameter, m_diameter); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int m_diameter;
    int m_angle = 0;
    // Id of the running timer; 0 means stopped.
    int m_timer = 0;
};
