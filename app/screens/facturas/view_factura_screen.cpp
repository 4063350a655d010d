/*
 * Builds the detail screen of one receipt: a header tab, a tab of lines and a tab of instalments,
 * all drawn from the copy held in m_factura. User actions run as coroutines: they ask controles()
 * what the receipt's state permits, open a dialog or another screen, call a service, and pass the
 * receipt that comes back to mostrarFactura, which stores it and redraws. The screen can go away
 * during a co_await, so these coroutines test a ScreenGuard before they touch members again. The
 * date and state being edited live in members of their own, so a receipt that arrives during an
 * edit does not overwrite them. A receipt found to be gone passes through mostrarEliminada, and
 * the screen then stays in its deleted form.
 */
#include "screens/facturas/view_factura_screen.h"

#include <algorithm>

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_links.h"
#include "screens/facturas/factura_detalle_listas.h"
#include "screens/facturas/factura_ui.h"
#include "services/abono_service.h"
#include "services/cache_service.h"
#include "services/factura_service.h"
#include "services/http/service_exception.h"
#include "services/recibo_acciones.h"
#include "services/recibo_pendientes.h"
#include "screens/facturas/item_factura_lineas.h"
#include "services/session.h"
#include "services/storage_service.h"
#include "utils/log.h"
#include "widgets/aviso_pendiente.h"
#include "widgets/app_bar.h"
#include "widgets/confirm_dialog.h"
#include "widgets/date_pickers.h"
#include "widgets/estado_chip.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/unsaved_changes.h"
#include "widgets/shadow_effect.h"

namespace {

// Registers the factory while the program's static objects are initialised, so other screens can
// open this one through ScreenLinks without knowing its class. The comma expression runs set() for
// its effect and yields true, which gives the constant a value to hold.
const bool kViewFacturaLinked = (ScreenLinks::viewFactura().set([](Factura f, std::optional<QString> origen, int tab) {
    return new ViewFacturaScreen(std::move(f), std::move(origen), tab);
}),
                                 true);

const QString kViewFacturaNoToken = QStringLiteral("No hay token de autenticación");

// The card of the header tab: a title line (with room for controls), a
// divider and rows of label and value.
class EncabezadoCard : public QWidget {
public:
    explicit EncabezadoCard(const QString& titulo, QWidget* parent = nullptr) : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 18, 24, 20);
        layout->setSpacing(10);
        titleRow = new QHBoxLayout;
        titleRow->setSpacing(6);
        auto* title = new QLabel(titulo);
        title->setFont(Theme::font(12, QFont::Bold));
        Theme::setRole(title, "heading");
        // The title takes all the spare width, so buttons appended to titleRow later end up at the
        // right edge.
        titleRow->addWidget(title, 1);
        layout->addLayout(titleRow);
        layout->addWidget(FacturaUi::divisor());
        rows = new QVBoxLayout;
        rows->setSpacing(8);
        layout->addLayout(rows);
    }

    // Appends one row and returns its value label, or null when a control takes the value's place;
    // valor and color are then ignored. The name is kept as passed in the property "etiqueta" of
    // both labels, and that is what valorEncabezado and tieneFilaEncabezado search by.
    QLabel* addRow(const QString& etiqueta, const QString& valor, QWidget* control = nullptr,
                   const QColor& color = Theme::text()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        // The colon is added only when missing: "Total" shows as "Total:" and "Estado:" stays as
        // it is. The property below keeps the name without this change, so a lookup has to use
        // "Total" but "Estado:".
        auto* label = new QLabel(etiqueta + (etiqueta.endsWith(QLatin1Char(':')) ? QString() : QStringLiteral(":")));
        label->setObjectName(QStringLiteral("etiqueta"));
        label->setProperty("etiqueta", etiqueta);
        label->setFont(Theme::font(10));
        Theme::setRole(label, "muted");
        label->setMinimumWidth(120);
        row->addWidget(label);
        QLabel* value = nullptr;
        if (control) {
            row->addStretch(1);
            row->addWidget(control);
            label->setBuddy(control);
        } else {
            // A damaged value of any length is cut before the label lays it out.
            QString texto = FacturaUi::acotado(valor);
            // A result shorter than the input means that acotado cut it, and the ellipsis tells
            // the reader so.
            if (texto.size() < valor.size()) texto += QChar(0x2026);
            // The colour goes in the text: the style sheet sets every label's.
            value = new QLabel(
                QStringLiteral("<span style=\"color:%1\">%2</span>").arg(color.name(), texto.toHtmlEscaped()));
            // The label reads its text as HTML, which is why the value is escaped first: a name
            // holding "<" would otherwise be taken for the start of a tag and vanish from the
            // card.
            value->setTextFormat(Qt::RichText);
            value->setObjectName(QStringLiteral("valor"));
            value->setProperty("etiqueta", etiqueta);
            // The label's own text() returns the span with its markup, so the plain text is kept
            // here for valorEncabezado.
            value->setProperty("texto", texto);
            value->setFont(Theme::font(10.5, QFont::DemiBold));
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            value->setWordWrap(true);
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            row->addWidget(value, 1);
        }
        rows->addLayout(row);
        return value;
    }

    QHBoxLayout* titleRow = nullptr;
    QVBoxLayout* rows = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        FacturaUi::pintarTarjeta(&p, rect(), QStyle::State_None);
    }
};

// The button comes back without a parent: the caller must give it one. No layout holds it either,
// so placeButtons has to size and position it above the list.
QPushButton* botonFlotanteFactura(const QString& texto, const QString& icono, const QString& name) {
    auto* b = new QPushButton(Theme::icon(icono, Qt::white, 20), texto);
    b->setObjectName(name);
    b->setMinimumHeight(48);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(Theme::font(10.5, QFont::DemiBold));
    Theme::setVariant(b, QStringLiteral("filled"));
    b->setGraphicsEffect(new ShadowEffect(16, QPointF(0, 4), Theme::floatingButtonShadow(), b));
    return b;
}

QListView* listaDetalle(const QString& name) {
    auto* list = new FacturaUi::ListaRecibos;
    list->setObjectName(name);
    // The buttons are 48 high and stand 20 above the bottom edge, which takes up 68; a margin of
    // 84 leaves 16 more between them and the last card.
    list->setMargenInferior(84);  // the last card clears the floating buttons
    return list;
}

}  // namespace

// A deleted receipt gets a default-built set instead of the one its last known state would give.
// Both the drawing and the actions ask here, so a button and the method behind it follow the same
// rule.
FacturaControles ViewFacturaScreen::controles() const {
    return m_eliminada ? FacturaControles{} : FacturaControles::para(m_factura.estado);
}

// Derives what the screen offers from the state's exact text; another letter case counts as an
// unknown state. A "Pendiente" receipt, for example, gets the pencil, the instalment actions and
// the balance rows, but neither line editing nor deletion of the receipt. An unknown state still
// gets the pencil, new lines and new instalments, while existing lines stay closed.
FacturaControles FacturaControles::para(const QString& estado) {
    FacturaControles c;
    const bool borrador = estado == FacturaUi::kEstadoBorrador;
    const bool pendiente = estado == FacturaUi::kEstadoPendiente;
    const bool pagado = estado == FacturaUi::kEstadoPagado;
    const bool anulado = estado == FacturaUi::kEstadoAnulado;
    const bool conocido = borrador || pendiente || pagado || anulado;
    c.generar = borrador;
    c.lapiz = !borrador && !anulado;
    // A draft has no pencil, so its date is changed directly from the header without entering edit
    // mode.
    c.fechaTocable = borrador;
    c.eliminarRecibo = borrador || anulado;
    c.editarItems = borrador;
    c.agregarItem = borrador || !conocido;
    c.editarAbonos = !anulado && !pagado;
    // Deleting requires one of the two open states, while opening and adding are refused only in
    // the two closed ones. The two rules differ for an unknown state: its instalments can be
    // opened but not deleted.
    c.borrarAbonos = borrador || pendiente;
    c.botonesAbono = !anulado && !pagado;
    c.filasSaldo = !pagado;
    return c;
}

// m_factura copies the argument and m_parametro then takes it by move. Members are initialised in
// the order of their declaration, so m_factura must stay declared before m_parametro or it would
// copy an emptied receipt. m_parametro keeps the receipt as it was opened, for the title and for
// the client that volver returns to.
ViewFacturaScreen::ViewFacturaScreen(Factura factura, std::optional<QString> origen, int tabInicial, QWidget* parent)
    : QWidget(parent), m_factura(factura), m_parametro(std::move(factura)), m_origen(std::move(origen)) {
    (void)kViewFacturaLinked;
    setObjectName(QStringLiteral("ViewFacturaScreen"));
    FacturaUi::marcarRecibo(this, m_factura.id);
    // Opened from a list that read it annulled: the home's figure follows.
    CacheService::reciboLeido(m_factura);
    m_fechaEditada = m_factura.fecha;
    // Held apart from m_factura.fecha because setFecha changes that one on a draft without saving;
    // this is the date as last received.
    m_fechaGuardada = m_factura.fecha;
    m_estadoEditado = m_factura.estado;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new AppBar(QStringLiteral("Recibo #") + FacturaUi::acotado(m_parametro.numero), AppBar::Leading::Back);
    connect(bar, &AppBar::backRequested, this, [this] { runAction(this, QStringLiteral("Error: "), volver()); });
    m_generar = bar->addAction(QStringLiteral("task_alt"), QStringLiteral("Generar recibo"));
    m_generar->setObjectName(QStringLiteral("generarRecibo"));
    m_pdf = bar->addAction(QStringLiteral("picture_as_pdf"), QStringLiteral("Generar PDF"));
    m_pdf->setObjectName(QStringLiteral("generarPdf"));
    QToolButton* inicio = bar->addAction(QStringLiteral("home"), QStringLiteral("Inicio"));
    inicio->setObjectName(QStringLiteral("irAlInicio"));
    layout->addWidget(bar);

    // What an earlier try on this receipt left owed, until it is done.
    m_pendiente = ::avisoPendiente(QStringLiteral("Un cambio de este recibo quedó a medias (stock, total o abonos)."),
                                   this, [this] { runAction(this, QStringLiteral("Error: "), completarPendientes()); });
    layout->addWidget(m_pendiente);
    m_avisoEliminada = new QLabel(ReciboAcciones::kEliminado);
    m_avisoEliminada->setObjectName(QStringLiteral("avisoReciboEliminado"));
    m_avisoEliminada->setContentsMargins(16, 8, 16, 8);
    m_avisoEliminada->setWordWrap(true);
    Theme::setRole(m_avisoEliminada, "strongText");
    m_avisoEliminada->hide();
    layout->addWidget(m_avisoEliminada);
    connect(&RecibosPendientes::instance(), &RecibosPendientes::cambiado, this, [this](qint64 id) {
        // The signal also comes for other receipts, which are passed over. A receipt without an id
        // counts as 0 here and in the other lookups.
        if (id == m_factura.id.value_or(0)) actualizarAvisoPendiente();
    });

    m_tabBar = new QTabBar;
    m_tabBar->setObjectName(QStringLiteral("facturaTabs"));
    m_tabBar->setExpanding(true);
    m_tabBar->setDrawBase(true);
    // The tabs must be added in the same order as the pages of m_tabs, since the index of the one
    // selects the other. tabInicial and setCurrentTab use these indexes too.
    m_tabBar->addTab(QStringLiteral("Encabezado"));
    m_tabBar->addTab(QStringLiteral("Items"));
    m_tabBar->addTab(QStringLiteral("Abonos"));
    layout->addWidget(m_tabBar);

    m_tabs = new QStackedWidget;
    // Header tab: two cards in a scrolling column.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("encabezadoScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_encabezado = new QWidget;
    m_encabezado->setObjectName(QStringLiteral("encabezado"));
    auto* outer = new QHBoxLayout(m_encabezado);
    outer->setContentsMargins(12, 16, 12, 24);
    m_encabezadoLayout = new QVBoxLayout;
    m_encabezadoLayout->setSpacing(16);
    // Shares of 1, 10 and 1 keep the cards centred: of 1200 points they get about 1000, with about
    // 100 free on each side.
    outer->addStretch(1);
    outer->addLayout(m_encabezadoLayout, 10);
    outer->addStretch(1);
    scroll->setWidget(m_encabezado);
    m_tabs->addWidget(scroll);

    // Lines tab.
    auto* itemsPage = new QWidget;
    auto* itemsLayout = new QVBoxLayout(itemsPage);
    itemsLayout->setContentsMargins(0, 0, 0, 0);
    m_itemsStack = new QStackedWidget;
    // Page 0 is the empty notice and page 1 the list. redraw chooses between them by index, so
    // this order has to hold, and the same goes for the instalments below.
    m_itemsStack->addWidget(
        FacturaUi::avisoVacio(QStringLiteral("receipt"), QStringLiteral("No hay items registrados")));
    m_itemsList = listaDetalle(QStringLiteral("itemsList"));
    m_itemsModel = new FacturaItemsModel(this);
    m_itemsList->setItemDelegate(new FacturaItemDelegate(m_itemsList));
    m_itemsList->setModel(m_itemsModel);
    m_itemsList->setAccessibleName(QStringLiteral("Items"));
    m_itemsList->setToolTip(QStringLiteral("Ctrl+Arriba / Ctrl+Abajo mueven el item; Supr lo elimina"));
    // Mouse events of a list view arrive at its viewport and key events at the list itself, so
    // dragging and the keyboard shortcuts need a filter on each.
    m_itemsList->viewport()->installEventFilter(this);
    m_itemsList->installEventFilter(this);
    m_itemsStack->addWidget(m_itemsList);
    itemsLayout->addWidget(m_itemsStack);
    m_agregarItem =
        botonFlotanteFactura(QStringLiteral("Agregar Item "), QStringLiteral("add"), QStringLiteral("agregarItem"));
    m_agregarItem->setParent(itemsPage);
    m_tabs->addWidget(itemsPage);

    // Instalments tab.
    auto* abonosPage = new QWidget;
    auto* abonosLayout = new QVBoxLayout(abonosPage);
    abonosLayout->setContentsMargins(0, 0, 0, 0);
    m_abonosStack = new QStackedWidget;
    m_abonosStack->addWidget(
        FacturaUi::avisoVacio(QStringLiteral("payments"), QStringLiteral("No hay abonos registrados")));
    m_abonosList = listaDetalle(QStringLiteral("abonosList"));
    m_abonosModel = new FacturaAbonosModel(this);
    m_abonosList->setItemDelegate(new FacturaAbonoDelegate(m_abonosList));
    m_abonosList->setModel(m_abonosModel);
    m_abonosList->setAccessibleName(QStringLiteral("Abonos"));
    // Only the keyboard is watched here: instalments cannot be dragged, so their viewport needs no
    // filter.
    m_abonosList->installEventFilter(this);
    m_abonosStack->addWidget(m_abonosList);
    abonosLayout->addWidget(m_abonosStack);
    m_generarPlan = botonFlotanteFactura(QStringLiteral("Generar Plan de Pagos"), QStringLiteral("calendar_month"),
                                         QStringLiteral("generarPlan"));
    m_generarPlan->setParent(abonosPage);
    m_agregarAbono =
        botonFlotanteFactura(QStringLiteral("Agregar Abono"), QStringLiteral("add"), QStringLiteral("agregarAbono"));
    m_agregarAbono->setParent(abonosPage);
    m_tabs->addWidget(abonosPage);
    layout->addWidget(m_tabs, 1);
    // The floating buttons are outside the page layouts and do not follow a change of size by
    // themselves; the filter calls placeButtons when a page is resized.
    for (QWidget* page : {itemsPage, abonosPage}) page->installEventFilter(this);

    connect(m_generar, &QToolButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al generar el recibo: "), generarRecibo()); });
    connect(m_pdf, &QToolButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al generar el PDF: "), generarPdf()); });
    connect(inicio, &QToolButton::clicked, this, [this] { runAction(this, QStringLiteral("Error: "), irAlInicio()); });
    connect(m_tabBar, &QTabBar::currentChanged, this, [this](int tab) {
        // The page is switched before placeButtons runs, because that method measures the pages
        // and a stacked widget lays out the one in front.
        m_tabs->setCurrentIndex(tab);
        empezarTareaSinEsperar(actualizarOrigen());
        placeButtons();
        Q_EMIT stateChanged();
    });
    connect(m_agregarItem, &QPushButton::clicked, this, &ViewFacturaScreen::agregarItem);
    connect(m_agregarAbono, &QPushButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error: "), agregarAbono()); });
    connect(m_generarPlan, &QPushButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error: "), generarPlan()); });
    // clicked() reports the row but not the point, so the cursor's position, turned into viewport
    // coordinates, decides between deleting and opening. A call made for the keyboard must not
    // look at it, since the pointer may be resting on the icon by chance.
    const auto itemTocado = [this](const QModelIndex& index, bool teclado) {
        if (!index.isValid()) return;
        const QRect rect = m_itemsList->visualRect(index);
        const QPoint pos = m_itemsList->viewport()->mapFromGlobal(QCursor::pos());
        if (!teclado && m_itemsModel->editable() && FacturaItemDelegate::deleteRect(rect).contains(pos))
            runAction(this, QStringLiteral("Error al eliminar el item: "), eliminarItem(index.row()));
        else
            runAction(this, QStringLiteral("Error: "), abrirItem(index.row()));
    };
    // A click opens (or deletes, on the icon); Enter is the keyboard's click.
    connect(m_itemsList, &QListView::clicked, this, [itemTocado](const QModelIndex& i) { itemTocado(i, false); });
    // Works like itemTocado for the instalments. When the model says they cannot be deleted, a tap
    // on the icon's place goes to abrirAbono like any other, and that method explains a refusal.
    const auto abonoTocado = [this](const QModelIndex& index, bool teclado) {
        if (!index.isValid()) return;
        const QRect rect = m_abonosList->visualRect(index);
        const QPoint pos = m_abonosList->viewport()->mapFromGlobal(QCursor::pos());
        if (!teclado && m_abonosModel->borrables() && FacturaAbonoDelegate::deleteRect(rect).contains(pos))
            runAction(this, QStringLiteral("Error al eliminar el abono: "), eliminarAbono(index.row()));
        else
            runAction(this, QStringLiteral("Error: "), abrirAbono(index.row()));
    };
    connect(m_abonosList, &QListView::clicked, this, [abonoTocado](const QModelIndex& i) { abonoTocado(i, false); });

    // An index outside 0 to 2 opens the header tab.
    setCurrentTab(tabInicial >= 0 && tabInicial <= 2 ? tabInicial : 0);
    // Choosing tab 0 changes nothing in the bar, which starts there and so sends no signal. The
    // stack is therefore set by hand, and actualizarOrigen is called below rather than left to the
    // handler.
    m_tabs->setCurrentIndex(m_tabBar->currentIndex());
    redraw();
    empezarTareaSinEsperar(actualizarOrigen());
    actualizarAvisoPendiente();
    // Owed steps are tried again as soon as the receipt is opened.
    if (RecibosPendientes::instance().hayDe(m_factura.id.value_or(0))) empezarTareaSinEsperar(completarPendientes());
}

void ViewFacturaScreen::actualizarAvisoPendiente() {
    m_pendiente->setVisible(RecibosPendientes::instance().hayDe(m_factura.id.value_or(0)));
}

// Runs the steps still owed for this receipt and shows how it stands afterwards. An edit in
// progress keeps its screen: the receipt that comes back is then not drawn, but the notice is
// brought up to date. A receipt found deleted ends the edit in any case.
QCoro::Task<> ViewFacturaScreen::completarPendientes() {
    ScreenGuard guard(this);
    const qint64 facturaId = m_factura.id.value_or(0);
    try {
        const QString token = co_await Session::requireToken(kViewFacturaNoToken);
        auto completing = ReciboAcciones::completar(token, facturaId);
        Factura guardada = co_await std::move(completing);
        if (!guard) co_return;
        // This flag is not the state "Borrador": a receipt that comes back with it set is treated
        // as deleted. An ordinary draft is told by the text in estado.
        if (guardada.borrador)
            mostrarEliminada();
        else if (!m_editando)
            mostrarFactura(std::move(guardada));
        actualizarAvisoPendiente();
    } catch (const ReciboAcciones::PasosDescartados& e) {
        // Dropped for good: what was not saved, and the receipt as it stands.
        if (!guard) co_return;
        // The exception may come without a receipt, so this is tested before it is read.
        if (e.factura() && !e.factura()->borrador && !m_editando) mostrarFactura(*e.factura());
        actualizarAvisoPendiente();
        SnackBar::error(this, e.message(), 6000);
    } catch (const ReciboAcciones::Rechazo& e) {
        if (!guard) co_return;
        // A refusal that brings no receipt is taken to mean that the receipt is gone, just like
        // one whose receipt carries the flag.
        if (!e.factura() || e.factura()->borrador)
            mostrarEliminada();
        else if (!m_editando)
            mostrarFactura(*e.factura());
        actualizarAvisoPendiente();
        SnackBar::error(this, e.message(), 4000);
    } catch (const std::exception& e) {
        // Any other failure leaves the screen as it is, with the notice still up, so that the
        // steps can be tried again from there.
        qCDebug(lcUi).noquote() << "pasos pendientes:" << failureText(e);
        if (guard)
            SnackBar::error(this, QStringLiteral("No se pudo terminar el cambio pendiente: ") + userMessage(e), 4000);
    }
}

QCoro::Task<> ViewFacturaScreen::releer() {
    // A form closed without a result may still have stored something (a
    // save stored in part): what she sees is what the server holds.
    ScreenGuard guard(this);
    try {
        const QString token = co_await Session::requireToken(kViewFacturaNoToken);
        FacturaService service;
        auto reading = service.getFactura(m_factura.id.value_or(0), token);
        Factura releida = co_await std::move(reading);
        if (!guard) co_return;
        if (releida.borrador)
            mostrarEliminada();
        else if (!m_editando)
            mostrarFactura(std::move(releida));
        actualizarAvisoPendiente();
    } catch (const FacturaNoExiste&) {
        if (!guard) co_return;
        // A receipt that does not exist is an answer and not a failure: the caches are told and
        // the screen turns to its deleted form. Other errors, handled below, leave what is shown
        // in place.
        ReciboAcciones::reciboEliminado(m_factura.id.value_or(0));
        mostrarEliminada();
        actualizarAvisoPendiente();
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "recargar recibo:" << failureText(e);
        if (guard) SnackBar::error(this, QStringLiteral("Error al actualizar el recibo."), 4000);
    }
}

// Goes back from a screen opened above the detail of a receipt to that detail, closing what lies
// between. It returns false, with nothing closed, when there is no navigator or no open detail of
// that receipt, so the caller can take another way. An empty `mostrar` leaves the detail's
// contents as they were and only changes the tab. `desde` may be among the closed screens, so it
// is not used after the loop.
bool ViewFacturaScreen::volverA(QWidget* desde, qint64 facturaId, std::optional<Factura> mostrar, int tab) {
    Navigator* navigator = Navigator::of(desde);
    if (!navigator) return false;
    ViewFacturaScreen* detalle = nullptr;
    // `desde` can itself be a detail of this receipt and does not count. With several matches, the
    // last one listed is kept.
    for (QWidget* w : FacturaUi::pantallasDe(desde, facturaId))
        if (auto* v = qobject_cast<ViewFacturaScreen*>(w); v && v != desde) detalle = v;
    if (!detalle) return false;
    // Everything above the receipt's detail closes: its picker and forms.
    while (navigator->currentScreen() && navigator->currentScreen() != detalle) {
        QWidget* top = navigator->currentScreen();
        navigator->popScreen(top);
    }
    if (mostrar) detalle->mostrarFactura(std::move(*mostrar));
    detalle->setCurrentTab(tab);
    return true;
}

void ViewFacturaScreen::empezarTareaSinEsperar(QCoro::Task<> task) {
    runAction(this, QStringLiteral("Error: "), std::move(task));
}

int ViewFacturaScreen::currentTab() const { return m_tabBar->currentIndex(); }
void ViewFacturaScreen::setCurrentTab(int tab) { m_tabBar->setCurrentIndex(tab); }
QWidget* ViewFacturaScreen::itemsBody() const { return m_itemsStack->currentWidget(); }
// Stores the origin this screen was opened with, which volver later reads back to choose where to
// go. Without an origin the stored value is left alone. It runs at opening and again at each
// change of tab.
QCoro::Task<> ViewFacturaScreen::actualizarOrigen() {
    if (!m_origen) co_return;
    auto storing = StorageService::setFacturaOrigen(*m_origen);
    co_await std::move(storing);
}

void ViewFacturaScreen::mostrarEliminada() {
    // The receipt it was opened with gives the month a 404 alone does not.
    if (m_factura.id) CacheService::reciboNoExiste(*m_factura.id, m_factura.fecha);
    // Set before redraw, which reads it through controles(). mostrarFactura does not clear it, so
    // a receipt that arrives later does not bring the actions back.
    m_eliminada = true;
    m_editando = false;
    m_avisoEliminada->show();
    redraw();
}

// Takes in a receipt as stored and redraws everything from it. The saved date follows at once, but
// the edited date and state are replaced only outside edit mode, so her choices survive a reload.
// An order of lines made with moverItem gives way to that of the incoming receipt.
void ViewFacturaScreen::mostrarFactura(Factura factura) {
    m_factura = std::move(factura);
    m_fechaGuardada = m_factura.fecha;
    if (!m_editando) {
        m_fechaEditada = m_factura.fecha;
        m_estadoEditado = m_factura.estado;
    }
    redraw();
}

// --- Drawing -------------------------------------------------------------------

void ViewFacturaScreen::redraw() {
    const FacturaControles c = controles();
    // The button to generate the receipt is for drafts, and an edit in progress hides it.
    m_generar->setVisible(c.generar && !m_editando);
    // A deleted receipt prints nothing: what it would print is no longer so.
    m_pdf->setVisible(!m_eliminada);
    m_itemsModel->setItems(m_factura.items, c.editarItems);
    m_abonosModel->setAbonos(m_factura.abonos, c.borrarAbonos);
    m_itemsStack->setCurrentIndex(m_factura.items.empty() ? 0 : 1);
    m_abonosStack->setCurrentIndex(m_factura.abonos.empty() ? 0 : 1);
    m_agregarItem->setVisible(c.agregarItem);
    m_agregarAbono->setVisible(c.botonesAbono);
    m_generarPlan->setVisible(c.botonesAbono);
    redrawEncabezado();
    // placeButtons passes over hidden buttons, so it has to run after their visibility is set.
    placeButtons();
    Q_EMIT stateChanged();
}

void ViewFacturaScreen::redrawEncabezado() {
    // Rebuilt whole; the control that held the keyboard gets it back.
    QWidget* focused = QApplication::focusWidget();
    // Focus is remembered by object name because the control itself is about to be replaced. Focus
    // outside the header gives an empty name and is left where it is. A name that does not exist
    // among the new cards, such as the state box after an edit ends, is simply not restored.
    const QString focusName = focused && m_encabezado->isAncestorOf(focused) ? focused->objectName() : QString();
    while (QLayoutItem* item = m_encabezadoLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Out of the tree at once (lookups see only the new cards); the
            // button whose click rebuilt them may still be in its signal.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        // takeAt hands the item to the caller, and deleting it does not delete the widget it held.
        // The stretch at the end of the column has no widget and goes away with its item here.
        delete item;
    }
    const FacturaControles c = controles();

    auto* recibo = new EncabezadoCard(QStringLiteral("Información del Recibo"));
    recibo->setObjectName(QStringLiteral("infoRecibo"));
    if (m_editando) {
        QToolButton* cancelar =
            AppBar::iconButton(QStringLiteral("close"), QStringLiteral("Cancelar edición"), Theme::error(), 22);
        cancelar->setObjectName(QStringLiteral("cancelarEdicion"));
        connect(cancelar, &QToolButton::clicked, this, &ViewFacturaScreen::cancelarEdicion);
        recibo->titleRow->addWidget(cancelar);
    }
    if (c.lapiz) {
        QToolButton* lapiz =
            m_editando
                ? AppBar::iconButton(QStringLiteral("check"), QStringLiteral("Guardar cambios"), Theme::paidGreen(), 22)
                : AppBar::iconButton(QStringLiteral("edit"), QStringLiteral("Editar fecha y/o estado"), Theme::purple(),
                                     22);
        // The name changes along with the button's role, so the focus remembered from the pencil
        // is not passed to the save button that takes its place.
        lapiz->setObjectName(m_editando ? QStringLiteral("guardarCambios") : QStringLiteral("editarFechaEstado"));
        if (m_editando)
            connect(lapiz, &QToolButton::clicked, this,
                    [this] { runAction(this, QStringLiteral("Error al actualizar el recibo: "), guardarCambios()); });
        else
            connect(lapiz, &QToolButton::clicked, this, &ViewFacturaScreen::entrarEdicion);
        recibo->titleRow->addWidget(lapiz);
    }
    recibo->addRow(QStringLiteral("Número"), m_factura.numero);
    // During an edit the header shows the pending date; otherwise it shows the receipt's own.
    const QDateTime fechaMostrada = m_editando ? m_fechaEditada : m_factura.fecha;
    if (m_editando || c.fechaTocable) {
        auto* fecha = new QPushButton(Theme::icon(QStringLiteral("calendar_today"), Theme::purple(), 18),
                                      FacturaUi::textoFecha(fechaMostrada));
        fecha->setObjectName(QStringLiteral("fechaRecibo"));
        fecha->setToolTip(QStringLiteral("Cambiar fecha"));
        fecha->setCursor(Qt::PointingHandCursor);
        Theme::setVariant(fecha, QStringLiteral("chip"));
        connect(fecha, &QPushButton::clicked, this,
                [this] { runAction(this, QStringLiteral("Error al elegir la fecha: "), seleccionarFecha()); });
        recibo->addRow(QStringLiteral("Fecha"), QString(), fecha);
    } else {
        recibo->addRow(QStringLiteral("Fecha"), FacturaUi::textoFecha(fechaMostrada));
    }
    if (m_editando) {
        auto* estado = new QComboBox;
        estado->setObjectName(QStringLiteral("estadoEditado"));
        estado->setAccessibleName(QStringLiteral("Estado"));
        for (const QString& e : FacturaUi::estados()) estado->addItem(e, e);
        // A state that is not in the list gives -1 and leaves the box blank, while m_estadoEditado
        // keeps the original text until she picks another.
        estado->setCurrentIndex(estado->findData(m_estadoEditado));
        estado->setMinimumWidth(150);
        // activated() comes only from a choice by the user, not from an index set in code. The
        // value is read from the item's data rather than from the box's visible text.
        connect(estado, &QComboBox::activated, this,
                [this, estado](int i) { setEstadoEditado(estado->itemData(i).toString()); });
        recibo->addRow(QStringLiteral("Estado:"), QString(), estado);
    } else {
        auto* chip = new EstadoChip(m_factura.estado, 9);
        chip->setObjectName(QStringLiteral("estadoChip"));
        recibo->addRow(QStringLiteral("Estado:"), QString(), chip);
    }
    const bool pagado = m_factura.estado == FacturaUi::kEstadoPagado;
    recibo->addRow(pagado ? QStringLiteral("Total pagado") : QStringLiteral("Total"),
                   FacturaUi::dinero(m_factura.total), nullptr, pagado ? Theme::paidGreen() : Theme::text());
    if (c.filasSaldo) {
        const qint64 abonado = FacturaUi::totalPagado(m_factura);
        recibo->addRow(QStringLiteral("Total abonos"), FacturaUi::dinero(abonado), nullptr, Theme::strongPink());
        // With a total of 100000 and 40000 paid this shows 60000. The difference is not held at
        // zero, so payments above the total show as a negative balance.
        recibo->addRow(QStringLiteral("Saldo"), FacturaUi::dinero(m_factura.total - abonado), nullptr,
                       Theme::purpleText());
    }
    if (c.eliminarRecibo) {
        auto* eliminar = new QPushButton(Theme::icon(QStringLiteral("delete_outline"), Theme::error(), 20),
                                         QStringLiteral("Eliminar"));
        eliminar->setObjectName(QStringLiteral("eliminarRecibo"));
        eliminar->setToolTip(QStringLiteral("Eliminar Recibo"));
        eliminar->setAccessibleName(QStringLiteral("Eliminar Recibo"));
        eliminar->setCursor(Qt::PointingHandCursor);
        Theme::setVariant(eliminar, QStringLiteral("text"));
        connect(eliminar, &QPushButton::clicked, this,
                [this] { runAction(this, QStringLiteral("Error al eliminar el recibo: "), eliminarFactura()); });
        recibo->addRow(QStringLiteral("Eliminar Recibo"), QString(), eliminar);
    }
    m_encabezadoLayout->addWidget(recibo);

    auto* clienteCard = new EncabezadoCard(QStringLiteral("Información del Cliente"));
    clienteCard->setObjectName(QStringLiteral("infoCliente"));
    const std::optional<Cliente>& cl = m_factura.cliente;
    // Reads one text field of the client through a pointer to member. A receipt without a client
    // and a client without that field both give an empty string, so the rows below need no tests
    // of their own.
    const auto campo = [&cl](std::optional<QString> Cliente::*f) {
        return cl ? (cl.value().*f).value_or(QString()) : QString();
    };
    clienteCard->addRow(QStringLiteral("Nombre"), FacturaUi::nombreCliente(cl));
    clienteCard->addRow(QStringLiteral("Documento"), campo(&Cliente::tipoDocumento) + QLatin1Char(' ') +
                                                         campo(&Cliente::documento) + QLatin1Char(' '));
    clienteCard->addRow(QStringLiteral("Celular"), campo(&Cliente::celular));
    // Only day and month are shown, so 7 March appears as "07/03". No client, no date and an
    // invalid date all end in "Sin registrar".
    clienteCard->addRow(QStringLiteral("Cumpleaños"),
                        cl && cl->cumple && cl->cumple->isValid()
                            ? models::calendarDate(*cl->cumple).toString(QStringLiteral("dd/MM"))
                            : QStringLiteral("Sin registrar"));
    // An empty email leaves its row out altogether, while an empty address or neighbourhood below
    // keeps its row with a dash.
    if (!campo(&Cliente::email).isEmpty()) clienteCard->addRow(QStringLiteral("Email"), campo(&Cliente::email));
    clienteCard->addRow(QStringLiteral("Ciudad"), campo(&Cliente::ciudad));
    const QString direccion = campo(&Cliente::direccion);
    clienteCard->addRow(QStringLiteral("Dirección"), direccion.isEmpty() ? QStringLiteral("-") : direccion);
    const QString barrio = campo(&Cliente::barrio);
    clienteCard->addRow(QStringLiteral("Barrio"), barrio.isEmpty() ? QStringLiteral("-") : barrio);
    m_encabezadoLayout->addWidget(clienteCard);
    // Takes up the spare height, which keeps the cards at the top of the scrolling column.
    m_encabezadoLayout->addStretch(1);

    if (!focusName.isEmpty())
        if (QWidget* again = m_encabezado->findChild<QWidget*>(focusName)) again->setFocus();
}

// Returns the plain text of a row, found by the name given to addRow. The result is empty for a
// missing row, for an empty value and for a row that holds a control; tieneFilaEncabezado tells
// the missing row from the other two.
QString ViewFacturaScreen::valorEncabezado(const QString& etiqueta) const {
    for (QLabel* value : m_encabezado->findChildren<QLabel*>(QStringLiteral("valor")))
        if (!value->isHidden() && value->property("etiqueta").toString() == etiqueta)
            return value->property("texto").toString();
    return {};
}

bool ViewFacturaScreen::tieneFilaEncabezado(const QString& etiqueta) const {
    for (QLabel* label : m_encabezado->findChildren<QLabel*>(QStringLiteral("etiqueta")))
        if (!label->isHidden() && label->property("etiqueta").toString() == etiqueta) return true;
    return false;
}

// Asks isHidden() and not isVisible(), so a control also counts while its tab is not in front or
// the window has not been shown; only one hidden explicitly is passed over.
QWidget* ViewFacturaScreen::encabezadoControl(const QString& objectName) const {
    for (QWidget* w : m_encabezado->findChildren<QWidget*>(objectName))
        if (!w->isHidden()) return w;
    return nullptr;
}

void ViewFacturaScreen::placeButtons() {
    // Lays the buttons out from the right edge inwards, the first of the list outermost. On a page
    // 600 wide and 500 high, a button 150 wide goes to x 430 and y 432 (580 - 150 and 480 - 48),
    // and the next one ends at 418, which leaves a gap of 12.
    const auto colocar = [](QWidget* page, std::initializer_list<QPushButton*> buttons) {
        int right = page->width() - 20;
        const int bottom = page->height() - 20;
        for (QPushButton* b : buttons) {
            // isVisibleTo asks whether the button would show if its page did, so the buttons of a
            // tab not in front are placed as well.
            if (!b->isVisibleTo(page)) continue;
            b->adjustSize();
            b->resize(b->sizeHint().width() + 12, 48);
            b->move(right - b->width(), bottom - b->height());
            // The list fills the same page, so the button is lifted above it to stay visible and
            // take clicks.
            b->raise();
            right -= b->width() + 12;
        }
    };
    if (QWidget* page = m_agregarItem->parentWidget()) colocar(page, {m_agregarItem});
    if (QWidget* page = m_agregarAbono->parentWidget()) colocar(page, {m_agregarAbono, m_generarPlan});
}

void ViewFacturaScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeButtons();
}

// --- Header ----------------------------------------------------------------

void ViewFacturaScreen::entrarEdicion() {
    if (!controles().lapiz) return;
    m_editando = true;
    m_fechaEditada = m_factura.fecha;
    m_estadoEditado = m_factura.estado;
    // Keeps the state the edit started from. mostrarFactura may replace m_factura while the edit
    // is open, and it does not touch this value.
    m_estadoAlEditar = m_factura.estado;
    redraw();
    // Only after redraw, which creates the state box.
    if (QWidget* estado = encabezadoControl(QStringLiteral("estadoEditado"))) estado->setFocus();
}

// Goes back to m_factura as it stands now, which may be newer than when the edit began if a
// receipt arrived meanwhile.
void ViewFacturaScreen::cancelarEdicion() {
    m_editando = false;
    m_fechaEditada = m_factura.fecha;
    m_estadoEditado = m_factura.estado;
    redraw();
    if (QWidget* lapiz = encabezadoControl(QStringLiteral("editarFechaEstado"))) lapiz->setFocus();
}

// Does not redraw: that would rebuild the header and take away the box whose signal is still
// running, and the box already shows the choice.
void ViewFacturaScreen::setEstadoEditado(const QString& estado) {
    m_estadoEditado = estado;
    Q_EMIT stateChanged();
}

// Puts the chosen day in the pending edit, or directly in the shown receipt when it is a draft. In
// any other case the date stays as it was and only the redraw happens.
void ViewFacturaScreen::setFecha(QDate dia) {
    // The time of day she had stays; only the day changes.
    const QDateTime base = m_editando ? m_fechaEditada : m_factura.fecha;
    QDateTime nueva = base;
    // 3 May 14:20 with 10 May chosen becomes 10 May 14:20.
    nueva.setDate(dia);
    if (m_editando) {
        m_fechaEditada = nueva;
    } else if (controles().fechaTocable) {
        // Only shown: it reaches the backend with the next whole save.
        m_factura.fecha = nueva;
        // m_fechaGuardada is not moved along, so it still holds the date last received and can be
        // told apart from the one shown.
        m_fechaEditada = nueva;
    }
    redraw();
}

QCoro::Task<> ViewFacturaScreen::seleccionarFecha() {
    ScreenGuard guard(this);
    const QDateTime actual = m_editando ? m_fechaEditada : m_factura.fecha;
    auto picking = showCustomDatePicker(this, models::calendarDate(actual), QDate(2000, 1, 1), QDate(2100, 1, 1));
    const std::optional<QDate> dia = co_await std::move(picking);
    // Closing the picker without a choice changes nothing.
    if (!guard || !dia) co_return;
    // setFecha looks at m_editando again, so what counts is whether an edit is open when the day
    // is chosen, not when the picker was opened.
    setFecha(*dia);
}

// --- Back ---------------------------------------------------------------------

QCoro::Task<bool> ViewFacturaScreen::confirmarSalirSiBorrador() {
    // Unsaved changes are asked about first and that answer settles the matter: a draft with a new
    // date raises one question, not two.
    if (fechaSinGuardar() || edicionSinGuardar()) {
        // A draft's new date is only shown, and an edit not saved lives only
        // on screen: leaving drops them.
        auto preguntando = UnsavedChanges::confirmDiscard(this);
        co_return co_await std::move(preguntando);
    }
    // Letter case is ignored in this comparison. Receipts in other states may be left without a
    // question.
    if (m_factura.estado.toLower() != QLatin1String("borrador")) co_return true;
    auto asking = ConfirmDialog::show(
        this, ConfirmDialog::Destructiva, QStringLiteral("Factura en Borrador"),
        QStringLiteral("La factura no ha sido generada todavía y quedará en estado Borrador. ¿Deseas continuar?"),
        QStringLiteral("Continuar"), QStringLiteral("Cancelar"), false);
    const std::optional<bool> answer = co_await std::move(asking);
    // The dialog can also end without an answer, which counts as no: only an explicit yes lets her
    // leave.
    co_return answer == true;
}

// Reports the back request as handled at once, because volver decides later, once its questions
// are answered. Closing the screen is left to volver alone.
bool ViewFacturaScreen::handleBack() {
    runAction(this, QStringLiteral("Error: "), volver());
    return true;
}

QCoro::Task<> ViewFacturaScreen::volver() {
    ScreenGuard guard(this);
    auto asking = confirmarSalirSiBorrador();
    const bool seguir = co_await std::move(asking);
    if (!guard || !seguir) co_return;
    auto reading = StorageService::getFacturaOrigen();
    // The origin is read from storage and not from m_origen. If none is stored, the comparisons
    // below all fail and the client decides the way out.
    const std::optional<QString> origen = co_await std::move(reading);
    if (!guard) co_return;
    Navigator* navigator = Navigator::of(this);
    if (!navigator) co_return;
    if (origen == QLatin1String("abonos")) {
        navigator->pushReplacement(ScreenLinks::abonos().create());
    } else if (origen == QLatin1String("facturas") || origen == QLatin1String("ventas")) {
        navigator->pushReplacement(ScreenLinks::facturas().create());
    } else if (origen == QLatin1String("cartera") || !m_parametro.cliente) {
        navigator->popScreen(this);
    } else {
        // Without a usable origin the way out is the client of the receipt as it was opened. The
        // branch above has already taken the receipts without a client, so the optional holds a
        // value here.
        navigator->pushReplacement(ScreenLinks::viewClient().create(*m_parametro.cliente, 0));
    }
}

QCoro::Task<> ViewFacturaScreen::irAlInicio() {
    ScreenGuard guard(this);
    auto asking = confirmarSalirSiBorrador();
    const bool seguir = co_await std::move(asking);
    if (!guard || !seguir) co_return;
    FacturaUi::irAlInicio(this);
}

// --- Lines -----------------------------------------------------------------------

void ViewFacturaScreen::agregarItem() {
    if (!controles().agregarItem || !ScreenGuard::isShown(this)) return;
    // Not awaited: the picker and the line screens open a new detail themselves.
    if (Navigator* navigator = Navigator::of(this)) navigator->push(ScreenLinks::selectInventario().create(m_factura));
}

// Opens the form of one line and waits for it to close. An ItemFactura as result means a line to
// pick up: the receipt is read again and the figures of its month are refreshed. Any other result
// goes to releer, which only brings the receipt up to date.
QCoro::Task<> ViewFacturaScreen::abrirItem(int row) {
    // Tested before anything else because the row comes from a view and is used as an index into
    // the vector.
    if (row < 0 || row >= int(m_factura.items.size())) co_return;
    if (!controles().editarItems) {
        FacturaUi::rechazo(this, QStringLiteral("Sólo se puede editar un recibo en estado Borrador."));
        co_return;
    }
    ScreenGuard guard(this);
    Navigator* navigator = Navigator::of(this);
    if (!navigator || navigator->currentScreen() != this) co_return;  // a second tap while one opens
    auto editing = navigator->push(ScreenLinks::editItemFactura().create(m_factura, m_factura.items[size_t(row)]));
    const QVariant result = co_await std::move(editing);
    if (!guard) co_return;
    if (result.userType() != qMetaTypeId<ItemFactura>()) {
        auto releyendo = releer();
        co_await std::move(releyendo);
        co_return;
    }
    try {
        const QString token = co_await Session::requireToken(kViewFacturaNoToken);
        FacturaService service;
        auto reading = service.getFactura(m_factura.id.value_or(0), token);
        Factura releida = co_await std::move(reading);
        if (!guard) co_return;
        // Shown before the month is refreshed, so a failure there still leaves the receipt just
        // read on screen.
        mostrarFactura(releida);
        auto refreshing = service.refrescarMeses(token, FacturaService::mesesAfectados(std::nullopt, releida.fecha));
        const bool ok = co_await std::move(refreshing);
        // refrescarMeses reports this failure by its result. Throwing sends it to the handler
        // below, which logs it and shows the same message as a failed read.
        if (!ok) throw ServiceException(QStringLiteral("No se pudo actualizar el resumen del mes"));
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "recargar recibo:" << failureText(e);
        if (guard) SnackBar::error(this, QStringLiteral("Error al actualizar el recibo."), 4000);
    }
}

// Moves a line to a gap between lines: newIndex counts gaps from 0, before the first line, to n,
// after the last, with the moved line still in its place. The new order lives in m_factura only.
QCoro::Task<> ViewFacturaScreen::moverItem(int oldIndex, int newIndex) {
    if (!controles().editarItems) {
        FacturaUi::rechazo(this, QStringLiteral("Sólo se puede reordenar items en un recibo en estado Borrador."));
        co_return;
    }
    const int n = int(m_factura.items.size());
    if (oldIndex < 0 || oldIndex >= n) co_return;
    // Removing the line shifts those after it up by one. With A B C D, moving A to gap 3 gives
    // index 2: B C D without A, then B C A D.
    if (oldIndex < newIndex) newIndex -= 1;
    // The range test above has ruled out an empty list, so n - 1 is at least 0. Gaps beyond either
    // end become the first or last place.
    newIndex = std::clamp(newIndex, 0, n - 1);
    if (newIndex == oldIndex) co_return;
    ItemFactura moved = m_factura.items[size_t(oldIndex)];
    m_factura.items.erase(m_factura.items.begin() + oldIndex);
    m_factura.items.insert(m_factura.items.begin() + newIndex, moved);
    redraw();
    // Keeps the moved line current, so the next Ctrl+Up or Ctrl+Down in eventFilter acts on the
    // same line.
    m_itemsList->setCurrentIndex(m_itemsModel->index(newIndex));
    // The backend keeps no order of its own (lines come back by their
    // number), so the move is for this screen and the PDF made from it;
    // nothing is written that would not last.
    SnackBar::show(this, QStringLiteral("Orden cambiado solo en esta pantalla."), SnackKind::Standard, 4000);
    co_return;
}

QCoro::Task<> ViewFacturaScreen::reordenarTeclado(int row, int delta) {
    // As a drag would give it: up one is the gap before the line above; down
    // one is the gap after the line below.
    co_await moverItem(row, delta < 0 ? row - 1 : row + 2);
}

QCoro::Task<> ViewFacturaScreen::eliminarItem(int row) {
    if (row < 0 || row >= int(m_factura.items.size()) || !controles().editarItems) co_return;
    ScreenGuard guard(this);
    // A copy, because m_factura may be replaced while the question is open and the row could then
    // point to another line.
    const ItemFactura item = m_factura.items[size_t(row)];
    auto asking = ConfirmDialog::show(this, ConfirmDialog::Destructiva, QStringLiteral("Eliminar Item"),
                                      QStringLiteral("¿Está seguro que desea eliminar este item?"),
                                      QStringLiteral("Sí"), QStringLiteral("No"), false);
    const std::optional<bool> answer = co_await std::move(asking);
    if (!guard || answer != true) co_return;
    QPointer<FacturaUi::Progreso> progreso = FacturaUi::Progreso::abrir(this, QStringLiteral("Eliminando item..."));
    try {
        auto deleting = ItemFacturaLineas::eliminar(m_factura, item);
        Factura guardada = co_await std::move(deleting);
        // Closed before the guard is tested, so the progress notice ends even when the screen has
        // gone. It is held in a QPointer, which turns null if the notice has already been
        // destroyed.
        if (progreso) progreso->finish();
        if (!guard) co_return;
        mostrarFactura(std::move(guardada));
        SnackBar::success(this, QStringLiteral("Item eliminado correctamente"), 1000);
    } catch (const ReciboAcciones::Rechazo& e) {
        if (progreso) progreso->finish();
        if (!guard) co_return;
        // A refusal that brings the stored receipt shows it, so the screen agrees with the server
        // again. Without one, the screen turns to its deleted form only if the refusal says the
        // receipt is closed; otherwise what is shown stays.
        if (e.factura() && !e.factura()->borrador)
            mostrarFactura(*e.factura());
        else if (ReciboAcciones::cerrado(e))
            mostrarEliminada();
        SnackBar::error(this, e.message(), 4000);
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "eliminar item:" << failureText(e);
        if (progreso) progreso->finish();
        if (guard) SnackBar::error(this, QStringLiteral("Error al eliminar el item."), 4000);
    }
}

// --- Instalments ---------------------------------------------------------------

QCoro::Task<> ViewFacturaScreen::abrirAbono(int row) {
    if (row < 0 || row >= int(m_factura.abonos.size())) co_return;
    if (!controles().editarAbonos) {
        FacturaUi::rechazo(this, QStringLiteral("No se pueden editar abonos en estado Anulado o Pagado."));
        co_return;
    }
    ScreenGuard guard(this);
    Navigator* navigator = Navigator::of(this);
    if (!navigator || navigator->currentScreen() != this) co_return;
    auto editing = navigator->push(
        ScreenLinks::editAbono().create(m_factura, m_factura.abonos[size_t(row)], QStringLiteral("factura")));
    const QVariant result = co_await std::move(editing);
    if (!guard) co_return;
    // The instalment form hands back the whole receipt, so it is shown without another read. With
    // any other result the receipt is read again.
    if (result.userType() == qMetaTypeId<Factura>()) {
        mostrarFactura(result.value<Factura>());
        co_return;
    }
    auto releyendo = releer();
    co_await std::move(releyendo);
}

// Opens the form for a new instalment and waits for it; generarPlan follows the same course with
// its own form. A Factura as result is shown directly and the instalments tab is selected, while
// any other result leads to a new read. While another screen is in front the method returns at
// once, so a second tap does not open a second form.
QCoro::Task<> ViewFacturaScreen::agregarAbono() {
    if (!controles().botonesAbono) co_return;
    ScreenGuard guard(this);
    Navigator* navigator = Navigator::of(this);
    if (!navigator || navigator->currentScreen() != this) co_return;
    auto adding = navigator->push(ScreenLinks::newAbono().create(m_factura));
    const QVariant result = co_await std::move(adding);
    if (!guard) co_return;
    if (result.userType() != qMetaTypeId<Factura>()) {
        auto releyendo = releer();
        co_await std::move(releyendo);
        co_return;
    }
    mostrarFactura(result.value<Factura>());
    setCurrentTab(kAbonos);
}

QCoro::Task<> ViewFacturaScreen::generarPlan() {
    if (!controles().botonesAbono) co_return;
    ScreenGuard guard(this);
    Navigator* navigator = Navigator::of(this);
    if (!navigator || navigator->currentScreen() != this) co_return;
    auto planning = navigator->push(ScreenLinks::generarAbonos().create(m_factura));
    const QVariant result = co_await std::move(planning);
    if (!guard) co_return;
    if (result.userType() != qMetaTypeId<Factura>()) {
        auto releyendo = releer();
        co_await std::move(releyendo);
        co_return;
    }
    mostrarFactura(result.value<Factura>());
    setCurrentTab(kAbonos);
}

QCoro::Task<> ViewFacturaScreen::eliminarAbono(int row) {
    if (row < 0 || row >= int(m_factura.abonos.size()) || !controles().borrarAbonos) co_return;
    ScreenGuard guard(this);
    // Copied before the question for the same reason as in eliminarItem: the list may change while
    // the dialog is open.
    const Abono abono = m_factura.abonos[size_t(row)];
    auto asking = ConfirmDialog::show(this, ConfirmDialog::Destructiva, QStringLiteral("Eliminar Abono"),
                                      QStringLiteral("¿Está seguro que desea eliminar este abono?"),
                                      QStringLiteral("Sí"), QStringLiteral("No"), false);
    const std::optional<bool> answer = co_await std::move(asking);
    if (!guard || answer != true) co_return;
    QPointer<FacturaUi::Progreso> progreso = FacturaUi::Progreso::abrir(this, QStringLiteral("Eliminando abono..."));
    const qint64 facturaId = m_factura.id.value_or(0);
    try {
        const QString token = co_await Session::requireToken(kViewFacturaNoToken);
        AbonoService service;
        auto deleting = service.borrarAbono(token, facturaId, abono.id.value_or(0));
        // The service answers with the receipt after the deletion, so totals and balance are
        // redrawn from it without another read.
        Factura guardada = co_await std::move(deleting);
        if (progreso) progreso->finish();
        if (!guard) co_return;
        mostrarFactura(guardada);
        SnackBar::success(this, QStringLiteral("Abono eliminado correctamente."), 4000);
    } catch (const ReciboAcciones::Rechazo& e) {
        if (progreso) progreso->finish();
        if (!guard) co_return;
        if (e.factura() && !e.factura()->borrador)
            mostrarFactura(*e.factura());
        else if (ReciboAcciones::cerrado(e))
            mostrarEliminada();
        SnackBar::error(this, e.message(), 4000);
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "eliminar abono:" << failureText(e);
        if (progreso) progreso->finish();
        if (guard) SnackBar::error(this, QStringLiteral("Error al eliminar el abono."), 4000);
    }
}

// --- Keyboard and drag ------------------------------------------------------------

bool ViewFacturaScreen::eventFilter(QObject* watched, QEvent* event) {
    if (!m_agregarItem || !m_agregarAbono || !m_itemsList || !m_abonosList) return false;  // still being built
    if ((watched == m_agregarItem->parentWidget() || watched == m_agregarAbono->parentWidget()) &&
        event->type() == QEvent::Resize) {
        // Returning false lets the page handle its own resize as well.
        placeButtons();
        return false;
    }
    if ((watched == m_itemsList || watched == m_abonosList) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* list = static_cast<QListView*>(watched);
        const int row = list->currentIndex().row();
        // With no current row there is nothing to act on, and the key goes on to the list.
        if (row < 0) return false;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (list == m_itemsList)
                runAction(this, QStringLiteral("Error: "), abrirItem(row));
            else
                runAction(this, QStringLiteral("Error: "), abrirAbono(row));
            // Returning true consumes the key, so the list does not act on it a second time.
            return true;
        }
        if (key->key() == Qt::Key_Delete) {
            // The permission is tested here to give a reason, because eliminarItem and
            // eliminarAbono return silently when the state does not permit deleting.
            const FacturaControles c = controles();
            if (list == m_itemsList && !c.editarItems)
                FacturaUi::rechazo(this, QStringLiteral("Sólo se puede editar un recibo en estado Borrador."));
            else if (list == m_abonosList && !c.borrarAbonos)
                FacturaUi::rechazo(this, QStringLiteral("No se pueden editar abonos en estado Anulado o Pagado."));
            else if (list == m_itemsList)
                runAction(this, QStringLiteral("Error al eliminar el item: "), eliminarItem(row));
            else
                runAction(this, QStringLiteral("Error al eliminar el abono: "), eliminarAbono(row));
            return true;
        }
        // Without Ctrl the arrows are left to the list, which moves the current row with them.
        if (list == m_itemsList && (key->modifiers() & Qt::ControlModifier) &&
            (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            runAction(this, QStringLiteral("Error al actualizar el orden: "),
                      reordenarTeclado(row, key->key() == Qt::Key_Up ? -1 : 1));
            return true;
        }
        return false;
    }
    // Dragging goes through three events: the press records the row and point, the moves start the
    // drag and mark the gap, and the release carries out the move. Until the drag starts, the
    // events go on to the list, so selection and clicks work as usual.
    if (watched == m_itemsList->viewport()) {
        switch (event->type()) {
            case QEvent::MouseButtonPress: {
                auto* mouse = static_cast<QMouseEvent*>(event);
                const QModelIndex index = m_itemsList->indexAt(mouse->position().toPoint());
                // -1 means that no drag can start from this press: another button was used, or
                // there is no row under the pointer.
                m_pressRow = mouse->button() == Qt::LeftButton && index.isValid() ? index.row() : -1;
                m_pressPos = mouse->position().toPoint();
                m_dragging = false;
                break;
            }
            case QEvent::MouseMove: {
                auto* mouse = static_cast<QMouseEvent*>(event);
                if (m_pressRow < 0 || !(mouse->buttons() & Qt::LeftButton)) break;
                const QPoint pos = mouse->position().toPoint();
                // Below the platform's drag distance the gesture may still be a click. Once the
                // drag has started the distance no longer matters, so the pointer can return to
                // where it began.
                if (!m_dragging && (pos - m_pressPos).manhattanLength() < QApplication::startDragDistance()) break;
                if (!m_dragging) {
                    m_dragging = true;
                    m_itemsModel->setDragRow(m_pressRow);
                }
                // The gap nearest the pointer: before a row when over its upper half.
                const QModelIndex over = m_itemsList->indexAt(pos);
                // Below the last row indexAt finds nothing, and the gap stays at the end of the
                // list.
                int gap = m_itemsModel->rowCount();
                if (over.isValid()) {
                    const QRect r = m_itemsList->visualRect(over);
                    // For row 2 between y 200 and 299, whose centre is 249, a pointer at 230 marks
                    // gap 2 and one at 260 marks gap 3.
                    gap = pos.y() < r.center().y() ? over.row() : over.row() + 1;
                } else if (pos.y() < 0) {
                    gap = 0;
                }
                m_itemsModel->setDropGap(gap);
                return true;
            }
            case QEvent::MouseButtonRelease: {
                // The distance was never passed, so the release goes on to the list, which turns
                // it into a click.
                if (!m_dragging) {
                    m_pressRow = -1;
                    break;
                }
                // Row and gap are read before the lines below reset them. The gap is counted with
                // the dragged row still in place, which is how moverItem expects it.
                const int from = m_pressRow;
                const int gap = m_itemsModel->dropGap();
                m_dragging = false;
                m_pressRow = -1;
                m_itemsModel->setDropGap(-1);
                m_itemsModel->setDragRow(-1);
                if (gap >= 0) runAction(this, QStringLiteral("Error al actualizar el orden: "), moverItem(from, gap));
                return true;  // a drag is not a tap
            }
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
