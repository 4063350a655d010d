/*
 * Turns a JSON list of months into a grouped bar chart that scrolls sideways. The static rules at
 * the top do the arithmetic: sorting, axis scale, labels and widths. dibujar() applies them to the
 * current list, rebuilds the series and axes, and ends in colocar(), which sizes the view and
 * fixes the plot area. The axis labels are not Qt Charts' own: pintarEjes() paints them at view
 * repaint from m_ordenados, m_eje and the plot area, so these three must agree. Hovering or
 * clicking a bar leads to mostrarTooltip(), which maps the bar back to widget coordinates.
 */
#include "widgets/ventas_chart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "platform/app_context.h"
#include "providers/pais_provider.h"
#include "utils/clock.h"
#include "utils/pais.h"
#include "utils/utils.h"
#include "widgets/theme.h"

namespace {

using models::Json;

// Text and colour of one bar kind. The strings are UTF-8 and are decoded with fromUtf8 where used;
// the colour carries its alpha in the top byte.
struct VentasChartBarra {
    const char* tooltip;
    const char* leyenda;
    QRgb color;
};

// The position here is the bar number used by ventasChartValor(), the bar sets and the tooltip, so
// a reordering must be matched there. The count 3 is also written out in valorMaximo(),
// mostrarTooltip() and the width formulas.
constexpr std::array<VentasChartBarra, 3> kVentasChartBarras{{
    {"Ventas", "Total Ventas", 0xFFE58AB3},
    {"Abonos", "Total Abonos", 0xFFB8AFFA},
    {"Saldo", "Saldo", 0xFF6B5AA6},
}};

// Leaves room for the upper half of the topmost value label, which is centred on the plot's top
// edge.
constexpr int kVentasChartMargenSuperior = 14;
constexpr int kVentasChartBandaMeses = 46;  // two lines of month label
constexpr int kVentasChartBoton = 40;
const QRgb kVentasChartTooltipFondo = 0xFFFFF3B0;
// The accent's darker shade: the accent pink itself is too light for a label.
const QRgb kVentasChartActual = 0xFFB03A5B;

// Reads a missing key, a non-numeric value or an entry that is not an object as 0, so a malformed
// month draws empty bars instead of throwing.
double ventasChartNumero(const Json& mes, const char* clave) {
    if (!mes.is_object()) return 0;
    const auto it = mes.find(clave);
    return it != mes.end() && it->is_number() ? it->get<double>() : 0;
}

// Same fallback to 0 for whole numbers. A month or year sent as a floating value is truncated, so
// 7.0 becomes 7.
int ventasChartEntero(const Json& mes, const char* clave) {
    if (!mes.is_object()) return 0;
    const auto it = mes.find(clave);
    if (it == mes.end() || !it->is_number()) return 0;
    return it->is_number_integer() ? int(it->get<qint64>()) : int(it->get<double>());
}

// The balance is derived here, not read: a total of 100 with 30 paid gives 70. It turns negative
// when more was paid than sold, which valorMaximo() and mostrarTooltip() allow for.
double ventasChartValor(const Json& mes, int barra) {
    const double total = ventasChartNumero(mes, "total");
    const double abonos = ventasChartNumero(mes, "totalAbonos");
    return barra == 0 ? total : barra == 1 ? abonos : total - abonos;
}

// Takes the day from the application's clock, so the "current month" marks follow that clock and
// not the system date directly.
QDate ventasChartHoy() { return AppContext::instance().clock().now().date(); }

// The three entries above the chart, centred, wrapping onto more rows when
// narrow.
class VentasChartLeyenda : public QWidget {
public:
    explicit VentasChartLeyenda(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("ventasChartLeyenda"));
        setFont(Theme::font(9));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Without this flag the layout would keep the height of a single row and the wrapped rows
        // would be cut off.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // filas() returns at least one row, so the height does not fall below 24 px.
    int heightForWidth(int w) const override { return int(filas(w).size()) * kFila; }
    QSize sizeHint() const override {
        int w = 0;
        for (int a : anchos()) w += a + kEntre;
        return QSize(w, kFila);
    }
    // A zero minimum width lets the window become narrower than the entries side by side; they
    // wrap instead of holding it open.
    QSize minimumSizeHint() const override { return QSize(0, kFila); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QList<int> a = anchos();
        const auto rows = filas(width());
        int y = 0;
        for (const auto& fila : rows) {
            // Starting one gap below zero leaves gaps only between entries: widths 80 and 100 give
            // -18 + 98 + 118 = 198, which is 80 + 18 + 100.
            int total = -kEntre;
            for (int i : fila) total += a[i] + kEntre;
            int x = (width() - total) / 2;
            for (int i : fila) {
                const QRectF box(x, y + (kFila - 16) / 2.0, 16, 16);
                p.setPen(Qt::NoPen);
                p.setBrush(QColor::fromRgba(kVentasChartBarras[size_t(i)].color));
                p.drawRoundedRect(box, 4, 4);
                p.setPen(Theme::mutedText());
                // The text starts 22 px in: the 16 px box plus a 6 px gap, the same 22 that
                // anchos() counts.
                p.drawText(QRect(x + 22, y, a[i] - 22, kFila), Qt::AlignVCenter | Qt::AlignLeft,
                           QString::fromUtf8(kVentasChartBarras[size_t(i)].leyenda));
                x += a[i] + kEntre;
            }
            y += kFila;
        }
    }

private:
    static constexpr int kFila = 24;
    static constexpr int kEntre = 18;
    // Width of each entry: box and gap, text, and 2 px to spare. It measures with the widget's
    // font, which is also the one a painter on this widget starts with.
    QList<int> anchos() const {
        QList<int> out;
        const QFontMetrics fm(font());
        for (const auto& b : kVentasChartBarras) out << 22 + fm.horizontalAdvance(QString::fromUtf8(b.leyenda)) + 2;
        return out;
    }
    // Fills rows greedily and returns entry indices. With widths 80, 100 and 60 in 200 px, the
    // first two take 80 + 18 + 100 = 198 and the third opens a new row. An entry wider than `w`
    // still gets a row, because an empty row accepts whatever comes.
    std::vector<std::vector<int>> filas(int w) const {
        std::vector<std::vector<int>> rows(1);
        int used = 0;
        const QList<int> a = anchos();
        for (int i = 0; i < a.size(); ++i) {
            const int need = (rows.back().empty() ? 0 : kEntre) + a[i];
            if (!rows.back().empty() && used + need > w) {
                rows.emplace_back();
                used = 0;
            }
            // `need` may still include the gap counted for the previous row, so the first entry of
            // a row adds its bare width.
            used += rows.back().empty() ? a[i] : need;
            rows.back().push_back(i);
        }
        return rows;
    }
};

// The chart's view; the axis labels are painted over it.
class VentasChartVista : public QChartView {
public:
    VentasChartVista(QChart* chart, std::function<void(QPainter*)> pintar)
        : QChartView(chart), m_pintar(std::move(pintar)) {}

protected:
    // Runs after the scene's items are drawn, so the labels lie above the bars. The painter works
    // in scene coordinates, which lets the labels scroll with the chart.
    void drawForeground(QPainter* painter, const QRectF& rect) override {
        QChartView::drawForeground(painter, rect);
        if (m_pintar) m_pintar(painter);
    }

private:
    std::function<void(QPainter*)> m_pintar;
};

}  // namespace

// --- The rules ---------------------------------------------------------------

Json VentasChart::ordenar(const Json& ventas) {
    // Anything but an array becomes an empty one, since get_ref to the array type throws on
    // another type.
    Json copia = ventas.is_array() ? ventas : Json::array();
    auto& arr = copia.get_ref<Json::array_t&>();
    // Entries for the same month keep their incoming order. A missing year or month counts as 0
    // and therefore sorts after real dates.
    std::stable_sort(arr.begin(), arr.end(), [](const Json& a, const Json& b) {
        const int ya = ventasChartEntero(a, "anio"), yb = ventasChartEntero(b, "anio");
        return ya != yb ? ya > yb : ventasChartEntero(a, "mes") > ventasChartEntero(b, "mes");
    });
    return copia;
}

double VentasChart::unidadDe(const QString& pais) { return Pais::de(pais).unidadEjeVentas; }

double VentasChart::valorMaximo(const Json& ventas) {
    double maximo = 0;
    if (!ventas.is_array()) return maximo;
    for (const Json& mes : ventas)
        for (int barra = 0; barra < 3; ++barra) maximo = std::max(maximo, ventasChartValor(mes, barra));
    return maximo;
}

// Both values are rounded up to the unit. A largest value of 900,000 with a unit of 50,000 gives
// steps of 250,000 (225,000 rounded up) and a top of 1,100,000 (1,080,000 rounded up). The 20%
// headroom keeps the tallest bar below the plot's edge.
VentasChart::Eje VentasChart::ejeDe(double valorMaximo, double unidad) {
    // With nothing to show, a 0 to 1 axis avoids an empty range and the division by a zero unit.
    if (valorMaximo == 0 || unidad <= 0) return Eje{1, 1};
    return Eje{std::ceil(valorMaximo / 4 / unidad) * unidad, std::ceil(valorMaximo * 1.2 / unidad) * unidad};
}

// An axis of 250,000 up to 1,100,000 yields 0, 250,000, 500,000, 750,000, 1,000,000 and 1,100,000.
QList<double> VentasChart::marcas(const Eje& eje) {
    QList<double> out;
    // A step of zero or less would never reach the maximum, and the loop below would not end.
    if (eje.intervalo <= 0) return {0, eje.maximo};
    for (double v = 0; v < eje.maximo; v += eje.intervalo) out << v;
    out << eje.maximo;
    return out;
}

QString VentasChart::formatoNumero(double valor) { return Utils::formatGrouped(valor, 0, u'.', u','); }

// Month 3 of 2025 becomes "03-25". The second modulo keeps the year part within 0 to 99 for
// negative years too: -1 gives 99.
QString VentasChart::etiquetaMes(int mes, int anio) {
    return QStringLiteral("%1-%2")
        .arg(mes, 2, 10, QLatin1Char('0'))
        .arg(((anio % 100) + 100) % 100, 2, 10, QLatin1Char('0'));
}

bool VentasChart::esMesActual(int mes, int anio, const QDate& hoy) { return hoy.month() == mes && hoy.year() == anio; }

// Twelve months need 120 + 12 * (3 * 16 + 30) + 16 = 1072 px, whatever the window's width.
int VentasChart::anchoGrafico(int meses, int anchoVentana) {
    if (esCompacto(meses)) return anchoVentana + 32;
    // Every group must fit: 60 px a month would cut the older months off.
    const int grupos = kAnchoEje + meses * (3 * anchoBarra(false) + espacioGrupos(false)) + 16;
    return std::max(60 * meses, grupos);
}

// --- The widget --------------------------------------------------------------

VentasChart::VentasChart(models::Json ventas, bool fullscreen, QWidget* parent)
    : QWidget(parent), m_ventas(std::move(ventas)), m_fullscreen(fullscreen) {
    setObjectName(QStringLiteral("VentasChart"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    m_legend = new VentasChartLeyenda;
    layout->addWidget(m_legend);

    m_area = new QWidget;
    m_area->setObjectName(QStringLiteral("ventasChartArea"));
    auto* areaLayout = new QVBoxLayout(m_area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("ventasChartScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // colocar() gives the view a fixed size; a resizable scroll area would stretch it to the
    // viewport instead.
    m_scroll->setWidgetResizable(false);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Also while compact: the chart is a window wide, so inside a half-window
    // card its last months lie beyond the card and are reached by scrolling.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    // The viewport can change height without this widget being resized, for example when the
    // scroll bar appears; eventFilter() picks that up.
    m_scroll->viewport()->installEventFilter(this);
    areaLayout->addWidget(m_scroll);
    if (m_fullscreen) {
        layout->addWidget(m_area, 1);
    } else {
        m_area->setFixedHeight(kAltoEmbebido);
        layout->addWidget(m_area);
    }

    m_chart = new QChart;
    m_chart->legend()->hide();
    m_chart->setBackgroundVisible(false);
    m_chart->setMargins(QMargins(0, 0, 0, 0));
    m_chart->setBackgroundRoundness(0);
    // The view takes ownership of the chart. The callback reads the axis and months at paint time,
    // so new data needs a repaint but no new callback.
    m_view = new VentasChartVista(m_chart, [this](QPainter* p) { pintarEjes(p); });
    m_view->setObjectName(QStringLiteral("ventasChartView"));
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setStyleSheet(QStringLiteral("background: transparent;"));
    m_view->setMouseTracking(true);
    m_scroll->setWidget(m_view);

    const auto boton = [this](const char* nombre, const char* icono, const QString& texto) {
        // The buttons are children of the area and not of the scrolled view, so they stay put
        // while the chart moves. No layout holds them; colocarBotones() places them.
        auto* b = new QToolButton(m_area);
        b->setObjectName(QString::fromLatin1(nombre));
        b->setIcon(Theme::icon(QString::fromLatin1(icono), Qt::white, 22));
        b->setIconSize(QSize(22, 22));
        b->setFixedSize(kVentasChartBoton, kVentasChartBoton);
        b->setCursor(Qt::PointingHandCursor);
        b->setFocusPolicy(Qt::StrongFocus);
        b->setToolTip(texto);
        b->setAccessibleName(texto);
        b->setStyleSheet(
            QStringLiteral("QToolButton { background: rgba(0, 0, 0, 115); border: none; border-radius: %1px; }"
                           "QToolButton:hover { background: rgba(0, 0, 0, 150); }"
                           "QToolButton:focus { border: 2px solid %2; }")
                .arg(kVentasChartBoton / 2)
                .arg(Theme::primary().name()));
        return b;
    };
    // Months run newest first, so scrolling left leads to the more recent ones.
    m_left = boton("scroll_left", "arrow_back", QStringLiteral("Meses más recientes"));
    m_right = boton("scroll_right", "arrow_forward", QStringLiteral("Meses anteriores"));
    connect(m_left, &QToolButton::clicked, this, [this] { desplazar(-kDesplazamiento); });
    connect(m_right, &QToolButton::clicked, this, [this] { desplazar(kDesplazamiento); });

    // Being a child of this widget and outside its layout, the tooltip can float over the legend
    // as well as the chart.
    m_tooltip = new QLabel(this);
    m_tooltip->setObjectName(QStringLiteral("ventasChartTooltip"));
    m_tooltip->setTextFormat(Qt::RichText);
    m_tooltip->setFont(Theme::font(9));
    // Otherwise a tooltip under the pointer would take the mouse events away from the bar and end
    // the hover that shows it.
    m_tooltip->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_tooltip->setStyleSheet(
        QStringLiteral("QLabel { background: %1; color: %2; border-radius: 12px; padding: 8px 12px; }")
            .arg(QColor::fromRgba(kVentasChartTooltipFondo).name(), Theme::text().name()));
    m_tooltip->hide();

    // Must come last: it uses the view, both buttons and the tooltip created above.
    dibujar();
}

void VentasChart::setVentas(models::Json ventas) {
    m_ventas = std::move(ventas);
    dibujar();
}

int VentasChart::scrollPosition() const { return m_scroll->horizontalScrollBar()->value(); }

// Builds the same texts that pintarEjes() paints, in the same order.
QStringList VentasChart::etiquetasMeses() const {
    QStringList out;
    const QDate hoy = ventasChartHoy();
    for (const Json& mes : m_ordenados) {
        const int m = ventasChartEntero(mes, "mes"), a = ventasChartEntero(mes, "anio");
        out << etiquetaMes(m, a) + (esMesActual(m, a, hoy) ? QStringLiteral("\n(Actual)") : QString());
    }
    return out;
}

// Rebuilds the chart from m_ventas. The tooltip goes first because it describes a bar of the old
// list; the sorted months, m_compacto and m_eje come next because the steps after them, up to
// colocar(), depend on them.
void VentasChart::dibujar() {
    ocultarTooltip();
    m_ordenados = ordenar(m_ventas);
    const int n = int(m_ordenados.size());
    m_compacto = esCompacto(n);
    // The country is read once per drawing; a later change shows at the next one.
    m_eje = ejeDe(valorMaximo(m_ordenados), unidadDe(PaisProvider::instance().pais()));

    // Removing the series also deletes them, and with them their hover and click connections. A
    // removed axis, by contrast, passes to the caller and has to be deleted here.
    m_chart->removeAllSeries();
    for (QAbstractAxis* axis : m_chart->axes()) {
        m_chart->removeAxis(axis);
        delete axis;
    }

    auto* series = new QBarSeries;
    const int barra = anchoBarra(m_compacto);
    const int grupo = 3 * barra + espacioGrupos(m_compacto);
    // The bar width is the share of a category filled by the whole group of three: 60 of 100 px,
    // or 0.6, while compact, and 48 of 78 px otherwise.
    series->setBarWidth(double(3 * barra) / grupo);
    for (size_t b = 0; b < kVentasChartBarras.size(); ++b) {
        auto* set = new QBarSet(QString::fromUtf8(kVentasChartBarras[b].tooltip));
        set->setColor(QColor::fromRgba(kVentasChartBarras[b].color));
        set->setBorderColor(Qt::transparent);
        QList<qreal> valores;
        valores.reserve(n);
        // Values follow m_ordenados, so the index reported by a hover or click is also the month's
        // index there.
        for (const Json& mes : m_ordenados) valores << ventasChartValor(mes, int(b));
        set->append(valores);
        series->append(set);
    }
    m_chart->addSeries(series);
    connect(series, &QBarSeries::hovered, this, [this, series](bool status, int index, QBarSet* set) {
        if (status)
            mostrarTooltip(index, int(series->barSets().indexOf(set)));
        else
            ocultarTooltip();
    });
    connect(series, &QBarSeries::clicked, this,
            [this, series](int index, QBarSet* set) { mostrarTooltip(index, int(series->barSets().indexOf(set))); });

    // The axes give the scale; their labels are painted by the view (the
    // value labels need "." grouping and the current month its own look).
    auto* meses = new QBarCategoryAxis;
    QStringList categorias;
    // Plain indices serve as categories because the axis drops duplicates: two entries for the
    // same month would otherwise share one slot and shift the rest.
    for (int i = 0; i < n; ++i) categorias << QString::number(i);
    meses->setCategories(categorias);
    meses->setLabelsVisible(false);
    meses->setGridLineVisible(false);
    meses->setLineVisible(false);
    // An axis must belong to the chart before the series can be attached to it.
    m_chart->addAxis(meses, Qt::AlignBottom);
    series->attachAxis(meses);

    auto* valores = new QValueAxis;
    // pintarEjes() uses this same 0 to maximum scale; a change to one needs the other.
    valores->setRange(0, m_eje.maximo);
    valores->setLabelsVisible(false);
    valores->setGridLineVisible(false);
    valores->setLineVisible(false);
    m_chart->addAxis(valores, Qt::AlignLeft);
    series->attachAxis(valores);
    // The painted labels are not scene items, so a repaint is requested for them explicitly.
    m_view->viewport()->update();

    m_left->setVisible(!m_compacto);
    m_right->setVisible(!m_compacto);
    colocar();
}

// Sizes the chart to its width and the area's height and fixes the plot
// area, so groups start at the left with their own spacing.
void VentasChart::colocar() {
    // Read before the resize, because a shorter range would pull the scroll bar's value down. It
    // is put back at the end, limited to the new range.
    const int previo = m_scroll->horizontalScrollBar()->value();
    const int ventana = window() ? window()->width() : width();
    // Remembered so that eventFilter() can tell whether the window's width has changed since the
    // last layout.
    m_anchoVentana = ventana;
    const int n = int(m_ordenados.size());
    const int ancho = anchoGrafico(n, ventana);
    // The lower bound keeps a usable height while the area has not been laid out yet.
    const int alto = std::max(120, m_scroll->viewport()->height());
    m_view->setFixedSize(ancho, alto);
    const int grupo = 3 * anchoBarra(m_compacto) + espacioGrupos(m_compacto);
    // Three compact months in an 800 px window take 3 * 100 = 300 px and leave the rest empty on
    // the right. When the groups do not fit, the plot is limited to the chart's width and they are
    // squeezed. An empty list still gets the width of one group.
    const int plotAncho = std::max(grupo, std::min(ancho - kAnchoEje - 8, std::max(1, n) * grupo));
    // A 408 px high view leaves 408 - 14 - 46 = 348 px for the bars.
    m_chart->setPlotArea(QRectF(kAnchoEje, kVentasChartMargenSuperior, plotAncho,
                                std::max(40, alto - kVentasChartMargenSuperior - kVentasChartBandaMeses)));
    m_scroll->horizontalScrollBar()->setValue(previo);
    colocarBotones();
}

void VentasChart::colocarBotones() {
    // Half way up, over the bars: at the bottom they covered the month labels.
    const int bar = m_scroll->horizontalScrollBar()->isVisible() ? m_scroll->horizontalScrollBar()->height() : 0;
    const int y = std::max(0, (m_area->height() - bar - kVentasChartBoton) / 2);
    m_left->move(16, y);
    m_right->move(m_area->width() - 16 - kVentasChartBoton, y);
    // The scroll area is a sibling that covers the same space, so the buttons must be stacked
    // above it.
    m_left->raise();
    m_right->raise();
}

void VentasChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    colocar();
}

// A resized viewport needs a full layout only if its height no longer matches the view or the
// window's width changed. Otherwise only the buttons move, which lets the layout settle after
// colocar() itself has made the scroll bar appear or vanish. The event is still passed on.
bool VentasChart::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
        const int ventana = window() ? window()->width() : width();
        if (m_view->height() != m_scroll->viewport()->height() || ventana != m_anchoVentana)
            colocar();
        else
            colocarBotones();
    }
    return QWidget::eventFilter(watched, event);
}

void VentasChart::pintarEjes(QPainter* p) {
    const QRectF plot = m_chart->plotArea();
    if (!plot.isValid()) return;
    p->save();
    p->setRenderHint(QPainter::TextAntialiasing);
    // Values: 0, the multiples of the interval and the maximum, right-aligned
    // in their band. A multiple so close to the maximum that the two would
    // overlap gives way to the maximum.
    p->setFont(Theme::font(8));
    const QFontMetrics fmValor(p->font());
    // Maps a value to a height in the plot: 0 lands on the bottom edge, the maximum on the top
    // edge and half the maximum midway.
    const auto yDe = [&](double v) {
        return plot.bottom() - plot.height() * (m_eje.maximo > 0 ? v / m_eje.maximo : 0);
    };
    const double yMaximo = yDe(m_eje.maximo);
    p->setPen(Qt::black);
    for (double v : marcas(m_eje)) {
        const double y = yDe(v);
        // With a top of 1,050,000 on a 348 px plot, the 1,000,000 mark lies about 16.6 px lower
        // and is skipped if a text line is 17 px high.
        if (v != m_eje.maximo && v != 0 && y - yMaximo < fmValor.height()) continue;
        p->drawText(QRectF(0, y - fmValor.height() / 2.0, kAnchoEje - 10, fmValor.height()),
                    Qt::AlignVCenter | Qt::AlignRight, formatoNumero(v));
    }
    // Months: "MM-yy" under each group; the current one bold, in the accent
    // pink, with "(Actual)" below.
    const int n = int(m_ordenados.size());
    if (n > 0) {
        // The category axis divides the plot into equal slots in the same way, which centres each
        // label under its group.
        const double ancho = plot.width() / n;
        const QDate hoy = ventasChartHoy();
        const QFont normal = Theme::font(10);
        const QFont negrita = Theme::font(10, QFont::Bold);
        for (int i = 0; i < n; ++i) {
            const Json& mes = m_ordenados[size_t(i)];
            const int m = ventasChartEntero(mes, "mes"), a = ventasChartEntero(mes, "anio");
            const bool actual = esMesActual(m, a, hoy);
            p->setFont(actual ? negrita : normal);
            p->setPen(actual ? QColor::fromRgba(kVentasChartActual) : QColor(Qt::black));
            const QString texto = etiquetaMes(m, a) + (actual ? QStringLiteral("\n(Actual)") : QString());
            // The box reaches 20 px past the slot on both sides, so that a label wider than a
            // squeezed group is not cut.
            p->drawText(QRectF(plot.left() + i * ancho - 20, plot.bottom() + 4, ancho + 40, kVentasChartBandaMeses - 4),
                        Qt::AlignHCenter | Qt::AlignTop, texto);
        }
    }
    p->restore();
}

// A press during a running animation stops it and counts from where the bar is now. At 100 in a
// range of 0 to 300, a step of 360 ends at 300.
void VentasChart::desplazar(int delta) {
    QScrollBar* bar = m_scroll->horizontalScrollBar();
    if (m_anim) m_anim->stop();
    const int destino = std::clamp(bar->value() + delta, bar->minimum(), bar->maximum());
    auto* anim = new QPropertyAnimation(bar, "value", this);
    anim->setDuration(500);
    anim->setEasingCurve(QEasingCurve::InOutQuad);
    anim->setStartValue(bar->value());
    anim->setEndValue(destino);
    m_anim = anim;
    // The animation deletes itself when it stops. m_anim is a QPointer and then becomes null, so
    // the check above does not reach a deleted object.
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

// Expects indices that mostrarTooltip() has already checked. The result reads like "03-25 ·
// Actual", then "Ventas: 1.200.000" on a second line with the number in bold.
QString VentasChart::textoTooltip(int grupo, int barra) const {
    const Json& mes = m_ordenados[size_t(grupo)];
    const int m = ventasChartEntero(mes, "mes"), a = ventasChartEntero(mes, "anio");
    QString primera = etiquetaMes(m, a);
    if (esMesActual(m, a, ventasChartHoy())) primera += QStringLiteral(" · Actual");
    return QStringLiteral("%1<br>%2: <b>%3</b>")
        .arg(primera, QString::fromUtf8(kVentasChartBarras[size_t(barra)].tooltip),
             formatoNumero(ventasChartValor(mes, barra)));
}

void VentasChart::mostrarTooltip(int grupo, int barra) {
    // Also catches the -1 that indexOf returns for a bar set that is not found.
    if (grupo < 0 || grupo >= int(m_ordenados.size()) || barra < 0 || barra > 2) {
        ocultarTooltip();
        return;
    }
    m_tooltip->setText(textoTooltip(grupo, barra));
    // The size must be up to date here, since the position below is worked out from it.
    m_tooltip->adjustSize();
    // Above the bar, kept inside the chart.
    QBarSeries* series = m_chart->series().isEmpty() ? nullptr : qobject_cast<QBarSeries*>(m_chart->series().front());
    // A negative balance is placed on the zero line, so the tooltip does not point outside the
    // plot.
    const double valor = std::clamp(ventasChartValor(m_ordenados[size_t(grupo)], barra), 0.0, m_eje.maximo);
    const double ancho = series ? series->barWidth() : 0.5;
    // A group is centred on its index. With a width of 0.6, the bars of group 2 have their centres
    // at 1.8, 2.0 and 2.2.
    const QPointF enGrafico =
        m_chart->mapToPosition(QPointF(grupo - ancho / 2 + ancho * (barra + 0.5) / 3, valor), series);
    // Goes from chart to scene to view and then to this widget; the last step takes in how far the
    // view is scrolled.
    const QPoint enVista = m_view->mapFromScene(m_chart->mapToScene(enGrafico));
    QPoint p = m_view->mapTo(this, enVista) - QPoint(m_tooltip->width() / 2, m_tooltip->height() + 8);
    // The inner max keeps the upper limit from falling below 0 when the tooltip is wider than the
    // widget, as std::clamp requires ordered limits.
    p.setX(std::clamp(p.x(), 0, std::max(0, width() - m_tooltip->width())));
    p.setY(std::clamp(p.y(), 0, std::max(0, height() - m_tooltip->height())));
    m_tooltip->move(p);
    m_tooltip->show();
    m_tooltip->raise();
}

void VentasChart::ocultarTooltip() {
    if (m_tooltip) m_tooltip->hide();
}
