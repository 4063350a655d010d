#pragma once

#include <QColor>
#include <QMargins>
#include <QWidget>

// The coloured status badge of invoices, instalments and tasks. The label
// keeps the letters it was given; the colour and icon come from its
// lower-cased form.
class EstadoChip : public QWidget {
    Q_OBJECT
public:
    struct Style {
        QColor color;
        QString icon;
    };

    EstadoChip(QString estado, qreal fontSize, QMargins insets = QMargins(10, 4, 10, 4), qreal borderRadius = 999,
               QWidget* parent = nullptr);

    static Style _stateStyle(const QString& estado);

    QString estado() const { return m_estado; }
    Style style() const { return _stateStyle(m_estado); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_estado;
    qreal m_fontSize;
    QMargins m_insets;
    qreal m_radius;
};
