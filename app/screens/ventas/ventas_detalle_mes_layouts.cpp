// What the month detail draws in each width band: the cards or the table,
// the lot breakdowns, the totals, the page bar and the footnote.
#include <QActionGroup>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "providers/pais_provider.h"
#include "screens/common/screen_action.h"
#include "screens/ventas/ventas_detalle_mes.h"
#include "screens/ventas/ventas_detalle_mes_tabla.h"
#include "widgets/page_wrapper.h"
#include "widgets/app_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"
#include "widgets/shadow_effect.h"

namespace {

// The marks ¹, ² and ³ repeat in the labels of the rows and the table headings; a note that
// changes its mark needs the same change there.
const QString kVentasDetalleNota1 = QStringLiteral("¹ Las ganancias son aproximadas. ");
const QString kVentasDetalleNota2 =
    QStringLiteral("² El ingreso varia dependiendo del precio al momento de registrar la venta.");
const QString kVentasDetalleNota3 =
    QStringLiteral("³ El costo depende de la correcta asociación a una orden de compra a partir del 1/07/2025.");
const QString kVentasDetalleNota4 = QStringLiteral("* De esta lista se excluyen los ítems que corresponden a envíos.");

// A missing or null name shows as "Sin nombre". A name that is not text, such as a number, is
// shown in its text form.
QString ventasDetalleNombre(const models::Json& item) {
    const auto it = item.is_object() ? item.find("producto") : item.end();
    if (!item.is_object() || it == item.end() || it->is_null()) return QStringLiteral("Sin nombre");
    QString nombre = models::jsonTextForm(*it);
    // A damaged name of any length must not push the figures off the card.
    constexpr qsizetype kMaximo = 200;
    if (nombre.size() > kMaximo) {
        qsizetype corte = kMaximo;
        // A name of 250 units becomes 200 and the ellipsis. If unit 200 is the first half of a
        // surrogate pair, the cut moves to 199 and the character is dropped whole.
        if (nombre.at(corte - 1).isHighSurrogate()) --corte;  // never half a pair
        nombre = nombre.left(corte) + QChar(0x2026);
    }
    return nombre;
}

// Reads 0 for a price that is missing or not a number, as the other figures of an item do.
double ventasDetallePrecio(const models::Json& item) {
    const auto it = item.is_object() ? item.find("precio") : item.end();
    return item.is_object() && it != item.end() && it->is_number() ? it->get<double>() : 0;
}

// Drops the decimals and groups the thousands in the Colombian manner: 1234567.8 shows as
// 1.234.567.
QString ventasDetalleEntero(double value) {
    return QLocale(QLocale::Spanish, QLocale::Colombia).toString(qint64(value));
}

// The application's style sheet colours every label: a colour goes through its roles.
const char* ventasDetalleRol(const QColor& color) {
    if (color == Theme::mutedText()) return "muted";
    if (color == Theme::grey()) return "faint";
    if (color == Theme::brandDark()) return "heading";
    if (color == Theme::purple()) return "link";
    if (color == Theme::strongPink() || color == Theme::primary()) return "accentTitle";
    return nullptr;
}

QLabel* ventasDetalleLabel(const QString& text, qreal size = 10, int weight = QFont::Normal,
                           const QColor& color = Theme::text()) {
    auto* l = new QLabel(text);
    l->setFont(Theme::font(size, weight));
    if (const char* role = ventasDetalleRol(color)) l->setProperty("role", QString::fromLatin1(role));
    return l;
}

// The gap a box of a widget's own puts between its items.
int ventasDetalleEspaciado(const QWidget* w) {
    return w->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, w);
}

// The lots' grid, in a card or a table row: order, cost and quantity.
void ventasDetalleRejillaLotes(QGridLayout* grid) {
    grid->setContentsMargins(0, 2, 0, 2);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 4);
    grid->setColumnStretch(2, 3);
}

}  // namespace

// A labelled row: the label on one line at the left, cut with an ellipsis,
// the value at the right.
QWidget* VentasDetalleMesScreen::buildRow(const QString& label, const QString& value, bool bold,
                                          const QColor& colorDado) {
    // An invalid colour is the default argument and stands for the normal text colour.
    const QColor color = colorDado.isValid() ? colorDado : Theme::text();
    auto* row = new QWidget;
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 2, 0, 2);
    auto* left = ventasDetalleLabel(label, 10, QFont::Normal, Theme::mutedText());
    left->setMinimumWidth(40);
    // With its wanted width ignored, the label gives way down to 40 px and the figure at the right
    // keeps its room. The tooltip holds the label in full.
    left->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    left->setToolTip(label);
    l->addWidget(left, 1);
    auto* right = ventasDetalleLabel(value, 10.5, bold ? QFont::Bold : QFont::Medium, color);
    right->setObjectName(QStringLiteral("valor"));
    l->addWidget(right, 0, Qt::AlignRight);
    return row;
}

// White, curved corners, a light pink border and a soft shadow.
QFrame* VentasDetalleMesScreen::bevelCard() {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("productoCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setProperty("surface", QStringLiteral("card"));
    // A graphics effect serves a single widget, which takes ownership of it, so a card needs an
    // instance of its own.
    card->setGraphicsEffect(new ShadowEffect(14, QPointF(0, 3), Theme::cardShadow(), card));
    return card;
}

// The object name goes on the label with the figure, not on the column, so a total can be found by
// its name.
QWidget* VentasDetalleMesScreen::buildTotalColumn(const QString& value, const QString& label, const QColor& color,
                                                  const QString& name) {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(4, 2, 4, 2);
    l->setSpacing(0);
    auto* v = ventasDetalleLabel(value, 14, QFont::Bold, color);
    v->setObjectName(name);
    v->setAlignment(Qt::AlignCenter);
    l->addWidget(v);
    auto* t = ventasDetalleLabel(label, 9, QFont::Normal, Theme::mutedText());
    t->setAlignment(Qt::AlignCenter);
    l->addWidget(t);
    return w;
}

namespace {

// Stands in place of the lots in an open card until the costs of the first page are in.
QWidget* ventasDetalleValidando() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("validandoCostos"));
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 2, 0, 2);
    l->addWidget(new Spinner(14));
    l->addWidget(ventasDetalleLabel(QStringLiteral("Validando costos"), 9.5, QFont::Normal, Theme::grey()), 1);
    return w;
}

QToolButton* ventasDetalleChevron(const QString& icon, const QString& tip, const QString& name) {
    QToolButton* b = AppBar::iconButton(icon, tip, Theme::purple(), 24);
    b->setObjectName(name);
    // Strong focus lets the arrow be reached with Tab as well as by a click.
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

}  // namespace

// Builds the fixed parts once: bar, header, scroll area, notes and page bar. What depends on the
// data or the width is left to redraw(), which is why the members it touches must exist before the
// first call.
VentasDetalleMesScreen::VentasDetalleMesScreen(int mes, int anio, ScreenLinks::VentasItems items,
                                               std::optional<int> page, QWidget* parent)
    : QWidget(parent), m_mes(mes), m_anio(anio), m_items(std::move(items)) {
    setObjectName(QStringLiteral("VentasDetalleMesScreen"));
    // A null pointer or a value that is not a list becomes an empty list of the screen's own.
    // After this line m_items is not null, and the methods use it without checking.
    if (!m_items || !m_items->is_array()) m_items = std::make_shared<Json>(Json::array());
    m_carga = std::make_shared<Carga>();
    // Both point to the same list: what a load writes through carga is what the screen draws, and
    // an item that arrives with its costs is not asked for again.
    m_carga->items = m_items;
    // A page past the end (the items changed meanwhile) shows the last one.
    m_paginaActual = std::clamp(page.value_or(0), 0, std::max(0, getTotalPages() - 1));
    // Comes before the first redraw, which formats amounts with the country's currency.
    cargarPais();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("ventasDetalleContenido"));
    auto* layout = new QVBoxLayout(content);
    // The page bar and the totals stay above the home bar.
    layout->setContentsMargins(0, 0, 0, HomeButton::kBarHeight - 30);
    layout->setSpacing(0);

    m_bar = new AppBar(tituloMes(mes, anio), AppBar::Leading::Back);
    connect(m_bar, &AppBar::backRequested, this, [this] { handleBack(); });
    m_sort = m_bar->addAction(QStringLiteral("sort"), QStringLiteral("Ordenar por"));
    m_sort->setObjectName(QStringLiteral("ordenarPor"));
    auto* menu = new QMenu(m_sort);
    auto* grupo = new QActionGroup(menu);
    // The second text of a pair is the key that VentasDetalle::ordenar compares. A key it does not
    // know leaves the items in the order they came.
    const std::pair<QString, QString> claves[] = {{QStringLiteral("Por cantidad"), QStringLiteral("cantidad")},
                                                  {QStringLiteral("Por total"), QStringLiteral("total")},
                                                  {QStringLiteral("Por nombre"), QStringLiteral("nombre")}};
    for (const auto& [texto, clave] : claves) {
        QAction* a = menu->addAction(texto);
        a->setCheckable(true);
        a->setChecked(clave == m_ordenarPor);
        a->setData(clave);
        grupo->addAction(a);
        // The key is copied into the lambda: the pairs live in a local array that is gone when the
        // constructor returns, long before a click.
        connect(a, &QAction::triggered, this, [this, clave = clave] { setOrdenarPor(clave); });
    }
    // redraw() goes through this menu to set the check marks, so it has to be attached before the
    // first redraw.
    m_sort->setMenu(menu);
    m_sort->setPopupMode(QToolButton::InstantPopup);
    m_export = m_bar->addAction(QStringLiteral("file_download"), QStringLiteral("Exportar a Excel"));
    m_export->setObjectName(QStringLiteral("exportarExcel"));
    // A child of the button, drawn on top of it. It belongs to no layout, so resizeEvent has to
    // keep it in the middle.
    m_exportSpinner = new Spinner(18, m_export);
    m_exportSpinner->hide();
    layout->addWidget(m_bar);

    auto* headerHolder = new QWidget;
    auto* holderLayout = new QVBoxLayout(headerHolder);
    holderLayout->setContentsMargins(16, 10, 16, 4);
    m_header = new QWidget;
    m_header->setObjectName(QStringLiteral("totalProductos"));
    m_header->setAttribute(Qt::WA_StyledBackground);
    holderLayout->addWidget(m_header);
    auto* headerLayout = new QHBoxLayout(m_header);
    headerLayout->setContentsMargins(12, 8, 12, 8);
    m_countLabel = ventasDetalleLabel(QStringLiteral("Total de productos"), 11, QFont::DemiBold, Theme::brandDark());
    headerLayout->addWidget(m_countLabel, 1);
    m_countPill = ventasDetalleLabel(QString::number(m_items->size()), 11, QFont::Bold, Theme::purple());
    m_countPill->setObjectName(QStringLiteral("totalProductosPill"));
    m_countPill->setAlignment(Qt::AlignCenter);
    headerLayout->addWidget(m_countPill);
    layout->addWidget(headerHolder);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("ventasDetalleScroll"));
    // The body follows the width of the viewport, so the cards and the table adapt to the window
    // instead of keeping a width of their own.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::StrongFocus);
    m_scroll->setAccessibleName(QStringLiteral("Productos del mes"));
    layout->addWidget(m_scroll, 1);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &VentasDetalleMesScreen::onScroll);

    m_bottom = new QWidget;
    m_bottom->setObjectName(QStringLiteral("ventasDetalleInferior"));
    m_bottomLayout = new QVBoxLayout(m_bottom);
    m_bottomLayout->setContentsMargins(16, 4, 16, 4);
    m_bottomLayout->setSpacing(4);
    // These are the notes for the wide band; redrawBody adds another set under the cards of the
    // other two bands.
    m_footBottom = buildFootnote();
    m_bottomLayout->addWidget(m_footBottom);
    m_pageBar = new QWidget;
    m_pageBar->setObjectName(QStringLiteral("barraPaginas"));
    auto* pageLayout = new QHBoxLayout(m_pageBar);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addStretch(1);
    m_prev = ventasDetalleChevron(QStringLiteral("chevron_left"), QStringLiteral("Página anterior"),
                                  QStringLiteral("paginaAnterior"));
    m_next = ventasDetalleChevron(QStringLiteral("chevron_right"), QStringLiteral("Página siguiente"),
                                  QStringLiteral("paginaSiguiente"));
    m_pageLabel = ventasDetalleLabel(QString(), 10, QFont::Medium, Theme::brandDark());
    m_pageLabel->setObjectName(QStringLiteral("paginaTexto"));
    pageLayout->addWidget(m_prev);
    pageLayout->addWidget(m_pageLabel);
    pageLayout->addWidget(m_next);
    m_bottomLayout->addWidget(m_pageBar);
    layout->addWidget(m_bottom);

    outer->addWidget(new PageWrapper(content, false));

    // No check of the limits is needed here, since cambiarPagina returns on a page outside the
    // range.
    connect(m_prev, &QToolButton::clicked, this, [this] { cambiarPagina(m_paginaActual - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { cambiarPagina(m_paginaActual + 1); });
    connect(m_export, &QToolButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al exportar el archivo: "), exportToExcel()); });
    // A change of country alters the symbol and decimals of every amount. Clearing m_dibujado
    // makes redraw() treat the screen as not yet drawn, while the same code again is ignored.
    connect(&PaisProvider::instance(), &PaisProvider::changed, this, [this] {
        if (PaisProvider::instance().pais() == m_pais) return;
        cargarPais();
        m_dibujado = false;
        redraw();
    });

    // Runs last because it touches the widgets created above. The load below is queued, so it
    // starts from the event loop after the constructor has returned and not in the middle of the
    // construction.
    redraw();
    // The first cost load, for the start page.
    QMetaObject::invokeMethod(
        this, [this] { iniciarCarga(); }, Qt::QueuedConnection);
}

// Draws the rows that redraw() held back while the screen had no size, or draws again if the band
// changed while it was hidden.
void VentasDetalleMesScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_dibujado || banda() != m_bandaDibujada) redraw();
}

void VentasDetalleMesScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Centres the 18 px spinner: in a button 40 px wide it starts at (40 - 18) / 2 = 11.
    m_exportSpinner->move((m_export->width() - 18) / 2, (m_export->height() - 18) / 2);
    // Only crossing a limit between bands rebuilds the screen. Within a band the layouts follow
    // the new width by themselves, so dragging the window edge stays cheap.
    if (bandaPara(event->size().width()) != m_bandaDibujada) {
        m_dibujado = false;
        redraw();
    }
}

// Reaching the end of the list brings the next page: more cards in the narrow band, the following
// page in the medium one.
void VentasDetalleMesScreen::onScroll(int value) {
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // A maximum of 0 means that the whole list fits. Its only value, 0, would otherwise count as
    // the end and turn pages without any scrolling.
    if (banda() == Banda::Ancha || value < bar->maximum() || bar->maximum() == 0) return;
    cargarSiguientePagina();
}

// The one place where state becomes visible: methods change their members and then call this. It
// may be called often, as redrawBody leaves the rows alone when nothing in them changed.
void VentasDetalleMesScreen::redraw() {
    const Banda b = banda();
    m_sort->setVisible(b != Banda::Estrecha);
    m_export->setEnabled(!m_exportando);
    m_export->setIcon(m_exportando ? QIcon() : Theme::icon(QStringLiteral("file_download"), Theme::purple(), 24));
    m_exportSpinner->setVisible(m_exportando);
    // setChecked does not emit triggered, so marking the current key here does not lead back into
    // setOrdenarPor.
    for (QAction* a : m_sort->menu()->actions()) a->setChecked(a->data().toString() == m_ordenarPor);
    m_countLabel->setText(b == Banda::Ancha ? QStringLiteral("Total de productos:")
                                            : QStringLiteral("Total de productos"));
    m_countPill->setText(QString::number(m_items->size()));
    // The rows wait until the screen is sized or shown: at a new widget's
    // default width they would be the narrow cards, built again at once.
    const bool sinMedida = !isVisible() && !testAttribute(Qt::WA_Resized);
    // Setting a style sheet makes Qt restyle the widget, so the header is styled only on a new
    // band or after m_dibujado was cleared, not after each batch of costs.
    if (!sinMedida && (b != m_bandaDibujada || !m_dibujado)) {
        // Narrow and medium: a card with a pill; wide: a strip with a round
        // badge, which grows into a pill for a count of three digits or more.
        Theme::setSurface(m_header, b == Banda::Ancha ? "white" : "card");
        m_countPill->setStyleSheet(
            b == Banda::Ancha
                ? QStringLiteral(
                      "color: white; background: %1; border-radius: 15px; min-width: 30px; min-height: 30px; "
                      "padding: 0px 8px;")
                      .arg(Theme::purpleText().name())
                : QStringLiteral("color: %1; background: %2; border-radius: 10px; padding: 2px 10px;")
                      .arg(Theme::purpleText().name(), Theme::lightPink().name()));
    }
    if (!sinMedida) redrawBody();
    redrawBottom();
    m_bandaDibujada = b;
    // Stays false while the rows are held back, and that is how showEvent knows it still has to
    // draw them.
    m_dibujado = !sinMedida;
    // Emitted at the end, so a listener finds the widgets already in the new state.
    Q_EMIT stateChanged();
}

// Describes what is to be shown in two parts: a frame text for the whole body and one text per
// row. Equal descriptions leave the body as it is, differences in the rows alone may be patched in
// the table, and anything else builds it again. A new value shown in the body must enter one of
// the two, or its changes will not appear.
void VentasDetalleMesScreen::redrawBody() {
    const Banda b = banda();
    const std::vector<int> shown = getItemsPaginados(b == Banda::Estrecha);
    // Rebuilt only when something it shows changed (a load of an item off the page changes nothing here).
    QString marco = QStringLiteral("%1|%2|%3|%4|%5|%6|")
                        .arg(int(b))
                        .arg(m_paginaActual)
                        .arg(m_ordenarPor)
                        .arg(m_pais)
                        .arg(cargandoPagina())
                        .arg(b == Banda::Ancha ? textoTotalCostos() : QString());
    // Each row: its cost and profit, and its lots once the page's costs are
    // in (the cards show them only when open).
    std::vector<QString> filas;
    filas.reserve(shown.size());
    for (const int i : shown) {
        const Json& item = (*m_items)[i];
        const bool abierto = m_expandidos.contains(i);
        // Item 4 open and item 7 closed add "4e7,". Opening a card or changing the order therefore
        // changes the frame, which forces a full rebuild.
        marco += QString::number(i) + (abierto ? u'e' : u',');
        // Seventeen significant digits tell any two different doubles apart, so even the smallest
        // change of cost is noticed.
        QString fila = QString::number(VentasDetalle::costoItem(item), 'g', 17);
        // The last character marks the lots: v while the first page waits, c once the item has its
        // list, - when it is still pending. In the table it is present on every row, and
        // parchearCuerpo relies on that. A closed card shows no lots and gets no mark.
        if (b == Banda::Ancha || abierto)
            fila += m_cargandoCostos ? u'v' : VentasDetalle::tieneCostos(item) ? u'c' : u'-';
        filas.push_back(std::move(fila));
    }
    // Tried before anything is stored, because the patch compares the new texts with those of the
    // body now on show.
    if (parchearCuerpo(marco, filas)) return;
    m_marcoCuerpo = marco;
    m_filasCuerpo = std::move(filas);
    // Keep the place and the focus of the reader across the rebuild.
    QString focused;
    // The focus is remembered by object name, since the widget itself is about to be replaced.
    // Names that include the item index, such as expandir_4, lead back to the same item.
    if (QWidget* f = QApplication::focusWidget(); f && m_scroll->widget() && m_scroll->widget()->isAncestorOf(f))
        focused = f->objectName();
    // A new page in the medium and wide bands starts at its top; the narrow list keeps its place.
    const int scrollValue =
        b != Banda::Estrecha && m_paginaActual != m_paginaDibujada ? 0 : m_scroll->verticalScrollBar()->value();
    // Updated only after the comparison above. It starts at -1, so the first body counts as a new
    // page.
    m_paginaDibujada = m_paginaActual;

    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("ventasDetalleCuerpo"));
    auto* l = new QVBoxLayout(body);
    l->setContentsMargins(16, 8, 16, 16);
    l->setSpacing(12);
    // Cleared before the new body is built and set again only by buildTable. With cards on show it
    // stays null, which tells parchearCuerpo that there are no cells to patch.
    m_tabla = nullptr;
    if (b == Banda::Ancha) {
        l->addWidget(buildTable(shown));
    } else {
        // Between the narrow list and the table, two cards a row: a short
        // window still shows more than one product at a time.
        const int columnas = b == Banda::Media ? 2 : 1;
        auto* tarjetas = new QGridLayout;
        tarjetas->setSpacing(12);
        for (int c = 0; c < columnas; ++c) tarjetas->setColumnStretch(c, 1);
        int k = 0;
        for (const int i : shown) {
            // With two columns, the card at k = 3 goes to row 1, column 1. Aligned to the top, an
            // open card does not stretch its neighbour.
            tarjetas->addWidget(buildCard(i), k / columnas, k % columnas, Qt::AlignTop);
            ++k;
        }
        l->addLayout(tarjetas);
        l->addWidget(buildFootnote());
        if (cargandoPagina()) {
            auto* cargando = new Spinner(28);
            cargando->setObjectName(QStringLiteral("cargandoPagina"));
            l->addWidget(cargando, 0, Qt::AlignHCenter);
        }
    }
    l->addStretch(1);
    {
        // Swapping the body moves the scroll bar. Without the block onScroll could take that for a
        // reader at the end of the list and ask for the next page.
        const QSignalBlocker block(m_scroll->verticalScrollBar());
        // The old body may hold the button whose signal led here: it goes later.
        if (QWidget* old = m_scroll->takeWidget()) {
            old->hide();
            old->deleteLater();
        }
        m_scroll->setWidget(body);
        // The body needs its height before the position is restored, since the bar limits a value
        // to the range it has at that moment.
        body->adjustSize();
        m_scroll->verticalScrollBar()->setValue(scrollValue);
    }
    // If the new body has no widget of that name, for example because the item left the page, the
    // focus is not moved here.
    if (!focused.isEmpty())
        if (auto* w = body->findChild<QWidget*>(focused)) w->setFocus(Qt::OtherFocusReason);
}

// Brings the part under the list up to date: notes, page bar and totals card. The totals card is
// made again on each call, as its figures and its layout both vary.
void VentasDetalleMesScreen::redrawBottom() {
    const Banda b = banda();
    const int pages = getTotalPages();
    // The cards' bands carry the notes under their list: pinned here too,
    // they would take the list's room on a short window.
    m_footBottom->setVisible(b == Banda::Ancha);
    // The narrow band adds pages by scrolling and has no use for the arrows; with a single page
    // there is nowhere to go.
    m_pageBar->setVisible(b != Banda::Estrecha && pages >= 2);
    m_pageLabel->setText(paginaTexto());
    // The same limits that cambiarPagina enforces, shown on the arrows.
    m_prev->setEnabled(m_paginaActual > 0);
    m_next->setEnabled(m_paginaActual + 1 < pages);
    // Deleted later, since a signal from a widget may still be running, and set to null at once so
    // that textosVisibles does not read the old card.
    if (m_totalsCard) {
        m_totalsCard->deleteLater();
        m_totalsCard = nullptr;
    }
    // Below the table's band the totals have no row of their own: the card
    // shows them, also between 800 and 850 px, the window's narrowest.
    if (b != Banda::Ancha && !m_cargandoCostos) {
        m_totalsCard = buildTotalsCard();
        m_bottomLayout->addWidget(m_totalsCard);
    }
}

// Makes new labels on each call, because a widget has one parent and the notes are needed both
// pinned at the bottom and under the cards.
QWidget* VentasDetalleMesScreen::buildFootnote() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("notaPie"));
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 4, 0, 4);
    l->setSpacing(0);
    for (const QString& t : {kVentasDetalleNota1, kVentasDetalleNota2, kVentasDetalleNota3, kVentasDetalleNota4}) {
        auto* label = ventasDetalleLabel(t, 8.5, QFont::Normal, Theme::grey());
        QFont f = label->font();
        f.setItalic(true);
        label->setFont(f);
        label->setWordWrap(true);
        l->addWidget(label);
    }
    return w;
}

QWidget* VentasDetalleMesScreen::buildTotalsCard() {
    QFrame* card = bevelCard();
    card->setObjectName(QStringLiteral("productoCard"));
    auto* wrapper = new QWidget;
    wrapper->setObjectName(QStringLiteral("totalesCard"));
    auto* wl = new QVBoxLayout(wrapper);
    wl->setContentsMargins(0, 4, 0, 4);
    wl->addWidget(card);
    auto* grid = new QGridLayout(card);
    grid->setContentsMargins(12, 8, 12, 8);
    const double ingreso = ingresoTotal();
    const QString costos = textoTotalCostos();
    const QString ganancia = textoGananciaTotal();
    // True just when the cost and the profit read "--" or "Calculando...", so a placeholder is
    // grey and a real amount is not.
    const bool sinValor = m_totalCostos <= 0 || !costosCompletos();
    // Between the narrow list and the table the four fit in one row, which
    // leaves the list more of a short window.
    const bool unaFila = banda() == Banda::Media;
    grid->addWidget(buildTotalColumn(costos, QStringLiteral("Total costos"), sinValor ? Theme::grey() : Theme::text(),
                                     QStringLiteral("totalCostos")),
                    0, 0);
    grid->addWidget(buildTotalColumn(formatCurrency(ingreso), QStringLiteral("Ingreso total"), Theme::strongPink(),
                                     QStringLiteral("ingresoTotal")),
                    0, 1);
    // The third and fourth totals go to (0, 2) and (0, 3) in the medium band, and to (1, 0) and
    // (1, 1), a second row, in the narrow one.
    grid->addWidget(buildTotalColumn(ventasDetalleEntero(unidadesTotal()), QStringLiteral("Unid. vendidas"),
                                     Theme::text(), QStringLiteral("unidadesTotal")),
                    unaFila ? 0 : 1, unaFila ? 2 : 0);
    grid->addWidget(buildTotalColumn(ganancia, QStringLiteral("Ganancia aprox."),
                                     sinValor ? Theme::grey() : Theme::text(), QStringLiteral("gananciaTotal")),
                    unaFila ? 0 : 1, unaFila ? 3 : 1);
    return wrapper;
}

QPushButton* VentasDetalleMesScreen::botonOrden(int index, int row, const QString& numero) {
    auto* orden = new QPushButton(numero);
    // The name joins the item and the row of the lot: the first lot of item 4 is orden_4_1. It has
    // to be the same after a rebuild, as the focus is restored by this name.
    orden->setObjectName(QStringLiteral("orden_%1_%2").arg(index).arg(row));
    orden->setFlat(true);
    orden->setCursor(Qt::PointingHandCursor);
    orden->setToolTip(QStringLiteral("Ver la orden ") + numero);
    orden->setProperty("variant", QStringLiteral("text"));
    orden->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // The number is copied into the lambda, because the button outlives the group it was made
    // from.
    connect(orden, &QPushButton::clicked, this,
            [this, numero] { runAction(this, QStringLiteral("Error al buscar la orden: "), buscarOrden(numero)); });
    return orden;
}

// The card's version of the lots, made of widgets. celdaLotes builds the same content for the
// table, so a change of columns or texts belongs in both.
QWidget* VentasDetalleMesScreen::buildLotes(int index) {
    const std::vector<VentasDetalle::GrupoLote> grupos = VentasDetalle::gruposLotes((*m_items)[index]);
    // Comes up when the item has an empty list, and also when none of its links has an order
    // number, units and a cost above 0.
    if (grupos.empty()) {
        auto* l = ventasDetalleLabel(QStringLiteral("Sin costos registrados"), 9.5, QFont::Normal, Theme::grey());
        l->setObjectName(QStringLiteral("sinCostos"));
        return l;
    }
    auto* table = new QWidget;
    table->setObjectName(QStringLiteral("lotes"));
    table->setMinimumWidth(280);
    auto* grid = new QGridLayout(table);
    ventasDetalleRejillaLotes(grid);
    int col = 0;
    for (const char* h : {"Orden", "Costo", "Cantidad"})
        grid->addWidget(ventasDetalleLabel(QString::fromUtf8(h), 9, QFont::DemiBold, Theme::mutedText()), 0, col++);
    // Row 0 holds the headings, so the lots count from 1, in the grid as in the names of their
    // buttons.
    int row = 1;
    for (const VentasDetalle::GrupoLote& g : grupos) {
        grid->addWidget(botonOrden(index, row, g.orden), row, 0);
        grid->addWidget(ventasDetalleLabel(formatCurrency(g.costo), 9.5), row, 1);
        grid->addWidget(ventasDetalleLabel(QString::number(g.cantidad, 'f', 0), 9.5), row, 2);
        ++row;
    }
    // Sideways scroll in a narrow card.
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("lotesScroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(table);
    // Tab passes over the scroll area and goes straight to the order buttons inside it.
    area->setFocusPolicy(Qt::NoFocus);
    // There is no vertical bar, so the area may not be lower than its table, or the last lots
    // could not be reached.
    area->setMinimumHeight(table->sizeHint().height() + 18);
    return area;
}

// Builds a product's card from its present state. The card is not updated afterwards: opening it
// or receiving its costs replaces it with a new one through redraw().
QWidget* VentasDetalleMesScreen::buildCard(int index) {
    const Json& item = (*m_items)[index];
    QFrame* card = bevelCard();
    auto* l = new QVBoxLayout(card);
    l->setContentsMargins(16, 12, 16, 12);
    l->setSpacing(2);
    auto* nombre = ventasDetalleLabel(ventasDetalleNombre(item), 11.5, QFont::Bold, Theme::text());
    nombre->setObjectName(QStringLiteral("nombreProducto"));
    nombre->setWordWrap(true);
    l->addWidget(nombre);
    l->addWidget(
        buildRow(QStringLiteral("Cantidades vendidas"), ventasDetalleEntero(VentasDetalle::cantidadItem(item))));
    l->addWidget(buildRow(QStringLiteral("Precio U. venta"), formatCurrency(ventasDetallePrecio(item))));
    l->addWidget(buildRow(QStringLiteral("Ingresos x ventas²"), formatCurrency(VentasDetalle::subtotalItem(item)), true,
                          Theme::strongPink()));
    const double costo = VentasDetalle::costoItem(item);
    const bool abierto = m_expandidos.contains(index);
    auto* expandir = new QPushButton;
    expandir->setObjectName(QStringLiteral("expandir_%1").arg(index));
    expandir->setCheckable(true);
    // Set before the signal is connected below; otherwise building an open card would emit toggled
    // and start another redraw inside this one.
    expandir->setChecked(abierto);
    expandir->setFlat(true);
    expandir->setCursor(Qt::PointingHandCursor);
    // The button has no text of its own, only labels laid over it, so a screen reader needs this
    // name.
    expandir->setAccessibleName(QStringLiteral("Costo(s) U. compra"));
    expandir->setProperty("variant", QStringLiteral("text"));
    auto* el = new QHBoxLayout(expandir);
    el->setContentsMargins(4, 4, 4, 4);
    auto* etiqueta = ventasDetalleLabel(QStringLiteral("Costo(s) U. compra³"), 10, QFont::Normal, Theme::mutedText());
    // The labels and the icon lie over the button and would take the click. Letting the mouse
    // through makes the whole row press it.
    etiqueta->setAttribute(Qt::WA_TransparentForMouseEvents);
    el->addWidget(etiqueta, 1);
    auto* valor = ventasDetalleLabel(formatCurrency(costo), 10.5, QFont::Medium);
    valor->setObjectName(QStringLiteral("costoItem"));
    valor->setAttribute(Qt::WA_TransparentForMouseEvents);
    el->addWidget(valor);
    auto* chevron =
        Theme::iconLabel(abierto ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), Theme::purple(), 20);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    el->addWidget(chevron);
    // Without a text of its own the button does not size itself to the labels it carries, so it
    // gets a height to hold them.
    expandir->setMinimumHeight(30);
    // Open rows are kept by item index, so they stay open through a change of order or page.
    // redraw() replaces the card while its own signal is running, which works because the old body
    // is deleted later.
    connect(expandir, &QPushButton::toggled, this, [this, index](bool on) {
        if (on)
            m_expandidos.insert(index);
        else
            m_expandidos.remove(index);
        redraw();
    });
    l->addWidget(expandir);
    if (abierto) l->addWidget(m_cargandoCostos ? ventasDetalleValidando() : buildLotes(index));
    // With a subtotal of 10000 and a cost of 6000 the profit is 4000. Without a cost the subtotal
    // would pass for pure profit, so "--" is shown instead.
    if (costo > 0) {
        l->addWidget(buildRow(QStringLiteral("Ganancia aprox.¹"),
                              formatCurrency(VentasDetalle::subtotalItem(item) - costo), true));
    } else {
        l->addWidget(buildRow(QStringLiteral("Ganancia aprox.¹"), QStringLiteral("--"), false, Theme::grey()));
    }
    return card;
}

namespace {

// The rows' backgrounds: the header and the totals pink, the items striped.
QColor ventasDetalleFondo(int row) { return row % 2 ? QColor(Qt::white) : Theme::background(); }
QColor ventasDetalleCabecera() { return Theme::lightPink(); }

// A text of the table in the colour a label of the same look shows.
TextoTabla* ventasDetalleTexto(const QString& text, qreal size = 10, int weight = QFont::Normal,
                               const QColor& color = Theme::text(), bool ajustar = false) {
    return TablaDetalleMes::texto(text, size, weight, TablaDetalleMes::colorDeRol(ventasDetalleRol(color)), ajustar);
}

}  // namespace

// Returns the content of a cell as a layout item that the table takes in. While the first page
// waits it is a spinner with its text, and later the grid of lots or a note that there are none.
QLayoutItem* VentasDetalleMesScreen::celdaLotes(int index) {
    if (m_cargandoCostos) {
        auto* espera = new QHBoxLayout;
        espera->setContentsMargins(0, 2, 0, 2);
        // A layout that is not yet inside a widget has no style to take its spacing from, so the
        // table's is used. m_tabla must therefore be set before this is called.
        espera->setSpacing(ventasDetalleEspaciado(m_tabla));
        espera->addWidget(new Spinner(14));
        espera->addItem(ventasDetalleTexto(QStringLiteral("Validando costos"), 9.5, QFont::Normal, Theme::grey()));
        espera->setStretch(1, 1);
        return espera;
    }
    const std::vector<VentasDetalle::GrupoLote> grupos = VentasDetalle::gruposLotes((*m_items)[index]);
    if (grupos.empty())
        return ventasDetalleTexto(QStringLiteral("Sin costos registrados"), 9.5, QFont::Normal, Theme::grey());
    auto* grid = new QGridLayout;
    ventasDetalleRejillaLotes(grid);
    int col = 0;
    for (const char* h : {"Orden", "Costo", "Cantidad"})
        grid->addItem(ventasDetalleTexto(QString::fromUtf8(h), 9, QFont::DemiBold, Theme::mutedText()), 0, col++);
    int row = 1;
    for (const VentasDetalle::GrupoLote& g : grupos) {
        grid->addWidget(botonOrden(index, row, g.orden), row, 0);
        grid->addItem(ventasDetalleTexto(formatCurrency(g.costo), 9.5), row, 1);
        grid->addItem(ventasDetalleTexto(QString::number(g.cantidad, 'f', 0), 9.5), row, 2);
        ++row;
    }
    return grid;
}

// A product without costs shows an amount of zero here, while its profit cell shows "--".
QLayoutItem* VentasDetalleMesScreen::celdaCosto(int index) {
    return ventasDetalleTexto(formatCurrency(VentasDetalle::costoItem((*m_items)[index])), 10);
}

// Follows the same rule as the card, so a product shows the same profit at any width.
QLayoutItem* VentasDetalleMesScreen::celdaGanancia(int index) {
    const Json& item = (*m_items)[index];
    const double costo = VentasDetalle::costoItem(item);
    return costo > 0
               ? ventasDetalleTexto(formatCurrency(VentasDetalle::subtotalItem(item) - costo), 10, QFont::DemiBold)
               : ventasDetalleTexto(QStringLiteral("--"), 10, QFont::Normal, Theme::grey());
}

QWidget* VentasDetalleMesScreen::buildTable(const std::vector<int>& shown) {
    auto* table = new TablaDetalleMes;
    table->setObjectName(QStringLiteral("tablaProductos"));
    table->setAttribute(Qt::WA_StyledBackground);
    table->setProperty("surface", QStringLiteral("outlined"));
    // Set before the rows are filled, because celdaLotes reads the spacing from m_tabla.
    m_tabla = table;
    int col = 0;
    // Seven headings for columns 0 to 6. parchearCuerpo replaces columns 2, 4 and 6 by number, so
    // moving a column means changing it there too.
    for (const char* h : {"Nombre del Producto", "Precio U. venta", "Costo U. compra", "Cantidad", "Subtotal costos³",
                          "Ingresos x ventas²", "Ganancia aprox.¹"})
        table->setCelda(0, col++,
                        ventasDetalleTexto(QString::fromUtf8(h), 9.5, QFont::DemiBold, Theme::brandDark(), true));
    table->setFondoFila(0, ventasDetalleCabecera());
    int row = 1;
    for (const int i : shown) {
        const Json& item = (*m_items)[i];
        table->setFondoFila(row, ventasDetalleFondo(row));
        table->setCelda(row, 0, ventasDetalleTexto(ventasDetalleNombre(item), 10, QFont::Medium, Theme::text(), true));
        table->setCelda(row, 1, ventasDetalleTexto(formatCurrency(ventasDetallePrecio(item))));
        table->setCelda(row, 2, celdaLotes(i));
        table->setCelda(row, 3, ventasDetalleTexto(ventasDetalleEntero(VentasDetalle::cantidadItem(item))));
        table->setCelda(row, 4, celdaCosto(i));
        table->setCelda(row, 5,
                        ventasDetalleTexto(formatCurrency(VentasDetalle::subtotalItem(item)), 10, QFont::DemiBold,
                                           Theme::strongPink()));
        table->setCelda(row, 6, celdaGanancia(i));
        ++row;
    }
    const int pages = getTotalPages();
    // The totals close the table on its last page only, yet they cover the whole month: with 30
    // items they appear on page 2, the third. They are not patched: their cost text is part of the
    // frame in redrawBody, so a new total builds the table again.
    if (pages > 0 && m_paginaActual + 1 == pages) {
        const bool sinValor = m_totalCostos <= 0 || !costosCompletos();
        table->setFondoFila(row, ventasDetalleCabecera());
        table->setCelda(row, 0, ventasDetalleTexto(QStringLiteral("Totales"), 10, QFont::Bold, Theme::brandDark()));
        // No content for the price and the lots, which have no total; the row's background is set
        // for the row as a whole.
        table->setCelda(row, 1, nullptr);
        table->setCelda(row, 2, nullptr);
        table->setCelda(row, 3, ventasDetalleTexto(ventasDetalleEntero(unidadesTotal()), 10, QFont::Bold));
        // Once all costs are in, a total of 0 is written as an amount here, where the card would
        // show "--".
        table->setCelda(row, 4,
                        ventasDetalleTexto(costosCompletos() ? formatCurrency(m_totalCostos) : textoTotalCostos(), 10,
                                           QFont::Bold));
        table->setCelda(row, 5,
                        ventasDetalleTexto(formatCurrency(ingresoTotal()), 10, QFont::Bold, Theme::strongPink()));
        table->setCelda(
            row, 6,
            ventasDetalleTexto(textoGananciaTotal(), 10, QFont::Bold, sinValor ? Theme::grey() : Theme::text()));
    }
    return table;
}

// Tries to bring the shown body up to date without a rebuild and returns true when it is correct
// afterwards. An equal frame guarantees the same rows in the same order, so what may differ is
// their costs and lots.
bool VentasDetalleMesScreen::parchearCuerpo(const QString& marco, const std::vector<QString>& filas) {
    if (marco != m_marcoCuerpo || !m_scroll->widget() || filas.size() != m_filasCuerpo.size()) return false;
    if (filas == m_filasCuerpo) return true;
    // Only the table's cells: a new card would take its place in the Tab
    // order after every other card.
    if (!m_tabla) return false;
    const std::vector<int> shown = getItemsPaginados(banda() == Banda::Estrecha);
    if (shown.size() != filas.size()) return false;
    // New order buttons go last in the Tab order: only when every row's lots
    // come at once (the page's costs are in) do they keep the rows' order.
    size_t lotesNuevos = 0;
    // Counts the rows whose mark changed. When the first page becomes ready all 12 go from v to c
    // and are patched; if only 3 of 12 changed, the body is built again.
    for (size_t k = 0; k < filas.size(); ++k) lotesNuevos += filas[k].back() != m_filasCuerpo[k].back() ? 1 : 0;
    if (lotesNuevos != 0 && lotesNuevos != filas.size()) return false;
    QString focused;
    // Replacing a cell of lots can remove the button that has the focus, so its name is kept, as
    // in redrawBody.
    if (QWidget* f = QApplication::focusWidget(); f && m_scroll->widget()->isAncestorOf(f)) focused = f->objectName();
    for (size_t k = 0; k < filas.size(); ++k) {
        if (filas[k] == m_filasCuerpo[k]) continue;
        const int i = shown[k];
        // Row 0 of the table is the header, so the first item shown is row 1.
        const int row = int(k) + 1;
        // The row ends with its lots' mark; before it, its cost.
        if (filas[k].chopped(1) != m_filasCuerpo[k].chopped(1)) {
            m_tabla->setCelda(row, 4, celdaCosto(i));
            m_tabla->setCelda(row, 6, celdaGanancia(i));
        }
        if (filas[k].back() != m_filasCuerpo[k].back()) m_tabla->setCelda(row, 2, celdaLotes(i));
    }
    // Stored only after the cells are replaced, so the next comparison starts from what is really
    // on show.
    m_filasCuerpo = filas;
    if (lotesNuevos != 0) {
        // Every row changed height: the body takes its new size at once, in place.
        const QSignalBlocker block(m_scroll->verticalScrollBar());
        const int scrollValue = m_scroll->verticalScrollBar()->value();
        // Already on since the constructor. It is set again for its effect, which is that the area
        // fits the body anew, and the position is put back afterwards.
        m_scroll->setWidgetResizable(true);
        m_scroll->verticalScrollBar()->setValue(scrollValue);
    }
    if (!focused.isEmpty())
        if (auto* w = m_scroll->widget()->findChild<QWidget*>(focused)) w->setFocus(Qt::OtherFocusReason);
    return true;
}

// Collects the texts by kind of widget and not in reading order: labels, table texts, buttons and
// then the totals card. The table is asked separately because its texts are not labels. The
// buttons that open a card have no text and are left out, though the labels on them are included.
QStringList VentasDetalleMesScreen::textosVisibles() const {
    QStringList out;
    if (!m_scroll->widget()) return out;
    for (const QLabel* l : m_scroll->widget()->findChildren<QLabel*>())
        if (!l->text().isEmpty()) out << l->text();
    if (m_tabla) out << m_tabla->textos();
    for (const QPushButton* b : m_scroll->widget()->findChildren<QPushButton*>())
        if (!b->text().isEmpty()) out << b->text();
    if (m_totalsCard)
        for (const QLabel* l : m_totalsCard->findChildren<QLabel*>()) out << l->text();
    return out;
}
