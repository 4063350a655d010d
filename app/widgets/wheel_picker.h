#pragma once

#include <QStringList>
#include <QWidget>

// A vertical wheel of entries resting on the selected one. The mouse wheel,
// a drag, the arrow keys or a click on a neighbour turn it.
class WheelPicker : public QWidget {
    Q_OBJECT
public:
    explicit WheelPicker(QWidget* parent = nullptr);

    void setItems(const QStringList& items);
    QStringList items() const { return m_items; }
    void setCurrentIndex(int index);
    int currentIndex() const { return m_current; }
    void setBold(bool bold) {
        m_bold = bold;
        update();
    }
    QSize sizeHint() const override { return QSize(120, kRow * 5); }

    static constexpr int kRow = 34;

Q_SIGNALS:
    // Emitted when the user turns the wheel (not for setCurrentIndex).
    void turned(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void turnTo(int index);

    QStringList m_items;
    int m_current = 0;
    bool m_bold = false;
    int m_pressY = 0;
    int m_pressIndex = 0;
    bool m_dragged = false;
    int m_wheelAccum = 0;
};
