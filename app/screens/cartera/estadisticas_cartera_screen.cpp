/*
 * Shows the receivables of a period as totals, a ring chart and a legend whose overdue and nearly
 * due rows open their invoices. Chips and date pickers set m_desde and m_hasta, and
 * _cargarEstadisticas() reads that period. Its result goes into m_stats and the two invoice lists,
 * or into m_error or m_aviso, and render() then redraws the screen from those members.
 * m_generation numbers the loads, so an answer overtaken by a newer request is dropped. On
 * opening, the first sale and the years with chips are read before the default period of 30 days.
 */
#include "screens/cartera/estadisticas_cartera_screen.h"

#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

#include "navigator.h"
#include "platform/app_context.h"
#include "screens/cartera/cartera_facturas_page.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_registry.h"
#include "services/http/service_exception.h"
#include "services/session.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/utils.h"
#include "widgets/app_bar.h"
#include "widgets/card.h"
#include "widgets/date_pickers.h"
#include "widgets/no_connection_widget.h"
#include "widgets/spinner.h"
#include "widgets/row_arrows.h"
#include "widgets/theme.h"

namespace {

const QString kEstadisticasUltimoMes = QStringLiteral("Último mes");
const QString kEstadisticasMensajeMes = QStringLiteral("Consultando tu cartera del último mes...");
// 86400 seconds; the 30 days of "Último mes" come to 2592000.
constexpr qint64 kEstadisticasDia = 24 * 3600;

// Goes through the app's clock rather than the system's, so each "now" on this screen follows the
// same source.
QDateTime estadisticasAhora() { return AppContext::instance().clock().now().toLocalTime(); }

// Day and month go without leading zeros, so 5 March 2024 reads "5/3/2024". No date gives an empty
// text, which leaves only "Desde" or "Hasta" on its button.
QString estadisticasFechaCorta(const std::optional<QDateTime>& fecha) {
    return fecha ? QStringLiteral("%1/%2/%3")
                       .arg(fecha->date().day())
                       .arg(fecha->date().month())
                       .arg(fecha->date().year())
                 : QString();
}

QLabel* estadisticasSeccion(const QString& text) {
    auto* label = new QLabel(text);
    label->setFont(Theme::font(13, QFont::DemiBold));
    label->setProperty("role", "heading");
    return label;
}

// Hands the amount label back through value, so the caller's member pointer is valid only after
// this call. The card's layout owns the label from then on.
QWidget* estadisticasStatCard(const QString& title, QLabel*& value) {
    auto* card = new Card;
    card->body()->setContentsMargins(14, 14, 14, 14);
    card->body()->setSpacing(6);
    auto* label = new QLabel(title);
    label->setProperty("role", "muted");
    card->body()->addWidget(label);
    value = new QLabel;
    value->setFont(Theme::font(16, QFont::Bold));
    value->setProperty("role", "heading");
    value->setMinimumWidth(40);
    card->body()->addWidget(value);
    return card;
}

// The circle is 12 px inside a 14 px pixmap; the free pixel on each side keeps its smoothed edge
// from being cut.
QPixmap estadisticasPunto(const QColor& color) {
    QPixmap dot(14, 14);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(dot.rect().adjusted(1, 1, -1, -1));
    return dot;
}

// Reads the amount behind a legend key, and 0 while no period is loaded. A key that matches none
// of the first three counts as totalPagado, so a new key needs its own line here and in
// estadisticasColor().
double estadisticasValor(const std::optional<EstadisticasCartera>& stats, const QString& clave) {
    if (!stats) return 0;
    if (clave == QLatin1String("carteraVencida")) return stats->carteraVencida;
    if (clave == QLatin1String("carteraProximaVencer")) return stats->carteraProximaVencer;
    if (clave == QLatin1String("carteraAlDia")) return stats->carteraAlDia;
    return stats->totalPagado;
}

struct EstadisticasLeyenda {
    const char* clave;
    const char* etiqueta;
};
// The order here is the order of the legend rows and of the chart's sections. renderLegend() pairs
// row i with entry i, so the rows must be built from this same table.
constexpr EstadisticasLeyenda kEstadisticasLeyendas[] = {
    {"carteraVencida", "Cartera Vencida"},
    {"carteraProximaVencer", "Cartera Próxima a Vencerse"},
    {"carteraAlDia", "Cartera al Día"},
    {"totalPagado", "Total Recaudado"},
};

QColor estadisticasColor(const QString& clave) {
    if (clave == QLatin1String("carteraVencida")) return Theme::carteraVencida();
    if (clave == QLatin1String("carteraProximaVencer")) return Theme::carteraProxima();
    if (clave == QLatin1String("carteraAlDia")) return Theme::carteraAlDia();
    return Theme::carteraPagada();
}

}  // namespace

EstadisticasCarteraScreen::EstadisticasCarteraScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("EstadisticasCarteraScreen"));
    m_loadingMessage = kEstadisticasMensajeMes;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(QStringLiteral("Estadísticas de Cartera")));

    // render() selects these pages by number in the order they are added: 0 loading, 1 error, 2
    // content.
    m_body = new QStackedWidget;
    // Loading.
    auto* loadingPage = new QWidget;
    auto* loadingLayout = new QVBoxLayout(loadingPage);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(new Spinner(40), 0, Qt::AlignHCenter);
    m_loadingLabel = new QLabel;
    m_loadingLabel->setObjectName(QStringLiteral("carteraLoadingMessage"));
    m_loadingLabel->setProperty("role", "muted");
    m_loadingLabel->setAlignment(Qt::AlignCenter);
    m_loadingLabel->setWordWrap(true);
    loadingLayout->addWidget(m_loadingLabel);
    loadingLayout->addStretch(1);
    m_body->addWidget(loadingPage);
    // Error.
    m_noConnection = new NoConnectionWidget;
    m_noConnection->offerRetry(true);
    // Trying again reads the dates already chosen, so a failure does not lose the period.
    connect(m_noConnection, &NoConnectionWidget::retryRequested, this,
            [this] { runAction(this, QString(), _cargarEstadisticas()); });
    m_body->addWidget(m_noConnection);

    // Content.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("carteraContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(12);

    auto* periodo = new Card;
    periodo->body()->setContentsMargins(14, 14, 14, 14);
    periodo->body()->setSpacing(10);
    periodo->body()->addWidget(estadisticasSeccion(QStringLiteral("Período")));
    auto* boxes = new QHBoxLayout;
    boxes->setSpacing(12);
    m_desdeBox = new QPushButton;
    m_desdeBox->setObjectName(QStringLiteral("carteraDesde"));
    m_hastaBox = new QPushButton;
    m_hastaBox->setObjectName(QStringLiteral("carteraHasta"));
    for (QPushButton* box : {m_desdeBox, m_hastaBox}) {
        Theme::setVariant(box, QStringLiteral("outlined"));
        box->setIcon(Theme::icon(QStringLiteral("calendar_today"), Theme::purple(), 18));
        box->setMinimumHeight(44);
        box->setCursor(Qt::PointingHandCursor);
        boxes->addWidget(box, 1);
    }
    connect(m_desdeBox, &QPushButton::clicked, this, [this] { runAction(this, QString(), elegirDesde()); });
    connect(m_hastaBox, &QPushButton::clicked, this, [this] { runAction(this, QString(), elegirHasta()); });
    periodo->body()->addLayout(boxes);
    auto* chipScroll = new QScrollArea;
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setFixedHeight(52);
    auto* chipHost = new QWidget;
    m_chipRow = new QHBoxLayout(chipHost);
    m_chipRow->setContentsMargins(0, 4, 0, 4);
    m_chipRow->setSpacing(8);
    // Stands last to push the chips to the left; renderChips() inserts in front of it.
    m_chipRow->addStretch(1);
    chipScroll->setWidget(chipHost);
    periodo->body()->addWidget(chipScroll);
    m_avisoLabel = new QLabel;
    m_avisoLabel->setObjectName(QStringLiteral("carteraAviso"));
    m_avisoLabel->setWordWrap(true);
    m_avisoLabel->setFont(Theme::font(10.5, QFont::DemiBold));
    m_avisoLabel->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::error().name()));
    // The notice and the count of omitted receipts start hidden, and render() shows each only when
    // it has something to say.
    m_avisoLabel->hide();
    periodo->body()->addWidget(m_avisoLabel);
    // Receipts left out because they could not be read: said, never hidden.
    m_omitidasLabel = new QLabel;
    m_omitidasLabel->setObjectName(QStringLiteral("carteraOmitidas"));
    m_omitidasLabel->setWordWrap(true);
    m_omitidasLabel->setProperty("role", "muted");
    m_omitidasLabel->hide();
    periodo->body()->addWidget(m_omitidasLabel);
    column->addWidget(periodo);

    // The period's figures; hidden while the period cannot be read.
    m_cifras = new QWidget;
    auto* cifras = new QVBoxLayout(m_cifras);
    cifras->setContentsMargins(0, 0, 0, 0);
    cifras->setSpacing(12);
    column->addWidget(m_cifras);

    cifras->addWidget(estadisticasSeccion(QStringLiteral("Resumen General")));
    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    cards->addWidget(estadisticasStatCard(QStringLiteral("Total Ventas"), m_totalVentas), 1);
    cards->addWidget(estadisticasStatCard(QStringLiteral("Total Cartera"), m_totalCartera), 1);
    // The two labels exist only since estadisticasStatCard() filled the pointers above, so they
    // can be named only here.
    m_totalVentas->setObjectName(QStringLiteral("carteraTotalVentas"));
    m_totalCartera->setObjectName(QStringLiteral("carteraTotalCartera"));
    cifras->addLayout(cards);

    cifras->addWidget(estadisticasSeccion(QStringLiteral("Distribución de Cartera")));
    auto* chartCard = new Card;
    chartCard->body()->setContentsMargins(8, 8, 8, 8);
    m_chartArea = new QStackedWidget;
    m_chartArea->setFixedHeight(260);
    auto* chart = new QChart;
    // The rows under "Detalle" take the place of the chart's own legend.
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    // Given at construction: a view built empty makes a chart of its own,
    // which setChart() would let go of without deleting, once a visit.
    m_chart = new QChartView(chart);
    m_chart->setObjectName(QStringLiteral("carteraChart"));
    m_chart->setRenderHint(QPainter::Antialiasing);
    m_chart->setInteractive(false);
    m_chart->setFocusPolicy(Qt::NoFocus);
    // Page 0 of the area is the chart and page 1 the empty picture; renderChart() switches between
    // them by these numbers.
    m_chartArea->addWidget(m_chart);
    auto* emptyChart = new QWidget;
    auto* emptyLayout = new QVBoxLayout(emptyChart);
    auto* logo = new QLabel;
    logo->setPixmap(CarteraFacturasPage::logoDesvanecido());
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(logo, 0, Qt::AlignHCenter);
    auto* emptyText = new QLabel(QStringLiteral("No hay datos para mostrar en el período seleccionado."));
    emptyText->setObjectName(QStringLiteral("carteraSinDatos"));
    emptyText->setProperty("role", "muted");
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    emptyLayout->addWidget(emptyText);
    emptyLayout->addStretch(1);
    m_chartArea->addWidget(emptyChart);
    chartCard->body()->addWidget(m_chartArea);
    cifras->addWidget(chartCard);

    cifras->addWidget(estadisticasSeccion(QStringLiteral("Detalle")));
    auto* legendCard = new Card;
    legendCard->body()->setContentsMargins(6, 6, 6, 6);
    legendCard->body()->setSpacing(0);
    m_legend = legendCard->body();
    for (const EstadisticasLeyenda& entry : kEstadisticasLeyendas) {
        const QString clave = QString::fromLatin1(entry.clave);
        auto* row = new QPushButton;
        // The names "valor" and "flecha" given below repeat in every row, and renderLegend() looks
        // them up within one row. It uses the result without a null check, so renaming a label
        // means changing both places.
        row->setObjectName(QStringLiteral("leyenda_") + clave);
        Theme::setVariant(row, QStringLiteral("text"));
        row->setMinimumHeight(48);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(10, 6, 10, 6);
        rowLayout->setSpacing(10);
        auto* dot = new QLabel;
        dot->setPixmap(estadisticasPunto(estadisticasColor(clave)));
        rowLayout->addWidget(dot);
        auto* label = new QLabel(QString::fromUtf8(entry.etiqueta));
        label->setObjectName(QStringLiteral("etiqueta"));
        rowLayout->addWidget(label, 1);
        auto* amount = new QLabel;
        amount->setObjectName(QStringLiteral("valor"));
        amount->setFont(Theme::font(10, QFont::DemiBold));
        rowLayout->addWidget(amount);
        auto* arrow = new QLabel;
        arrow->setObjectName(QStringLiteral("flecha"));
        arrow->setPixmap(Theme::iconPixmap(QStringLiteral("arrow_forward_ios"), Theme::purple(), 16));
        arrow->setFixedWidth(18);
        rowLayout->addWidget(arrow);
        // Lets the mouse through the labels, so pointing at or clicking a text acts on the button
        // under it.
        for (QLabel* l : {dot, label, amount, arrow}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The clave is captured by value because the loop's variable is gone by the time of a
        // click, while the amount is read from m_stats at that moment.
        connect(row, &QPushButton::clicked, this, [this, clave] {
            // Only a row with an amount opens its invoices.
            if (estadisticasValor(m_stats, clave) <= 0) return;
            if (clave == QLatin1String("carteraVencida"))
                _mostrarFacturasVencidas();
            else if (clave == QLatin1String("carteraProximaVencer"))
                _mostrarFacturasProximasAVencer();
        });
        m_legend->addWidget(row);
        m_legendRows.append(row);
    }
    cifras->addWidget(legendCard);
    column->addStretch(1);
    scroll->setWidget(content);
    m_body->addWidget(scroll);
    layout->addWidget(m_body, 1);

    // Draws the loading page with its first message before anything is read, and builds the fixed
    // chips.
    render();
    // Loading starts from the event loop, once the constructor has returned; if the screen is
    // destroyed before that, the call is dropped.
    QMetaObject::invokeMethod(
        this, [this] { runAction(this, QString(), _cargarPrimeraFechaYEstadisticas()); }, Qt::QueuedConnection);
}

// F5 reads the same two dates again; it does not move "Último mes" forward to the present moment.
// While a load is running, the key goes on to the base class.
void EstadisticasCarteraScreen::keyPressEvent(QKeyEvent* event) {
    // The desktop's pull-to-refresh.
    if (event->key() == Qt::Key_F5 && !m_loading) {
        runAction(this, QString(), _cargarEstadisticas());
        return;
    }
    QWidget::keyPressEvent(event);
}

// Runs once after construction. The first read only feeds the "Histórico" chip, the year chips and
// the limits of the pickers, so its failure is logged and the figures are loaded all the same.
// m_loading stays true between the two reads, which keeps the spinner up without a flicker.
QCoro::Task<> EstadisticasCarteraScreen::_cargarPrimeraFechaYEstadisticas() {
    ScreenGuard guard(this);
    m_loading = true;
    render();
    try {
        const QString token = co_await Session::requireToken();
        // The screen can go away during any wait, so the guard is checked before members are
        // touched again.
        if (!guard) co_return;
        auto leyendo = m_service.getPrimeraVentaYAnos(token);
        const CarteraService::PrimeraVentaYAnos leido = co_await std::move(leyendo);
        if (!guard) co_return;
        m_primeraVenta = leido.primera;
        m_anos = leido.anos;
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "cartera: primera fecha y años:" << failureText(e);
        if (!guard) co_return;
    }
    const QDateTime ahora = estadisticasAhora();
    // Kept apart from m_desde and m_hasta, as turning off a chip returns to this opening period.
    m_hasta = m_defaultHasta = ahora;
    m_desde = m_defaultDesde = ahora.addSecs(-30 * kEstadisticasDia);
    m_chip = kEstadisticasUltimoMes;
    // Adds the chips of the years just read and marks "Último mes".
    renderChips();
    co_await _cargarEstadisticas();
}

// Reads the period in m_desde and m_hasta and leaves exactly one outcome: figures, a notice about
// the dates, or an error. Callers set the dates first. Loads may overlap, and only the latest one
// may write its result.
QCoro::Task<> EstadisticasCarteraScreen::_cargarEstadisticas() {
    ScreenGuard guard(this);
    // Raised before the dates are checked, so that an invalid period also stops a read still under
    // way and keeps its figures from appearing under the notice.
    const quint64 generation = ++m_generation;
    // Copies, so the read keeps the dates it started with even if another choice changes the
    // members while it waits.
    const std::optional<QDateTime> desde = m_desde;
    const std::optional<QDateTime> hasta = m_hasta;
    m_error.reset();
    m_aviso.reset();
    // Only the days are compared. From 10:00 to 08:00 of the same day passes, while 6 March to 5
    // March is refused.
    if (desde && hasta && desde->date() > hasta->date()) {
        // Read, it would answer zeros that look like a quiet period.
        m_aviso =
            QStringLiteral("El período no es válido: «Desde» (%1) es posterior a «Hasta» (%2). Elige otras fechas.")
                .arg(estadisticasFechaCorta(desde), estadisticasFechaCorta(hasta));
        olvidarPeriodo();
        m_loading = false;
        // The message belongs to a single load; a later F5 shows the spinner without text unless a
        // chip sets one again.
        m_loadingMessage.reset();
        render();
        co_return;
    }
    m_loading = true;
    render();
    try {
        const QString token = co_await Session::requireToken();
        if (!guard) co_return;
        // One read of the period gives the figures and both lists.
        // Leaving the screen, or another period asked for, stops the read at its next page.
        QPointer<EstadisticasCarteraScreen> self(this);
        // Checks self before m_generation, since the service may ask after the screen is
        // destroyed. With generation 3 here and 4 in the member, the answer is no.
        auto sigue = [self, generation] { return self && generation == self->m_generation; };
        auto cargar = m_service.getPeriodo(token, desde, hasta, sigue);
        const CarteraService::Periodo periodo = co_await std::move(cargar);
        // An overtaken load leaves without touching m_loading, as the newer one still needs the
        // spinner and will end it.
        if (!guard || generation != m_generation) co_return;
        // Lists and figures come from the same read and change with no wait in between, so a
        // legend row cannot open the invoices of another period.
        separarListas(periodo.pendientes);
        m_stats = periodo.estadisticas;
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "cartera: estadísticas:" << failureText(e);
        // The failure of an overtaken load is dropped too; its error must not cover the newer
        // period.
        if (!guard || generation != m_generation) co_return;
        m_error = userMessage(e);
        m_noConnection->setFallo(NoConnectionWidget::falloDe(e));
        // Nothing of the period read before stays under this one's dates.
        olvidarPeriodo();
    }
    m_loading = false;
    m_loadingMessage.reset();
    render();
}

// Figures and lists are always dropped together, so an old list cannot be opened beside an empty
// amount.
void EstadisticasCarteraScreen::olvidarPeriodo() {
    m_stats.reset();
    m_vencidas.clear();
    m_proximas.clear();
}

// One reading of the clock serves the whole pass, so two invoices with the same due date cannot
// fall on different sides. The two tests are independent: an invoice that meets neither stays out
// of both lists.
void EstadisticasCarteraScreen::separarListas(const std::vector<CarteraFactura>& pendientes) {
    const qint64 ahora = CarteraService::relojDe(estadisticasAhora());
    m_vencidas.clear();
    m_proximas.clear();
    for (const CarteraFactura& factura : pendientes) {
        if (CarteraService::esVencida(factura, ahora)) m_vencidas.push_back(factura);
        if (CarteraService::esProximaAVencer(factura, ahora)) m_proximas.push_back(factura);
    }
}

// Sets both dates before loading, so no read starts with one new and one old end. The dates come
// by value because a coroutine can outlive the caller's variables.
QCoro::Task<> EstadisticasCarteraScreen::cambiarPeriodo(QDateTime desde, QDateTime hasta) {
    m_desde = desde;
    m_hasta = hasta;
    co_await _cargarEstadisticas();
}

// Turns a chip into a period and loads it; pressing the marked chip clears it. The label is taken
// by value, as it must last across the wait.
QCoro::Task<> EstadisticasCarteraScreen::_buildQuickFilterChip(QString label) {
    if (m_chip == label) {
        // The highlighted chip goes back to the period of the opening.
        m_chip.reset();
        m_loadingMessage.reset();
        renderChips();
        // The default dates exist only after the opening has set them; before that there is no
        // period to return to and only the mark is cleared.
        if (m_defaultDesde && m_defaultHasta) co_await cambiarPeriodo(*m_defaultDesde, *m_defaultHasta);
        co_return;
    }
    m_chip = label;
    bool esAno = false;
    const int ano = label.toInt(&esAno);
    // Tells year chips from the worded ones: "2023" is a number of four characters, while "Hoy"
    // fails toInt().
    esAno = esAno && label.size() == 4;
    if (label == kEstadisticasUltimoMes)
        m_loadingMessage = kEstadisticasMensajeMes;
    else if (label == QStringLiteral("Histórico"))
        m_loadingMessage = QStringLiteral("El filtro histórico toma un poco más de tiempo...");
    else if (esAno)
        m_loadingMessage = QStringLiteral("El filtro ") + label + QStringLiteral(" toma un poco más de tiempo...");
    else
        m_loadingMessage.reset();
    // Moves the mark at once, before the wait for the read.
    renderChips();

    const QDateTime ahora = estadisticasAhora();
    // Both ends start at now, and that is the whole period for "Hoy", which has no branch below.
    // The other chips move the start, and only a year moves the end as well.
    QDateTime desde = ahora;
    QDateTime hasta = ahora;
    if (label == QStringLiteral("Histórico")) {
        // Goes back to the first of the month of the first sale: a sale on 17 May 2021 gives 1 May
        // 2021 at 00:00. If that sale is unknown, the current start is kept.
        desde = m_primeraVenta
                    ? QDateTime(QDate(m_primeraVenta->date().year(), m_primeraVenta->date().month(), 1), QTime(0, 0))
                    : m_desde.value_or(ahora);
    } else if (label == QStringLiteral("Último día")) {
        desde = ahora.addSecs(-kEstadisticasDia);
    } else if (label == QStringLiteral("Última semana")) {
        desde = ahora.addSecs(-7 * kEstadisticasDia);
    } else if (label == kEstadisticasUltimoMes) {
        desde = ahora.addSecs(-30 * kEstadisticasDia);
    } else if (esAno) {
        // The chip "2023" gives 1 January 2023 to 31 December 2023, both at 00:00.
        desde = QDateTime(QDate(ano, 1, 1), QTime(0, 0));
        hasta = QDateTime(QDate(ano, 12, 31), QTime(0, 0));
    }
    co_await cambiarPeriodo(desde, hasta);
}

// Limits for the start picker: from the first sale, or 2000 when unknown, up to the chosen end, or
// today. It takes everything as arguments and reads no member, so the result depends on nothing
// else.
EstadisticasCarteraScreen::RangoFechas EstadisticasCarteraScreen::rangoDesde(std::optional<QDateTime> primeraVenta,
                                                                             std::optional<QDateTime> desde,
                                                                             std::optional<QDateTime> hasta,
                                                                             QDate hoy) {
    RangoFechas r;
    r.ultima = hasta ? hasta->date() : hoy;
    r.primera = primeraVenta ? primeraVenta->date() : QDate(2000, 1, 1);
    // A first sale or a period end in the future never inverts the range.
    if (r.primera > r.ultima) r.primera = r.ultima;
    // std::clamp needs its lower bound not above the upper, which the line before ensures. With a
    // first sale on 10 March and an end on 5 March, primera drops to 5 March and inicial is 5
    // March too.
    r.inicial = std::clamp(desde ? desde->date() : r.primera, r.primera, r.ultima);
    return r;
}

// Limits for the end picker: never past today, and not before the chosen start. Without a start,
// the first sale is the lower limit, then 2000.
EstadisticasCarteraScreen::RangoFechas EstadisticasCarteraScreen::rangoHasta(std::optional<QDateTime> primeraVenta,
                                                                             std::optional<QDateTime> desde,
                                                                             std::optional<QDateTime> hasta,
                                                                             QDate hoy) {
    RangoFechas r;
    r.ultima = hoy;
    r.primera = desde ? desde->date() : primeraVenta ? primeraVenta->date() : QDate(2000, 1, 1);
    // A start later than today falls back to today, which leaves one day to pick and keeps the
    // bounds in order for std::clamp.
    if (r.primera > r.ultima) r.primera = r.ultima;
    r.inicial = std::clamp(hasta ? hasta->date() : r.ultima, r.primera, r.ultima);
    return r;
}

// Closing the picker without a date changes nothing and starts no load. The limits are worked out
// at the click, from the dates chosen so far.
QCoro::Task<> EstadisticasCarteraScreen::elegirDesde() {
    ScreenGuard guard(this);
    const RangoFechas r = rangoDesde(m_primeraVenta, m_desde, m_hasta, estadisticasAhora().date());
    auto picker = showCustomDatePicker(this, r.inicial, r.primera, r.ultima);
    const std::optional<QDate> elegida = co_await std::move(picker);
    if (!guard || !elegida) co_return;
    // The picker gives only a day, so the start is its first moment, 00:00.
    m_desde = QDateTime(*elegida, QTime(0, 0));
    render();
    co_await _cargarEstadisticas();
}

QCoro::Task<> EstadisticasCarteraScreen::elegirHasta() {
    ScreenGuard guard(this);
    const RangoFechas r = rangoHasta(m_primeraVenta, m_desde, m_hasta, estadisticasAhora().date());
    auto picker = showCustomDatePicker(this, r.inicial, r.primera, r.ultima);
    const std::optional<QDate> elegida = co_await std::move(picker);
    if (!guard || !elegida) co_return;
    m_hasta = QDateTime(*elegida, QTime(0, 0));
    render();
    co_await _cargarEstadisticas();
}

// Turns the figures into chart sections, in legend order. Without figures, or when they add up to
// 0, the result is empty and renderChart() shows the empty picture.
std::vector<EstadisticasCarteraScreen::Seccion> EstadisticasCarteraScreen::_getSections(
    const std::optional<EstadisticasCartera>& stats) {
    std::vector<Seccion> out;
    if (!stats) return out;
    double suma = 0;
    for (const EstadisticasLeyenda& entry : kEstadisticasLeyendas)
        suma += estadisticasValor(stats, QString::fromLatin1(entry.clave));
    // Also keeps the division below away from zero.
    if (suma == 0) return out;
    for (const EstadisticasLeyenda& entry : kEstadisticasLeyendas) {
        const QString clave = QString::fromLatin1(entry.clave);
        const double valor = estadisticasValor(stats, clave);
        // A zero or negative amount has no slice to draw.
        if (valor <= 0) continue;
        Seccion s{clave, valor, estadisticasColor(clave), QString()};
        // Only these two sections carry their share as text. With amounts of 300, 200, 400 and 100
        // the sum is 1000, so overdue reads "30.0%" and collected "10.0%"; the other two slices
        // stay without a label.
        if (clave == QLatin1String("carteraVencida") || clave == QLatin1String("totalPagado"))
            s.texto = QString::number(valor / suma * 100, 'f', 1) + QLatin1Char('%');
        out.push_back(s);
    }
    return out;
}

// Puts the share after the amount: 50 of 200 ends in "(25.0%)". A sum of 0 gives 0.0% instead of a
// division by zero.
QString EstadisticasCarteraScreen::_legendText(double valor, double suma) {
    const double porcentaje = suma > 0 ? valor / suma * 100 : 0.0;
    return Utils::formatCurrency(valor) + QStringLiteral(" (") + QString::number(porcentaje, 'f', 1) +
           QStringLiteral("%)");
}

void EstadisticasCarteraScreen::_mostrarFacturasVencidas() {
    // The page gets its own copy of the list, so a later load on this screen does not change the
    // cards already open. Without a navigator nothing happens.
    if (Navigator* navigator = Navigator::of(this))
        navigator->push(new CarteraFacturasPage(CarteraFacturasPage::Tipo::Vencidas, m_vencidas));
}

void EstadisticasCarteraScreen::_mostrarFacturasProximasAVencer() {
    if (Navigator* navigator = Navigator::of(this))
        navigator->push(new CarteraFacturasPage(CarteraFacturasPage::Tipo::Proximas, m_proximas));
}

// Called on every render, so it rebuilds the buttons only when the labels differ. That also keeps
// a pressed chip alive: its click handler calls this method, and deleting the button there would
// destroy the sender of the signal.
void EstadisticasCarteraScreen::renderChips() {
    QStringList labels = {QStringLiteral("Histórico"), QStringLiteral("Hoy"), QStringLiteral("Último día"),
                          QStringLiteral("Última semana"), kEstadisticasUltimoMes};
    for (int ano : std::as_const(m_anos)) labels << QString::number(ano);
    // Compares count and texts in order, and stops at the first difference.
    bool same = m_chips.size() == labels.size();
    for (int i = 0; same && i < labels.size(); ++i) same = m_chips[i]->text() == labels[i];
    if (!same) {
        qDeleteAll(m_chips);
        m_chips.clear();
        for (const QString& label : std::as_const(labels)) {
            auto* chip = new QPushButton(label);
            chip->setObjectName(QStringLiteral("chip_") + label);
            Theme::setVariant(chip, QStringLiteral("chip"));
            chip->setCheckable(true);
            chip->setCursor(Qt::PointingHandCursor);
            moveAlongRowWithArrows(chip);
            connect(chip, &QPushButton::clicked, this, [this, label] {
                renderChips();  // the check mark follows the state, not the click
                runAction(this, QString(), _buildQuickFilterChip(label));
            });
            // The last item is the stretch, so count() - 1 is the place just before it: the first
            // chip goes to 0, the next to 1.
            m_chipRow->insertWidget(m_chipRow->count() - 1, chip);
            m_chips.append(chip);
        }
    }
    // When m_chip is empty it equals no text, so every chip is left unmarked.
    for (QPushButton* chip : std::as_const(m_chips)) chip->setChecked(m_chip == chip->text());
}

void EstadisticasCarteraScreen::renderChart() {
    const std::vector<Seccion> secciones = _getSections(m_stats);
    m_chartArea->setCurrentIndex(secciones.empty() ? 1 : 0);
    QChart* chart = m_chart->chart();
    // Deletes the old series as well as removing it, so redrawing neither piles up rings nor leaks
    // them.
    chart->removeAllSeries();
    // Leaves before a series is created, as nothing would take ownership of it.
    if (secciones.empty()) return;
    auto* series = new QPieSeries;
    // The hole makes a ring: between 0.5 and 0.9 of the plot's size, each side of it is 0.2 thick.
    series->setHoleSize(0.5);
    series->setPieSize(0.9);
    for (const Seccion& s : secciones) {
        // The chart refuses a value that is not a finite amount (it answers
        // no slice): such a section is left out, never a crash.
        QPieSlice* slice = std::isfinite(s.valor) && s.valor >= 0 ? series->append(s.texto, s.valor) : nullptr;
        if (!slice) continue;
        slice->setColor(s.color);
        slice->setBorderColor(Qt::white);  // the small gap between sections
        slice->setBorderWidth(3);
        if (!s.texto.isEmpty()) {
            slice->setLabelVisible(true);
            slice->setLabelPosition(QPieSlice::LabelInsideNormal);
            slice->setLabelColor(Qt::white);
            slice->setLabelFont(Theme::font(10, QFont::Bold));
        }
    }
    // The chart owns the series from here on.
    chart->addSeries(series);
}

// Writes amounts and shares into the rows built by the constructor, and makes a row clickable only
// while it has invoices to open. The sum takes in all four entries, so the shares use the same
// base as the chart's labels.
void EstadisticasCarteraScreen::renderLegend() {
    double suma = 0;
    for (const EstadisticasLeyenda& entry : kEstadisticasLeyendas)
        suma += estadisticasValor(m_stats, QString::fromLatin1(entry.clave));
    for (int i = 0; i < m_legendRows.size(); ++i) {
        const QString clave = QString::fromLatin1(kEstadisticasLeyendas[i].clave);
        const double valor = estadisticasValor(m_stats, clave);
        QPushButton* row = m_legendRows[i];
        row->findChild<QLabel*>(QStringLiteral("valor"))->setText(_legendText(valor, suma));
        const bool abre =
            (clave == QLatin1String("carteraVencida") || clave == QLatin1String("carteraProximaVencer")) && valor > 0;
        row->findChild<QLabel*>(QStringLiteral("flecha"))->setVisible(abre);
        // A row that opens nothing takes neither clicks nor focus, and keeps its colours.
        row->setAttribute(Qt::WA_TransparentForMouseEvents, !abre);
        row->setFocusPolicy(abre ? Qt::StrongFocus : Qt::NoFocus);
        row->setCursor(abre ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
}

// Redraws everything from the members and can be called at any time. It starts no load and, the
// chips' mark included, only reflects the state.
void EstadisticasCarteraScreen::render() {
    m_loadingLabel->setText(m_loadingMessage.value_or(QString()));
    // Loading wins over an error, and an error over content. A notice counts as content because
    // its text sits on the period card. With none of them, the loading page stays.
    const int page = m_loading ? 0 : m_error ? 1 : (m_stats || m_aviso) ? 2 : 0;
    m_avisoLabel->setText(m_aviso.value_or(QString()));
    m_avisoLabel->setVisible(m_aviso.has_value());
    m_cifras->setVisible(!m_aviso);
    // A count of 0 still sets a text, but the label is hidden below.
    const qint64 omitidas = m_stats && !m_aviso ? m_stats->omitidas : 0;
    m_omitidasLabel->setText(omitidas == 1 ? QStringLiteral("1 recibo no se pudo leer y no se cuenta en estas cifras.")
                                           : QString::number(omitidas) +
                                                 QStringLiteral(" recibos no se pudieron leer y no se cuentan en "
                                                                "estas cifras."));
    m_omitidasLabel->setVisible(omitidas > 0);
    // Must be read before the page changes, as it tells whether content is only now appearing.
    const bool wasLoading = m_body->currentIndex() == 0;
    m_body->setCurrentIndex(page);
    m_desdeBox->setText(QStringLiteral("Desde   ") + estadisticasFechaCorta(m_desde));
    m_hastaBox->setText(QStringLiteral("Hasta   ") + estadisticasFechaCorta(m_hasta));
    // Without figures the old totals stay in the labels, but out of sight: content without m_stats
    // means a notice, and then m_cifras is hidden.
    if (m_stats) {
        m_totalVentas->setText(Utils::formatCurrency(m_stats->totalVentas));
        m_totalCartera->setText(Utils::formatCurrency(m_stats->carteraVencida + m_stats->carteraAlDia));
    }
    renderChips();
    renderChart();
    renderLegend();
    // Gives the keyboard a starting point when the content appears, but only if no widget here
    // already has the focus, so a refresh does not pull it away.
    if (page == 2 && wasLoading && isVisible() && !focusWidget()) m_desdeBox->setFocus();
    // Comes last, so a listener finds the page, texts and chart already up to date.
    Q_EMIT stateChanged();
}

// Runs as the program starts, before any screen exists. Only the function is stored then; a screen
// is built each time the function is called.
[[maybe_unused]] const bool estadisticasCarteraRegistered = ScreenRegistry::registerScreen(
    QStringLiteral("EstadisticasCarteraScreen"), [] { return new EstadisticasCarteraScreen; });
