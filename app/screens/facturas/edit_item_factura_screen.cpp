/*
 * Edits one stored line of a receipt and saves it through ItemFacturaLineas::actualizar. The
 * constructor fills the form from the line, then starts the change tracking and queues the stock
 * lookup, which later gives the form the product's price and raises the limit that disponible()
 * reports. A save validates first, sends copies of the receipt and the line, and on success moves
 * to the receipt's detail. m_busy and m_guardado keep a second save from starting, while
 * m_progreso is shared with the save so that a failure can still tell how far it got.
 */
#include "screens/facturas/edit_item_factura_screen.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "navigator.h"
#include "providers/pais_provider.h"
#include "screens/facturas/factura_ui.h"
#include "screens/facturas/view_factura_screen.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_links.h"
#include "screens/facturas/abono_widgets.h"
#include "screens/facturas/item_factura_form.h"
#include "services/http/service_exception.h"
#include "services/inventario_service.h"
#include "services/session.h"
#include "utils/log.h"
#include "widgets/app_bar.h"
#include "widgets/card.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/unsaved_changes.h"

namespace {

// The comma expression runs set() during static initialisation and then yields true, so the screen
// can be created through ScreenLinks by code that does not include its header.
const bool editItemFacturaLinked = (ScreenLinks::editItemFactura().set([](Factura f, ItemFactura i) {
    return new EditItemFacturaScreen(std::move(f), std::move(i));
}),
                                    true);

}  // namespace

EditItemFacturaScreen::EditItemFacturaScreen(Factura factura, ItemFactura item, QWidget* parent)
    : QWidget(parent), m_factura(std::move(factura)), m_item(std::move(item)) {
    setObjectName(QStringLiteral("EditItemFacturaScreen"));
    FacturaUi::marcarRecibo(this, m_factura.id);
    m_pais = PaisProvider::instance().pais();
    // Needs m_pais, which the price label and the form both take, and creates m_form, which every
    // step below uses.
    buildLayout();
    m_form->precios().cargarLinea(m_item.cantidad.value_or(0), m_item.subtotal.value_or(0), m_item.descuento,
                                  m_item.isObsequio.value_or(false), m_item.precio.value_or(0));
    m_form->setNotas(m_item.notas.value_or(QString()));
    // Asked through a lambda rather than passed as a number, because the limit changes once the
    // stock row arrives.
    m_form->setLimite([this] { return disponible(); });
    m_form->sync();
    // Tracking starts after the stored values are in the inputs, so that filling them is not taken
    // for her edit.
    m_changes = new UnsavedChanges(this);
    for (QWidget* input : m_form->entradas()) m_changes->track(input);
    m_form->cantidadEdit()->setFocus();
    // Queued, so the lookup starts from the event loop after the constructor has returned; with
    // this as context, Qt drops the call if the screen is destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { runAction(this, QString(), cargarInventario()); }, Qt::QueuedConnection);
}

EditItemFacturaScreen::~EditItemFacturaScreen() {
    if (m_aviso) m_aviso->dismiss();
}

// Once saved, the inputs still differ from what was loaded, so m_guardado skips the question.
bool EditItemFacturaScreen::handleBack() { return !m_guardado && m_changes->interceptBack(); }

void EditItemFacturaScreen::buildLayout() {
    QBoxLayout* column = AbonoWidgets::paginaDeFormulario(this, new AppBar(QStringLiteral("Editar Item")), 14);

    auto* card = new Card;
    card->setMaximumWidth(640);
    auto* cardLayout = card->body();
    cardLayout->setSpacing(6);
    auto* productoLabel = new QLabel(QStringLiteral("Producto:"));
    Theme::setRole(productoLabel, "hint");
    cardLayout->addWidget(productoLabel);
    auto* producto = new QLabel(m_item.producto.value_or(QString()));
    producto->setObjectName(QStringLiteral("itemProductoNombre"));
    producto->setWordWrap(true);
    producto->setFont(Theme::font(12, QFont::DemiBold));
    // Room for three lines of text and 4 pixels: with a line spacing of 20 the label stops at 64,
    // however long the name is.
    producto->setMaximumHeight(QFontMetrics(producto->font()).lineSpacing() * 3 + 4);
    cardLayout->addWidget(producto);
    m_productoError = new QLabel;
    m_productoError->setObjectName(QStringLiteral("itemProductoError"));
    m_productoError->setWordWrap(true);
    Theme::setRole(m_productoError, "error");
    m_productoError->hide();
    cardLayout->addWidget(m_productoError);
    auto* precioLabel = new QLabel(QStringLiteral("Precio:"));
    Theme::setRole(precioLabel, "hint");
    cardLayout->addWidget(precioLabel);
    // Shows the price stored in the line; the price that cargarInventario() finds goes to the form
    // and leaves this label alone.
    auto* precio = new QLabel(ItemFacturaPrecios::dinero(double(m_item.precio.value_or(0)), m_pais));
    precio->setObjectName(QStringLiteral("itemPrecioGuardado"));
    precio->setFont(Theme::font(18, QFont::Bold));
    cardLayout->addWidget(precio);

    m_form = new ItemFacturaForm(ItemFacturaPrecios::Modo::Edicion, m_pais, QStringLiteral("Guardar Cambios"));
    m_form->setMaximumWidth(640);
    connect(m_form, &ItemFacturaForm::guardarPedido, this,
            [this] { runAction(this, QStringLiteral("Error al actualizar el item: "), guardarItem()); });

    column->addWidget(AbonoWidgets::centrada(card));
    column->addWidget(AbonoWidgets::centrada(m_form));
    column->addStretch(1);
    card->setMinimumWidth(320);
    m_form->setMinimumWidth(320);
}

// With 5 in stock and a line of 3 the limit is 8, since the line's units already left the stock.
// Until the row is loaded, or if it never is, the limit is 3.
qint64 EditItemFacturaScreen::disponible() const {
    const qint64 enMano = m_inventario ? m_inventario->cantidad.value_or(0) : 0;
    return enMano + m_item.cantidad.value_or(0);
}

QCoro::Task<> EditItemFacturaScreen::cargarInventario() {
    ScreenGuard guard(this);
    const qint64 productoId = m_item.idProducto.value_or(0);
    if (productoId <= 0) co_return;  // nothing of hers to look up
    std::optional<Inventario> fila;
    try {
        const Session::Lookup sesion = co_await Session::lookup();
        if (!sesion.token || !sesion.consultoraId) co_return;
        InventarioService service;
        auto cargando = service.getProductoInventarioById(*sesion.token, *sesion.consultoraId, productoId);
        fila = co_await std::move(cargando);
    } catch (const std::exception& e) {
        // Without her row the quantity may only go back to the line's own units.
        qCDebug(lcUi).noquote() << "stock de la línea:" << failureText(e);
        co_return;
    }
    // The screen may have closed during the awaits, so the guard is tested before any member is
    // touched.
    if (!guard || !fila) co_return;
    m_inventario = fila;
    m_form->precios().setPrecio(ItemFacturaPrecios::getPrecioProducto(fila->producto.record(), m_pais));
}

QString EditItemFacturaScreen::productoError() const {
    // isHidden() reports the label's own hidden flag, so the answer is right even while the screen
    // itself is not on show.
    return m_productoError->isHidden() ? QString() : m_productoError->text();
}

QCoro::Task<> EditItemFacturaScreen::guardarItem() {
    // No await lies between this test and setting m_busy, so two quick presses cannot both get
    // through.
    if (m_busy || m_guardado) co_return;
    // Saved without its product, the line would point at product 0 and its
    // units could never go back to her stock.
    const bool sinProducto = m_item.idProducto.value_or(0) <= 0;
    m_productoError->setText(sinProducto ? QStringLiteral("Este item no tiene un producto del inventario. Elimínalo "
                                                          "y agrégalo de nuevo.")
                                         : QString());
    m_productoError->setVisible(sinProducto);
    if (sinProducto) co_return;
    if (!m_form->validar()) co_return;
    ScreenGuard guard(this);
    m_busy = true;
    m_form->setBusy(true);
    ItemFacturaLineas::LineaCambiada cambio;
    cambio.factura = m_factura;
    cambio.item = m_item;
    // Relies on validar() having accepted the form just above; keep the two together, with no
    // await between them.
    cambio.valores = *m_form->precios().valores(m_item.precio.value_or(0));
    cambio.obsequio = m_form->precios().obsequio();
    cambio.notas = m_form->notas();
    std::optional<Factura> guardada;
    std::optional<QString> rechazo;
    bool perdida = false;  // it went out and its answer was lost
    try {
        // Cleared for each attempt, so that has_value() after a failure speaks of this attempt and
        // not of an earlier one.
        m_progreso->guardada.reset();
        auto guardando = ItemFacturaLineas::actualizar(std::move(cambio), m_progreso);
        guardada = (co_await std::move(guardando)).factura;
    } catch (const ReciboAcciones::Rechazo& e) {
        rechazo = e.message();
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "actualizar item:" << failureText(e);
        perdida = esRespuestaPerdida(e);
    }
    // Tested after the catches as well as after success, because both paths go on to use the form.
    if (!guard) co_return;
    m_busy = false;
    m_form->setBusy(false);
    if (!guardada) {
        if (SnackBar* aviso = m_form->avisarSinTerminar(this, m_changes, perdida, m_progreso->guardada.has_value(),
                                                        rechazo, QStringLiteral("Error al actualizar el item.")))
            m_aviso = aviso;
        co_return;
    }
    // Set before leaving, so that neither a back step nor another press treats the saved form as
    // pending.
    m_guardado = true;
    m_form->setEnabled(false);
    SnackBar::success(this, QStringLiteral("Item actualizado correctamente"), 3000);
    // Back to the receipt's own detail; a saved form is not left filled under it.
    if (ViewFacturaScreen::volverA(this, m_factura.id.value_or(0), *guardada, ViewFacturaScreen::kItems)) co_return;
    Navigator* nav = Navigator::of(this);
    if (!nav) co_return;
    // Without a detail screen to return to, a new one is pushed first and this screen is then
    // removed by pointer, as it is no longer on top.
    nav->push(ScreenLinks::viewFactura().create(*guardada, std::nullopt, 1));
    nav->popScreen(this);
}
