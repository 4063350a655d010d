#pragma once

#include <QDate>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "models/json_read.h"

class QAbstractButton;
class QBarSeries;
class QBarSet;
class QChart;
class QChartView;
class QLabel;
class QPainter;
class QPropertyAnimation;
class QScrollArea;
class QToolButton;

// The month list as a grouped bar chart: per month what was sold, what was
// paid and what is still owed, newest month first. A pure view of the list
// it is given; only its horizontal scroll position survives a new list.
class VentasChart : public QWidget {
    Q_OBJECT
public:
    // The value axis: labels every `intervalo` from 0, and at `maximo`.
    struct Eje {
        double intervalo = 1;
        double maximo = 1;
    };

    static constexpr int kAnchoEje = 120;        // band of the value labels
    static constexpr int kAltoEmbebido = 408;    // the chart area inside the classic home
    static constexpr int kDesplazamiento = 360;  // one press of a scroll button
    static constexpr int kMesesCompacto = 7;     // fewer months: compact

    explicit VentasChart(models::Json ventas = models::Json::array(), bool fullscreen = false,
                         QWidget* parent = nullptr);

    // Draws the new list, keeping the scroll position.
    void setVentas(models::Json ventas);
    const models::Json& ventas() const { return m_ventas; }
    bool fullscreen() const { return m_fullscreen; }

    // The rules the drawing follows.
    // A copy of the months, newest first (the caller's list keeps its order).
    static models::Json ordenar(const models::Json& ventas);
    static bool esCompacto(int meses) { return meses < kMesesCompacto; }
    // The step the axis is rounded to, by country (any other code as Colombia).
    static double unidadDe(const QString& pais);
    // The largest of every month's sales, payments and balance; never below 0.
    static double valorMaximo(const models::Json& ventas);
    static Eje ejeDe(double valorMaximo, double unidad);
    // The values labelled on the axis: 0, each multiple of the interval
    // below the maximum, and the maximum.
    static QList<double> marcas(const Eje& eje);
    // Thousands grouped with "." and no decimals, whatever the country.
    static QString formatoNumero(double valor);
    // "MM-yy" of a month.
    static QString etiquetaMes(int mes, int anio);
    static bool esMesActual(int mes, int anio, const QDate& hoy);
    // How wide the chart is laid out: a little wider than the window while
    // compact, otherwise wide enough for every group of bars.
    static int anchoGrafico(int meses, int anchoVentana);
    static int anchoBarra(bool compacto) { return compacto ? 20 : 16; }
    static int espacioGrupos(bool compacto) { return compacto ? 40 : 30; }

    // What is on show, for tests and the benchmark.
    bool compacto() const { return m_compacto; }
    Eje eje() const { return m_eje; }
    QStringList etiquetasMeses() const;
    QToolButton* scrollLeftButton() const { return m_left; }
    QToolButton* scrollRightButton() const { return m_right; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QChartView* chartView() const { return m_view; }
    QWidget* legend() const { return m_legend; }
    QLabel* tooltip() const { return m_tooltip; }
    int scrollPosition() const;

    // The tooltip of one bar (0 Ventas, 1 Abonos, 2 Saldo) of a group; an
    // index outside the list hides it.
    void mostrarTooltip(int grupo, int barra);
    void ocultarTooltip();
    // Animates the scroll by `delta` px (kept within the scroll's extent).
    void desplazar(int delta);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void dibujar();
    void colocar();
    void colocarBotones();
    void pintarEjes(QPainter* painter);
    QString textoTooltip(int grupo, int barra) const;

    models::Json m_ventas;
    models::Json m_ordenados;
    bool m_fullscreen = false;
    bool m_compacto = true;
    Eje m_eje;
    int m_anchoVentana = -1;

    QWidget* m_legend = nullptr;
    QWidget* m_area = nullptr;
    QScrollArea* m_scroll = nullptr;
    QChartView* m_view = nullptr;
    QChart* m_chart = nullptr;
    QToolButton* m_left = nullptr;
    QToolButton* m_right = nullptr;
    QLabel* m_tooltip = nullptr;
    QPointer<QPropertyAnimation> m_anim;
};
