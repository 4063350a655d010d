/*
 * Shows a ranking of products as a table, or an animated notice when there is nothing to rank. A
 * load starts in the constructor and at each setVentas(): cargar() asks for the cached ranking,
 * falls back to ranking the sales it holds, stores the rows and lets mostrar() pick the page.
 * Loads may overlap, so a generation number decides which result counts. The columns follow the
 * width of the top-level window, watched through an event filter, and the table is made as tall as
 * its rows. The button in the header opens the full history after a short wait.
 */
#include "widgets/top_productos_chart.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>

#include "navigator.h"
#include "platform/app_context.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_links.h"
#include "services/ranking_productos.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/utils.h"
#include "widgets/app_bar.h"
#include "widgets/modal_overlay.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

namespace {

using models::Json;

// Height of the header and of each row. ajustarColumnas() multiplies it to find the table's
// height, so both must go on using this one value.
constexpr int kTopProductosFila = 34;

// Grey table icon behind a pale pink square crossed by a light sweep every
// four seconds, and the notice below.
class TopProductosAviso : public QWidget {
public:
    explicit TopProductosAviso(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("topProductosPlaceholder"));
        setMinimumHeight(160);
        m_timer.setInterval(40);
        // The phase counts milliseconds from 0 to 3960 in steps of 40, so 100 ticks make one
        // cycle. Only the 60 by 60 area around the square and its icon is repainted; the notice
        // starts at 86, below it.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_fase = (m_fase + 40) % 4000;
            update(QRect(width() / 2 - 30, 20, 60, 60));
        });
    }
    static QString texto() { return QStringLiteral("No hay datos de productos disponibles"); }

protected:
    // The timer runs only while the notice is visible, so it costs nothing while the table page is
    // up. The phase is kept, and the sweep resumes where it stopped.
    void showEvent(QShowEvent*) override { m_timer.start(); }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF cuadro(width() / 2.0 - 20, 30, 40, 40);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::selectedRow());
        p.drawRoundedRect(cuadro, 6, 6);
        // The sweep crosses the square during the first second of each cycle.
        if (m_fase < 1000) {
            // The centre of the light goes from 20 pixels left of the square towards 20 right of
            // it: at phase 500 it is at left - 20 + 80 * 0.5, the middle. With 12 pixels on each
            // side of its centre, the band starts and ends outside the square and does not pop in
            // or out.
            const double x = cuadro.left() - 20 + (cuadro.width() + 40) * m_fase / 1000.0;
            QLinearGradient brillo(x - 12, 0, x + 12, 0);
            brillo.setColorAt(0, QColor(255, 255, 255, 0));
            brillo.setColorAt(0.5, QColor(255, 255, 255, 170));
            brillo.setColorAt(1, QColor(255, 255, 255, 0));
            // The clip must be undone before the icon and the notice are drawn, as both reach
            // beyond the square.
            p.save();
            p.setClipRect(cuadro);
            p.fillRect(cuadro, brillo);
            p.restore();
        }
        // Drawn after the sweep, so the light passes behind the icon. Its 50 pixels share the
        // square's centre, 5 wider on each side.
        p.drawPixmap(QPointF(width() / 2.0 - 25, 25),
                     Theme::iconPixmap(QStringLiteral("table_chart"), Theme::grey(), 50));
        p.setFont(Theme::font(12));
        p.setPen(Theme::grey());
        p.drawText(QRect(8, 86, width() - 16, 40), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, texto());
    }

private:
    QTimer m_timer;
    int m_fase = 0;
};

// The dimmed layer with a spinner and "Consultando información...".
class TopProductosEspera : public ModalOverlay {
public:
    explicit TopProductosEspera(QWidget* context) : ModalOverlay(context, Placement::Center) {
        setObjectName(QStringLiteral("topProductosEspera"));
        setBarrierColor(Theme::busyBarrier());
        setPanelWidth(320);
        // Without the panel's effect, and with its frame transparent, just the spinner and the
        // text stand on the dimmed page.
        panel()->setGraphicsEffect(nullptr);
        panel()->setStyleSheet(QStringLiteral("QFrame#modalPanel { background: transparent; border: none; }"));
        auto* column = new QVBoxLayout;
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(16);
        column->addWidget(new Spinner(40), 0, Qt::AlignHCenter);
        // The colour is written into the rich text, so the label needs no style sheet of its own.
        auto* label = new QLabel(QStringLiteral("<span style=\"color:%1\">Consultando información...</span>")
                                     .arg(Theme::lightPink().name()));
        label->setObjectName(QStringLiteral("topProductosEsperaTexto"));
        label->setFont(Theme::font(12));
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label);
        panelLayout()->addLayout(column);
        // The panel holds nothing to press, so the layer itself is given as the place for the
        // focus.
        setInitialFocus(this);
    }
};

// Enabled is the only flag: the cell can be neither selected nor edited, yet is not painted as
// disabled. The item has no owner until setItem() hands it to the table.
QTableWidgetItem* topProductosCelda(const QString& texto, Qt::Alignment alineacion = Qt::AlignVCenter | Qt::AlignLeft) {
    auto* item = new QTableWidgetItem(texto);
    item->setTextAlignment(alineacion);
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

}  // namespace

// A window over 850 wide gives half its width, others all of it: 850 stays 850, while 851 becomes
// 425.
int TopProductosChart::anchoBase(int anchoVentana) { return anchoVentana > 850 ? anchoVentana / 2 : anchoVentana; }

// A name of exactly kLargoNombre characters is left whole. A longer one ends up three characters
// over that limit, because of the dots.
QString TopProductosChart::nombreCorto(const QString& nombre) {
    return nombre.size() > kLargoNombre ? nombre.left(kLargoNombre) + QStringLiteral("...") : nombre;
}

QString TopProductosChart::cantidadTexto(double cantidad) { return Utils::formatGrouped(cantidad, 0, u',', u'.'); }

TopProductosChart::TopProductosChart(models::Json ventas, QWidget* parent)
    : QWidget(parent), m_ventas(std::move(ventas)) {
    setObjectName(QStringLiteral("TopProductosChart"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pila = new QStackedWidget;
    // The order of the pages is fixed: the notice is 0 and the card with the table is 1. mostrar()
    // and mostrandoTabla() rely on these numbers.
    m_pila->addWidget(new TopProductosAviso);

    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("topProductosCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(
        QStringLiteral("#topProductosCard { background: %1; border-radius: 12px; }").arg(Theme::lightPink().name()));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(12, 10, 12, 12);
    cardLayout->setSpacing(8);
    auto* header = new QHBoxLayout;
    auto* titulo = new QLabel(QStringLiteral("Top 10 Productos Históricos"));
    titulo->setObjectName(QStringLiteral("topProductosTitulo"));
    titulo->setFont(Theme::font(12, QFont::Bold));
    header->addWidget(titulo, 1);
    m_expandir = AppBar::iconButton(QStringLiteral("open_in_full"), QStringLiteral("Ver histórico completo"),
                                    Theme::purple(), 20);
    m_expandir->setObjectName(QStringLiteral("topProductosExpandir"));
    m_expandir->setFocusPolicy(Qt::StrongFocus);
    header->addWidget(m_expandir);
    cardLayout->addLayout(header);

    m_tabla = new QTableWidget(0, 4);
    m_tabla->setObjectName(QStringLiteral("topProductosTabla"));
    m_tabla->setAccessibleName(QStringLiteral("Top 10 Productos Históricos"));
    m_tabla->setHorizontalHeaderLabels(
        {QStringLiteral("#"), QStringLiteral("Producto"), QStringLiteral("Cantidad"), QStringLiteral("Ingresos")});
    m_tabla->horizontalHeaderItem(2)->setTextAlignment(Qt::AlignCenter);
    m_tabla->horizontalHeaderItem(0)->setTextAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    m_tabla->horizontalHeaderItem(1)->setTextAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    m_tabla->horizontalHeaderItem(3)->setTextAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    m_tabla->verticalHeader()->hide();
    m_tabla->verticalHeader()->setDefaultSectionSize(kTopProductosFila);
    m_tabla->horizontalHeader()->setFixedHeight(kTopProductosFila);
    // The user cannot drag the columns; their widths come from ajustarColumnas().
    m_tabla->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_tabla->horizontalHeader()->setHighlightSections(false);
    // The revenue column takes any width left, so no blank band trails the rows.
    m_tabla->horizontalHeader()->setStretchLastSection(true);
    m_tabla->setShowGrid(false);
    m_tabla->setWordWrap(false);
    m_tabla->setTextElideMode(Qt::ElideRight);
    m_tabla->setSelectionMode(QAbstractItemView::NoSelection);
    m_tabla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // No vertical bar is needed because the table is given the height of all its rows.
    m_tabla->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tabla->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_tabla->setFont(Theme::font(9));
    m_tabla->horizontalHeader()->setFont(Theme::font(9, QFont::DemiBold));
    m_tabla->setFrameShape(QFrame::NoFrame);
    m_tabla->setStyleSheet(QStringLiteral("QTableWidget { background: white; border-radius: 8px; }"
                                          "QHeaderView::section { background: %1; border: none; padding: 0 6px; }"
                                          "QTableWidget::item { padding: 0 6px; }")
                               .arg(Theme::lightPink().name()));
    // The table's own width decides whether a horizontal scroll bar needs room, so its resizes are
    // watched too.
    m_tabla->installEventFilter(this);
    cardLayout->addWidget(m_tabla);
    m_pila->addWidget(card);
    layout->addWidget(m_pila);

    connect(m_expandir, &QToolButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al abrir el histórico: "), expandir()); });
    // Picks the starting page before the load, which may still be waiting when the constructor
    // returns. The task is not awaited: it goes on by itself and calls mostrar() again when it
    // ends.
    mostrar();
    auto inicial = cargar();
    (void)inicial;
}

// The rows on screen stay until the new load ends. The new sales are ranked only if no cached
// ranking is found.
void TopProductosChart::setVentas(models::Json ventas) {
    m_ventas = std::move(ventas);
    auto tarea = cargar();
    (void)tarea;
}

bool TopProductosChart::mostrandoTabla() const { return m_pila->currentIndex() == 1; }

QCoro::Task<> TopProductosChart::cargar() {
    // The widget can be destroyed while the coroutine waits. `self` turns null then, and must be
    // checked after each wait before any member is touched.
    QPointer<TopProductosChart> self(this);
    // Each load takes the next number. If load 2 starts while load 1 waits, load 1 later finds 1
    // against 2 and leaves without touching the rows, whichever ends first.
    const int generacion = ++m_generacion;
    ++m_cargando;
    Json filas = Json::array();
    bool ok = true;
    try {
        auto ranking = getTopProductosHistoricos();
        filas = co_await std::move(ranking);
        if (!self) co_return;
    } catch (const std::exception& e) {
        // Not reported: the placeholder stands for a ranking that failed.
        qCWarning(lcUi) << "Ranking de productos no disponible:" << e.what();
        ok = false;
    }
    // Also covers the failed path, where the exception skipped the check inside the try block.
    if (!self) co_return;
    // Counted down before the generation test, so a load that was overtaken is taken off as well.
    --m_cargando;
    if (generacion != m_generacion) co_return;  // a newer list is being ranked
    m_hayRanking = ok;
    // A failure empties the rows, so an earlier table gives way to the notice.
    m_filas = ok ? std::move(filas) : Json::array();
    mostrar();
}

QCoro::Task<Json> TopProductosChart::getTopProductosHistoricos() {
    QPointer<TopProductosChart> self(this);
    // The month list is ranked (and copied) only when no cached one exists.
    auto leyendo = RankingProductos::topCacheadoClasico();
    std::optional<Json> cacheado = co_await std::move(leyendo);
    // A cached ranking that is present but empty still counts as an answer, and the months are not
    // ranked.
    if (cacheado) co_return std::move(*cacheado);
    // If the widget has gone, the empty array only completes the task; cargar() makes its own
    // check and drops it.
    co_return self ? RankingProductos::topDesdeMesesClasico(self->m_ventas) : Json::array();
}

void TopProductosChart::mostrar() {
    const bool tabla = m_hayRanking && m_filas.is_array() && !m_filas.empty();
    m_pila->setCurrentIndex(tabla ? 1 : 0);
    if (!tabla) return;
    // Rows beyond the new count are deleted with their items, and setItem() below replaces those
    // in the rows that stay.
    m_tabla->setRowCount(int(m_filas.size()));
    const QColor rosa = Theme::lightPink();
    int row = 0;
    for (const Json& e : m_filas) {
        // An entry with a missing or mistyped field still takes its row, with an empty name or a
        // zero, so one bad value does not stop the others from showing.
        const QString nombre = e.is_object() && e.contains("producto") && e["producto"].is_string()
                                   ? models::toQString(e["producto"].get<std::string>())
                                   : QString();
        const double cantidad =
            e.is_object() && e.contains("cantidad") && e["cantidad"].is_number() ? e["cantidad"].get<double>() : 0;
        const double subtotal =
            e.is_object() && e.contains("subtotal") && e["subtotal"].is_number() ? e["subtotal"].get<double>() : 0;
        // The rank is the position in the list; the entries are shown in the order they arrive.
        auto* rank = topProductosCelda(QString::number(row + 1));
        auto* producto = topProductosCelda(nombreCorto(nombre));
        producto->setToolTip(nombre);
        auto* unidades = topProductosCelda(cantidadTexto(cantidad), Qt::AlignCenter);
        auto* ingresos = topProductosCelda(Utils::formatCurrency(subtotal));
        const QColor fondo = row % 2 == 0 ? QColor(Qt::white) : rosa;
        for (QTableWidgetItem* item : {rank, producto, unidades, ingresos}) item->setBackground(fondo);
        m_tabla->setItem(row, 0, rank);
        m_tabla->setItem(row, 1, producto);
        m_tabla->setItem(row, 2, unidades);
        m_tabla->setItem(row, 3, ingresos);
        ++row;
    }
    // Comes last because the table's height depends on the number of rows just set.
    ajustarColumnas();
}

void TopProductosChart::ajustarColumnas() {
    const int base = anchoBase(window() ? window()->width() : width());
    // For a window of 1000 the base is 500: 5% would be 25, so the first column takes its minimum
    // of 28, and the others 250, 75 and 150. That makes 503 in all.
    m_tabla->setColumnWidth(0, std::max(28, base * 5 / 100));
    m_tabla->setColumnWidth(1, base * 50 / 100);
    m_tabla->setColumnWidth(2, base * 15 / 100);
    m_tabla->setColumnWidth(3, base * 30 / 100);
    // Room for the horizontal scroll bar when the columns are wider than the table.
    const int columnas = m_tabla->columnWidth(0) + m_tabla->columnWidth(1) + m_tabla->columnWidth(2) + base * 30 / 100;
    // The sum uses the 30% share rather than the last column's real width, which stretching may
    // have enlarged. Ten rows without a scroll bar give 34 * 11 + 2 = 376. Setting the height can
    // resize the table and lead back here through the filter; the same widths then give the same
    // height, and it settles.
    const int scroll = columnas > m_tabla->width() - 2 ? m_tabla->horizontalScrollBar()->sizeHint().height() : 0;
    m_tabla->setFixedHeight(kTopProductosFila * (m_tabla->rowCount() + 1) + scroll + 2);
}

void TopProductosChart::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The top-level window may not be known in the constructor, and changes if the widget is moved
    // to another one. The filter is therefore placed on show, and taken off the former window
    // first.
    if (window() != m_ventanaVigilada) {
        if (m_ventanaVigilada) m_ventanaVigilada->removeEventFilter(this);
        m_ventanaVigilada = window();
        if (m_ventanaVigilada) m_ventanaVigilada->installEventFilter(this);
    }
    ajustarColumnas();
}

bool TopProductosChart::eventFilter(QObject* watched, QEvent* event) {
    // Resizes are only observed: the event still goes on to its target, with the base class giving
    // the result.
    if ((watched == m_ventanaVigilada || watched == m_tabla) && event->type() == QEvent::Resize) ajustarColumnas();
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> TopProductosChart::expandir() {
    QPointer<TopProductosChart> self(this);
    // The layer goes up before the pause, so the page is covered for the whole second.
    auto* espera = new TopProductosEspera(this);
    m_espera = espera;
    espera->open();
    auto pausa = AppContext::instance().clock().sleep(std::chrono::milliseconds(1000));
    co_await std::move(pausa);
    if (!self) co_return;
    // Only the loading layer closes (also when a tap outside already closed
    // it); the screen under it stays.
    if (m_espera) m_espera->finish();
    // Looked up after the pause, when the widget is known to be alive. With no navigator around
    // it, nothing opens.
    Navigator* navigator = Navigator::of(this);
    if (!navigator) co_return;
    // The new screen gets its own copy of the sales, so a later setVentas() does not change what
    // it shows. The push is not awaited, and this task ends without waiting on it.
    auto abriendo = navigator->push(
        ScreenLinks::ventasHistoricasProductos().create(std::make_shared<const models::Json>(m_ventas)));
    (void)abriendo;
}
