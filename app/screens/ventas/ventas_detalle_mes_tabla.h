#pragma once

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QLayoutItem>
#include <QString>
#include <QStringList>
#include <vector>

class QGridLayout;
class QPainter;

// A text the month's table paints, measured and laid out as a label of the
// same font and wrapping would be, so the table keeps a label grid's looks
// without a widget per text.
class TextoTabla : public QLayoutItem {
public:
    TextoTabla(QString texto, QFont font, QColor color, bool ajustar);

    const QString& texto() const { return m_texto; }
    void paint(QPainter& painter) const;

    QSize sizeHint() const override { return m_sizeHint; }
    QSize minimumSize() const override { return m_minimo; }
    QSize maximumSize() const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool isEmpty() const override { return false; }
    void setGeometry(const QRect& rect) override { m_rect = rect; }
    QRect geometry() const override { return m_rect; }
    bool hasHeightForWidth() const override { return m_ajustar; }
    int heightForWidth(int width) const override;

private:
    QSize medida(int width) const;
    int banderas() const;

    QString m_texto;
    QFont m_font;
    QColor m_color;
    bool m_ajustar;
    QSize m_sizeHint;
    QSize m_minimo;
    QRect m_rect;
    mutable int m_anchoMedido = -1;
    mutable int m_altoMedido = 0;
};

// The wide band's table of a month's products: one widget that paints its
// rows' backgrounds and texts. Only what she can press or what moves (an
// order's button, the wait's ring) is a child widget: a widget per cell is
// polished against the whole style sheet, which made the screen slow to open.
class TablaDetalleMes : public QFrame {
public:
    static constexpr int kColumnas = 7;

    explicit TablaDetalleMes(QWidget* parent = nullptr);

    // The colour a label of `role` (null: none) shows under the
    // application's style sheet.
    static QColor colorDeRol(const char* role);
    static TextoTabla* texto(const QString& texto, qreal size, int weight, const QColor& color, bool ajustar = false);

    void setFondoFila(int fila, const QColor& fondo);
    // The cell's content inside its margins, in place of what it held (its
    // widgets are let go later: one may hold the signal being handled).
    // Null leaves the cell empty.
    void setCelda(int fila, int columna, QLayoutItem* contenido);
    // The painted texts, row by row.
    QStringList textos() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QGridLayout* m_grid;
    std::vector<QColor> m_fondos;
};
