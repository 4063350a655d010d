/*
 * Shows one product with its photo, price and description, and adds a quantity of it to the
 * consultant's stock together with a cost lot tied to an order. Edits land in members such as the
 * quantity and the missing-field flags, and refresh() copies those to the widgets, so a change of
 * state has to be followed by it. The cost, margin and order inputs live in a CostoLoteForm.
 * Adding runs from agregar() to _agregarInventario(), which validates, writes the stock row,
 * writes the lot, undoes or notes what failed, and then navigates according to the order or
 * invoice given.
 */
#include "widgets/stock_ui.h"
#include "screens/products/producto_detail_screen.h"
#include "screens/stock/costo_lote_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "navigator.h"
#include "platform/app_context.h"
#include "providers/pais_provider.h"
#include "screens/common/screen_links.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/orders/crear_orden_dialog.h"
#include "screens/orders/orden_detalle_screen.h"
#include "screens/stock/inventarios_screen.h"
#include "services/auth_service.h"
#include "services/consultora_service.h"
#include "services/costo_service.h"
#include "services/http/service_exception.h"
#include "services/inventario_service.h"
#include "services/orden_service.h"
#include "services/session.h"
#include "services/stock_lotes.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/money.h"
#include "utils/pais.h"
#include "utils/utils.h"
#include "widgets/app_bar.h"
#include "widgets/busy_button.h"
#include "widgets/card.h"
#include "widgets/confirm_dialog.h"
#include "widgets/currency_text.h"
#include "widgets/custom_alert_dialog.h"
#include "widgets/form_field.h"
#include "widgets/modal_overlay.h"
#include "widgets/network_image.h"
#include "widgets/orden_search_box.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/unsaved_changes.h"
#include "utils/limites_cantidad.h"

namespace {

// Runs during static initialisation and registers how this screen is built, so other screens can
// open it through ScreenLinks without including its header. The comma expression yields true only
// so that a constant can hold the call.
[[maybe_unused]] const bool productoDetailLinked =
    (ScreenLinks::productoDetail().set([](Producto p) { return new ProductoDetailScreen(std::move(p)); }), true);

// Text that cannot be read as money counts as 0 here. Where an unreadable amount has to stop the
// work, as with the typed cost in _agregarInventario(), stock::leerDinero is called directly
// instead.
double lenient(const QString& text, const QString& pais) { return stock::leerDinero(text, pais).value_or(0); }

QString margenInicial(const std::optional<double>& d) {
    if (!d) return QStringLiteral("0");
    QString s = QString::number(*d, 'g', 17);
    if (!s.contains(u'.') && !s.contains(u'e')) s += QStringLiteral(".0");
    return s;
}
}  // namespace

ProductoDetailScreen::ProductoDetailScreen(Producto producto, std::optional<Factura> factura,
                                           std::optional<Orden> orden, std::optional<QString> heroTag, QWidget* parent)
    : QWidget(parent), m_producto(std::move(producto)), m_factura(std::move(factura)), m_orden(std::move(orden)) {
    setObjectName(QStringLiteral("ProductoDetailScreen"));
    m_pais = PaisProvider::instance().pais();
    m_heroTag =
        heroTag.value_or(QStringLiteral("producto_") +
                         (m_producto.id       ? QString::number(*m_producto.id)
                          : m_producto.codigo ? QString::number(*m_producto.codigo)
                                              : m_producto.nombre.value_or(QString::number(quintptr(this), 16))));
    // Reads m_producto and m_pais, so it has to come after the country is set above.
    m_precioPais = _getPrecio();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(QStringLiteral("Detalle del producto")));
    m_columns = columnasDeDetalle(layout, 24, 14);

    // Image card with its panel.
    auto* image = new Card;
    m_left = image;
    auto* foto = new NetworkImage;
    foto->setObjectName(QStringLiteral("foto"));
    foto->setFit(NetworkImage::Fit::Contain);
    foto->setMinimumHeight(240);
    // Without a photo, while it loads and when it cannot be fetched, the
    // no-image picture stands in, as the catalogue shows one.
    const QString sinImagen = QStringLiteral(":/images/no_image.jpg");
    const QString url = m_producto.foto.value_or(QString()).trimmed();
    foto->setStandIn(QPixmap(sinImagen));
    // A photo that is missing or only blanks has become an empty string by now, and the bundled
    // picture is then loaded as the image itself.
    foto->setUrl(url.isEmpty() ? sinImagen : url);
    image->body()->addWidget(foto, 1);
    auto* name = new QLabel(m_producto.nombre.value_or(QStringLiteral("Sin nombre")));
    name->setObjectName(QStringLiteral("nombre"));
    name->setWordWrap(true);
    name->setFont(Theme::font(14, QFont::Bold));
    image->body()->addWidget(name);
    auto* info = new QHBoxLayout;
    auto* puntosLabel = new QLabel(QStringLiteral("Puntos"));
    Theme::setRole(puntosLabel, "hint");
    info->addWidget(puntosLabel);
    auto* puntos = new QLabel(QString::number(m_producto.puntos.value_or(0)));
    Theme::setSurface(puntos, "pink");
    puntos->setContentsMargins(10, 2, 10, 2);
    info->addWidget(puntos);
    info->addStretch(1);
    m_precioLabel = new QLabel;
    m_precioLabel->setObjectName(QStringLiteral("precio"));
    m_precioLabel->setFont(Theme::font(16, QFont::Bold));
    info->addWidget(m_precioLabel);
    m_precioText = new QLineEdit;
    m_precioText->setObjectName(QStringLiteral("precioText"));
    m_precioText->setPlaceholderText(QStringLiteral("Precio"));
    m_precioText->setFixedWidth(150);
    m_precioText->hide();
    info->addWidget(m_precioText);
    // The price can be edited only when the screen was opened with an order; otherwise the field
    // stays hidden and the label shows the product's own price.
    if (m_orden) {
        QToolButton* edit =
            AppBar::iconButton(QStringLiteral("edit"), QStringLiteral("Editar precio"), Theme::purple());
        edit->setObjectName(QStringLiteral("editarPrecio"));
        connect(edit, &QToolButton::clicked, this, [this, edit] {
            togglePrecio();
            // Chosen after togglePrecio() has flipped the mode, so the check mark appears while
            // editing and the pencil otherwise.
            edit->setIcon(
                Theme::icon(m_editandoPrecio ? QStringLiteral("check") : QStringLiteral("edit"), Theme::purple(), 24));
        });
        info->addWidget(edit);
    }
    image->body()->addLayout(info);
    // textEdited fires for typing but not for setText(), so the handler can rewrite the field with
    // grouped digits without calling itself again.
    connect(m_precioText, &QLineEdit::textEdited, this, &ProductoDetailScreen::onPrecioEditado);

    auto* right = new QWidget;
    m_right = right;
    auto* r = new QVBoxLayout(right);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(12);
    const DescripcionCard desc = descripcionCard(m_producto.descripcion.value_or(QStringLiteral("Sin descripción")));
    m_descripcionToggle = desc.toggle;
    r->addWidget(desc.card);

    auto* qty = new Card;
    auto* qtyRow = new QHBoxLayout;
    QToolButton* minus = AppBar::iconButton(QStringLiteral("remove"), QStringLiteral("Restar"), Theme::purple());
    QToolButton* plus = AppBar::iconButton(QStringLiteral("add"), QStringLiteral("Sumar"), Theme::purple());
    m_cantidadText = new QLineEdit(QStringLiteral("1"));
    m_cantidadText->setObjectName(QStringLiteral("cantidad"));
    m_cantidadText->setAlignment(Qt::AlignCenter);
    m_cantidadText->setFixedWidth(90);
    qtyRow->addStretch(1);
    qtyRow->addWidget(minus);
    qtyRow->addWidget(m_cantidadText);
    qtyRow->addWidget(plus);
    qtyRow->addStretch(1);
    qty->body()->addLayout(qtyRow);
    connect(minus, &QToolButton::clicked, this, &ProductoDetailScreen::_decrementarCantidad);
    connect(plus, &QToolButton::clicked, this, &ProductoDetailScreen::_incrementarCantidad);
    connect(m_cantidadText, &QLineEdit::textEdited, this, &ProductoDetailScreen::onCantidadEditada);

    // The price goes in as a function, not as a number, so each call reads the field as it stands
    // then, including edits made after the form was built.
    m_costos = new CostoLoteForm(
        m_pais, [this] { return lenient(m_precioText->text(), m_pais); }, false,
        QStringLiteral("El número de orden es obligatorio"));
    qty->body()->addWidget(m_costos);
    m_noEncontradaBox = new QWidget;
    auto* nf = new QVBoxLayout(m_noEncontradaBox);
    nf->setContentsMargins(0, 0, 0, 0);
    nf->addWidget(FormField::errorLine(QStringLiteral("La orden no se encuentra registrada")));
    auto* choice = new QHBoxLayout;
    choice->addWidget(new QLabel(QStringLiteral("¿Desea crearla?")));
    m_si = new QRadioButton(QStringLiteral("Sí"));
    m_no = new QRadioButton(QStringLiteral("No"));
    auto* group = new QButtonGroup(this);
    group->addButton(m_si);
    group->addButton(m_no);
    choice->addWidget(m_si);
    choice->addWidget(m_no);
    choice->addStretch(1);
    nf->addLayout(choice);
    m_costos->extras()->addWidget(m_noEncontradaBox);
    // clicked, unlike toggled, is not emitted by setChecked(). refresh() sets both radio buttons,
    // and with toggled it would run elegirCrear() and open the order dialog again.
    connect(m_si, &QRadioButton::clicked, this, [this] { elegirCrear(Eleccion::Si); });
    connect(m_no, &QRadioButton::clicked, this, [this] { elegirCrear(Eleccion::No); });
    r->addWidget(qty);
    connect(m_costos->registrarBox(), &QCheckBox::toggled, this, [this] { refresh(); });
    connect(m_costos, &CostoLoteForm::costoVaciado, this, [this] {
        m_costoFalta = false;
        refresh();
    });
    connect(ordenBox(), &OrdenSearchBox::ordenSeleccionada, this, &ProductoDetailScreen::onOrdenSeleccionada);
    connect(ordenBox(), &OrdenSearchBox::onCrearOrden, this, [this] {
        ordenBox()->closeSuggestions();
        // Both ways into the dialog, this one and the "Sí" button, set its margin to 30 before it
        // opens.
        m_costos->setMargenDialogo(QStringLiteral("30"));
        runAction(this, QStringLiteral("Error al crear la orden: "), _mostrarDialogoCrearOrden());
    });

    m_agregar = new BusyButton(QStringLiteral("Agregar al Catálogo"));
    m_agregar->setObjectName(QStringLiteral("agregarButton"));
    m_agregar->setMinimumButtonHeight(50);
    connect(m_agregar, &BusyButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al registrar inventario: "), agregar()); });
    r->addWidget(m_agregar);
    // Enter in the right column starts the same task as the button. A second start while an add is
    // running ends at the m_busy check in agregar().
    FormField::submitOnEnter(right,
                             [this] { runAction(this, QStringLiteral("Error al registrar inventario: "), agregar()); });
    r->addStretch(1);
    m_columns->addWidget(m_left, 0, 0);
    m_columns->addWidget(m_right, 1, 0);

    // Opening steps: the order's cost goes in as it is, without the margin.
    if (m_orden) {
        // An order given by the caller counts as already chosen: the cost box is ticked and the
        // number, margin and cost are filled in. An order without a discount gives a margin of 0.
        m_costos->registrarBox()->setChecked(true);
        m_costos->setOrdenSeleccionada(m_orden);
        m_costos->setNumero(m_orden->numero.value_or(QString()));
        m_costos->setMargenDialogo(margenInicial(m_orden->descuento));
        margenField()->setText(margenInicial(m_orden->descuento));
        const double m = m_orden->descuento.value_or(0);
        m_costos->setCostoTexto(
            Money::paraEditar(Money::costoConMargen(m_precioPais, m, Money::decimales(m_pais)), Pais::de(m_pais)));
    }
    // Filled even when the field stays hidden, because the form's price function and the final add
    // both read the price from this text, not from m_precioPais.
    m_precioText->setText(Money::paraEditar(m_precioPais, Pais::de(m_pais)));
    // Last, so none of the texts set above runs it.
    connect(m_costos, &CostoLoteForm::costoEditado, this, &ProductoDetailScreen::_handleCostoChange);
    refresh();
    m_cambios = new UnsavedChanges(this);
    // The casts give every element the same pointer type, which a braced list in a range-for
    // needs.
    for (QWidget* input : {static_cast<QWidget*>(m_cantidadText), static_cast<QWidget*>(m_precioText),
                           static_cast<QWidget*>(costoField()->edit()), static_cast<QWidget*>(ordenBox()->edit())})
        m_cambios->track(input);
    // Queued, so the orders start loading from the event loop once the constructor has finished.
    // With this as context the call is dropped if the screen is destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { runAction(this, QString(), _cargarUltimasOrdenes()); }, Qt::QueuedConnection);
}

// The pop is handed over as a callback, so leaving is left to m_cambios, which can hold it back
// while there are unsaved edits.
bool ProductoDetailScreen::handleBack() {
    return m_cambios->interceptBack([this] {
        if (Navigator* nav = Navigator::of(this)) nav->popScreen(this);
    });
}

// The columns are arranged again only when the width crosses 850, with 850 itself still narrow, or
// on the first resize, whose old size is invalid. The image card's minimum height is worked out at
// the same moments: at a height of 1000 it is 540 when wide and 360 when narrow. Resizes that stay
// on one side keep the earlier minimum.
void ProductoDetailScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool wide = width() > 850;
    if (wide == m_wide && event->oldSize().isValid()) return;
    m_wide = wide;
    colocarColumnas(m_columns, m_left, m_right, wide);
    m_left->setMinimumHeight(wide ? std::clamp(int(height() * 0.54), 300, 620)
                                  : std::clamp(int(height() * 0.36), 240, 420));
}

void ProductoDetailScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The wide layout opens on the description, the narrow one keeps it folded;
    // only the first showing decides, after that it stays as she left it.
    if (m_descripcionDecidida) return;
    m_descripcionDecidida = true;
    // Uses the same 850 limit as resizeEvent(); change both together, or the folding will no
    // longer match the layout.
    m_descripcionToggle->setChecked(width() > 850);
}

double ProductoDetailScreen::_getPrecio() const { return stock::precioPais(&m_producto, m_pais, false); }

// These inputs belong to the form, and the accessors only forward to it, so none of them may be
// used before the constructor has created m_costos.
QCheckBox* ProductoDetailScreen::costosBox() const { return m_costos->registrarBox(); }
FormField* ProductoDetailScreen::costoField() const { return m_costos->costoField(); }
FormField* ProductoDetailScreen::margenField() const { return m_costos->margenField(); }
OrdenSearchBox* ProductoDetailScreen::ordenBox() const { return m_costos->ordenBox(); }
const std::vector<Orden>& ProductoDetailScreen::ordenes() const { return m_costos->ordenes(); }

// Copies the state to the widgets and emits stateChanged on every call, even when nothing differs.
// It must not toggle the cost box, since that box's toggled signal leads back here.
void ProductoDetailScreen::refresh() {
    m_costos->setOrdenFalta(m_numeroFalta);
    m_noEncontradaBox->setVisible(m_noEncontrada);
    // In an exclusive group the checked button cannot be unchecked directly; checking the other
    // one does it. Going from "Sí" to "No", this line therefore changes nothing and the next one
    // moves the mark.
    m_si->setChecked(m_crear == Eleccion::Si);
    m_no->setChecked(m_crear == Eleccion::No);
    costoField()->setError(m_costoFalta ? QStringLiteral("El costo es obligatorio") : QString());
    margenField()->setError(m_margenFalta ? QStringLiteral("La ganancia es obligatoria") : QString());
    // With an order the price may have been edited, so the label follows the field, and unreadable
    // text shows as 0. Without one it shows the product's price for the country.
    const double shown = m_orden ? lenient(m_precioText->text(), m_pais) : m_precioPais;
    m_precioLabel->setText(Utils::formatCurrency(shown, 0, m_pais));
    m_precioLabel->setVisible(!m_editandoPrecio);
    m_precioText->setVisible(m_editandoPrecio);
    m_agregar->setBusy(m_busy);
    Q_EMIT stateChanged();
}

QCoro::Task<> ProductoDetailScreen::_cargarUltimasOrdenes() {
    auto cargando = m_costos->cargarOrdenes();
    co_await std::move(cargando);
}

// The margin is worked out again only when the form reports, through its return value, that the
// edited cost calls for it.
void ProductoDetailScreen::_handleCostoChange() {
    if (m_costos->onCostoEditado()) calcularDescuento();
}

void ProductoDetailScreen::calcularDescuento() { m_costos->margenDesdeCosto(); }

// The count is the source and the text follows it. setText() does not emit textEdited, so
// onCantidadEditada() is not run for a button press.
void ProductoDetailScreen::_incrementarCantidad() {
    if (m_cantidad >= limites::kCantidadMaxima) return;
    ++m_cantidad;
    m_cantidadText->setText(QString::number(m_cantidad));
}

void ProductoDetailScreen::_decrementarCantidad() {
    if (m_cantidad <= 1) return;
    --m_cantidad;
    m_cantidadText->setText(QString::number(m_cantidad));
}

// Only a whole number from 1 to the maximum replaces m_cantidad. Other text stays as typed while
// the last accepted count is kept, so the field can be emptied on the way to a new number: typing
// 5, clearing it and typing 12 keeps 5 while empty, then gives 1 and 12.
void ProductoDetailScreen::onCantidadEditada(const QString& text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (ok && value > 0 && value <= limites::kCantidadMaxima) {
        m_cantidad = value;
        return;
    }
    // A number too long for 64 bits fails to parse just as letters do. Checking for plain digits
    // tells the two apart, so a 25-digit entry drops to the maximum while "abc" is left alone.
    const bool digits =
        !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (digits && (!ok || value > limites::kCantidadMaxima)) {
        // Beyond the bound (or beyond any number): the field shows what is kept.
        m_cantidad = limites::kCantidadMaxima;
        m_cantidadText->setText(QString::number(m_cantidad));
    }
}

void ProductoDetailScreen::onOrdenSeleccionada(const QString& numero) { m_costos->seleccionar(numero); }

// Entering and leaving price editing both rewrite the cost from the price in the field, using the
// margin of the order the screen was opened with.
void ProductoDetailScreen::togglePrecio() {
    const double m = m_orden ? m_orden->descuento.value_or(0) : 0;
    costoField()->setText(Money::paraEditar(
        Money::costoConMargen(lenient(m_precioText->text(), m_pais), m, Money::decimales(m_pais)), Pais::de(m_pais)));
    m_editandoPrecio = !m_editandoPrecio;
    refresh();
}

void ProductoDetailScreen::onPrecioEditado(const QString& text) {
    // A text that is no amount stays as typed; the cost follows only amounts.
    const Pais& enPais = Pais::de(m_pais);
    const std::optional<double> leido = Money::leer(text, enPais).valor;
    if (!leido) return;
    const double p = *leido;
    // The field is rewritten only when grouping changes the text, which leaves the cursor where
    // she is typing in the other cases. After a rewrite the cursor goes to the end.
    const QString formatted = Money::agrupar(text, enPais);
    if (!formatted.isEmpty() && formatted != text) {
        m_precioText->setText(formatted);
        m_precioText->setCursorPosition(int(formatted.size()));
    }
    // The margin comes from the order now selected in the form, which need not be the one the
    // screen was opened with; with none selected it is 0.
    const std::optional<Orden> elegida = m_costos->ordenSeleccionada();
    const double m = elegida ? elegida->descuento.value_or(0) : 0;
    costoField()->setText(Money::paraEditar(Money::costoConMargen(p, m, Money::decimales(m_pais)), enPais));
    calcularDescuento();
}

// "Sí" opens the dialog to create the order. "No" unticks the cost box, so the next add takes the
// default-order path in _agregarInventario(). Either answer clears the missing-number mark.
void ProductoDetailScreen::elegirCrear(Eleccion eleccion) {
    m_crear = eleccion;
    m_numeroFalta = false;
    if (eleccion == Eleccion::Si) {
        m_costos->setMargenDialogo(QStringLiteral("30"));
        runAction(this, QStringLiteral("Error al crear la orden: "), _mostrarDialogoCrearOrden());
    } else {
        costosBox()->setChecked(false);
    }
    refresh();
}

QCoro::Task<> ProductoDetailScreen::_mostrarDialogoCrearOrden() {
    ScreenGuard guard(this);
    auto creando = m_costos->crearOrden(this, crear_orden::Copia::Producto);
    const std::optional<Orden> creada = co_await std::move(creando);
    // The screen may be gone after the wait, so the guard is tested before any member is touched.
    // A cancelled dialog returns no order and leaves the flags as they were.
    if (!guard || !creada) co_return;
    m_costoFalta = m_margenFalta = m_numeroFalta = false;
    m_noEncontrada = false;
    // Eleccion::No here means there is nothing left to create. It makes _agregarInventario() skip
    // the search by number and accept the order the form already holds.
    m_crear = Eleccion::No;
    refresh();
    SnackBar::success(this, QStringLiteral("Orden creada exitosamente"), 2000);
}

// Looks the typed number up and reports through state, not a return value: a match becomes the
// form's selected order, otherwise m_noEncontrada is set and the create question appears. An empty
// number returns at once, and the caller stops on m_numeroFalta instead.
QCoro::Task<> ProductoDetailScreen::_validarOrden() {
    const QString numero = ordenBox()->text();
    if (numero.isEmpty()) co_return;
    ScreenGuard guard(this);
    m_busy = true;
    m_noEncontrada = false;
    refresh();
    const std::optional<QString> token = co_await Session::token();
    if (!guard) co_return;
    if (!token) {
        SnackBar::error(this, QStringLiteral("Error al validar la orden: No se encontró el token"));
    } else {
        OrdenService service;
        auto buscando = service.buscarOrdenPorNumero(numero);
        const auto r = co_await std::move(buscando);
        if (!guard) co_return;
        if (r.success && r.data)
            m_costos->setOrdenSeleccionada(r.data);
        else
            m_noEncontrada = true;
    }
    // Released before returning, since the caller sets it again for its own writes once validation
    // has passed.
    m_busy = false;
    refresh();
}

QCoro::Task<> ProductoDetailScreen::agregar() {
    if (m_busy) co_return;
    ScreenGuard guard(this);
    // Without the cost box ticked she is asked first, and declining ends the add with nothing
    // written.
    if (!m_costos->registrar()) {
        auto avisando = avisarAsociarOrden(this);
        const bool seguir = co_await std::move(avisando);
        if (!guard || !seguir) co_return;
    }
    co_await _agregarInventario();
}

QCoro::Task<> ProductoDetailScreen::_agregarInventario() {
    // Tested again because agregar() waits on its dialog without setting m_busy, so another add
    // may have started in the meantime.
    if (m_busy) co_return;
    ScreenGuard guard(this);
    const bool conCostos = m_costos->registrar();
    if (conCostos) {
        // All three flags are set and shown before any of them stops the add, so every missing
        // field is marked at once.
        m_costoFalta = costoField()->text().isEmpty();
        m_margenFalta = margenField()->text().isEmpty();
        m_numeroFalta = ordenBox()->text().isEmpty() && m_crear != Eleccion::No;
        refresh();
        if (m_crear != Eleccion::No) {
            co_await _validarOrden();
            // The number was not found: the create question is now on screen and her answer
            // decides what happens next.
            if (!guard || m_noEncontrada) co_return;
        }
        if (m_costoFalta || m_margenFalta || m_numeroFalta) co_return;
    }
    const double precio = lenient(m_precioText->text(), m_pais);
    // The cost is read before anything is written: an unreadable one stops the add.
    std::optional<double> costoTecleado;
    if (conCostos) {
        costoTecleado = stock::leerDinero(costoField()->text(), m_pais);
        if (!costoTecleado) {
            SnackBar::error(this, QStringLiteral("Error al registrar inventario."));
            co_return;
        }
        // The limit itself is refused too; a cost has to stay below it.
        if (*costoTecleado >= limites::kPrecioMaximo) {
            SnackBar::error(this, QStringLiteral("El costo debe ser menor que ") + limites::textoPrecioMaximo() + u'.');
            co_return;
        }
    }
    m_busy = true;
    refresh();
    // The row and the lot are built from these copies and from the price and cost read above, so
    // typing during the waits cannot change what is stored.
    const qint64 cantidad = m_cantidad;
    const Producto producto = m_producto;
    std::optional<Orden> orden = m_costos->ordenSeleccionada();
    const QString pais = m_pais;
    const std::vector<Orden> cargadas = ordenes();  // copied before the first wait
    bool navegar = false;
    try {
        auto leyendoSesion = Session::require(QStringLiteral("No se encontró el token"), Session::kNoConsultora);
        const Session::Ids session = co_await std::move(leyendoSesion);
        ConsultoraService consultoras;
        auto leyendo = consultoras.getConsultora(session.consultoraId);
        const Consultora consultora = co_await std::move(leyendo);
        // Set through the pointer below when the default order had to be created for this add. The
        // failure paths remove the order only in that case, so an order she already had is never
        // deleted.
        bool ordenCreada = false;
        if (!conCostos) {
            auto buscando =
                stock::obtenerOrdenDefault(cargadas, models::Related<Consultora>::ofRecord(consultora), &ordenCreada);
            const ServiceResultOf<Orden> porDefecto = co_await std::move(buscando);
            if (!porDefecto.success || !porDefecto.data) throw ServiceException(porDefecto.errorMessage);
            orden = porDefecto.data;
        }
        InventarioService inventarios;
        // An earlier add of this product still owed is settled first; these
        // units may be on her row already, their lot's answer lost: then only
        // the lot is finished, and it is looked for first.
        const qint64 productoId = producto.id.value_or(0);
        auto saldando = inventarios.saldarEntradaPrevia(session.token, consultora.id, productoId, cantidad);
        ServiceResultOf<Inventario> fila = co_await std::move(saldando);
        const bool pendiente = fila.success && fila.data;
        // Three outcomes: a row came back, so the units are already counted and must not be added
        // twice; success without a row means a normal add; a failure skips the add and goes to the
        // error branch. With 3 units pending, the row keeps those 3 instead of growing to 6.
        if (fila.success && !pendiente) {
            auto registrando = inventarios.registrarInventario(session.token, consultora, producto, cantidad);
            fila = co_await std::move(registrando);
        }
        if (!fila.success || !fila.data) {
            if (ordenCreada && orden) {
                auto quitando = stock::quitarOrdenVacia(orden->id);
                co_await std::move(quitando);
            }
            // A count that cannot be read as done or not says what it holds.
            if (fila.errorCode == InventarioService::kSinCerteza ||
                fila.errorCode == InventarioService::kEntradaPrevia) {
                // Returning from here skips the clean-up after the catch, so this branch clears
                // m_busy itself, as the other early exits of the try do.
                if (!guard) co_return;
                SnackBar::error(this, fila.errorMessage);
                m_busy = false;
                refresh();
                co_return;
            }
            // Caught below, where she gets the general message unless the text is recognised as a
            // lost answer.
            throw ServiceException(fila.errorMessage);
        }
        const double margen = orden ? orden->descuento.value_or(30) : 30;
        const int decimales = Money::decimales(pais);
        // A typed cost goes in as it is; it was checked above under the same condition, so it
        // holds a value here. Otherwise the cost is derived from the price and the order's margin.
        // Without a discount that calculation uses 0, while the margin recorded in the lot falls
        // back to 30.
        const double unitario =
            conCostos ? *costoTecleado
                      : Money::costoConMargen(precio, orden ? orden->descuento.value_or(0) : 0, decimales);
        const Costo lote = stock::nuevoLote(models::Related<Inventario>::ofRecord(*fila.data), orden, cantidad,
                                            unitario, producto.nombre.value_or(QString()), precio, margen, decimales);
        CostoService costos;
        auto creando = costos.crearCosto(lote);
        const ServiceResultOf<Costo> creado = co_await std::move(creando);
        // Separates a lot that may have been stored from one that was surely refused. The first
        // must keep the units in place, the second must take them back. Noting the first for a
        // retry needs the row's id, so without one it is handled as a refusal.
        const bool loteIncierto = !creado.success && (esRespuestaPerdida(creado.errorMessage) ||
                                                      creado.errorCode == InventarioService::kSinCerteza);
        if (loteIncierto && fila.data->id) {
            // The lot may be stored: the units stay where they are, and her
            // retry finishes the lot (looked for first) without adding them again.
            InventarioService::anotarLotePendiente(consultora.id, productoId, cantidad, *fila.data->id);
            if (!guard) co_return;
            SnackBar::error(this, stock::junto(QStringLiteral("Las %1 unidades quedaron en tu catálogo").arg(cantidad),
                                               QStringLiteral("Su costo: ") + stock::textoFalla(creado)));
            m_busy = false;
            refresh();
            co_return;
        }
        if (!creado.success) {
            // Units without their lot would part stock from its orders, and a
            // retry would add them again: the stock goes back first.
            if (pendiente) InventarioService::quitarLotePendiente(consultora.id, productoId, cantidad);
            bool deshecho = false;
            if (fila.data->id) {
                // Adding 3 units is undone by a change of -3. It counts as undone only if the call
                // succeeded and reported no discrepancy; otherwise the message tells her that
                // stock and orders may not match.
                auto devolviendo = stock::deshacerCambio(session.token, *fila.data->id, -cantidad);
                const stock::CambioStock devuelto = co_await std::move(devolviendo);
                deshecho = devuelto.ok && !devuelto.discrepa;
            }
            if (ordenCreada && orden) {
                auto quitando = stock::quitarOrdenVacia(orden->id);
                co_await std::move(quitando);
            }
            if (!guard) co_return;
            const QString causa = QStringLiteral("No se pudo registrar el costo: ") + stock::textoFalla(creado);
            SnackBar::error(
                this, deshecho ? stock::junto(causa, QStringLiteral("El producto no se agregó; intenta de nuevo."))
                               : stock::junto(causa, stock::textoDescuadre(producto.nombre.value_or(QString()))));
            m_busy = false;
            refresh();
            co_return;
        }
        // The lot now exists, so the entry noted by an earlier try is settled and the next add of
        // this quantity starts afresh.
        if (pendiente) InventarioService::quitarLotePendiente(consultora.id, productoId, cantidad);
        // The order detail opened next works its totals out itself.
        if (orden && !m_orden) {
            auto recalculando = stock::recalcularTotalesOrdenes({orden->id});
            co_await std::move(recalculando);
        }
        if (!guard) co_return;
        SnackBar::success(this, QStringLiteral("Producto agregado al Catálogo"));
        if (!conCostos) m_costos->setOrdenSeleccionada(orden);
        m_cambios->markClean();  // added: nothing left to lose
        // Navigation waits until the try is over and m_busy is cleared. After a failure the flag
        // is still false, so the screen stays open with her input for another try.
        navegar = true;
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "agregar al catálogo:" << failureText(e);
        // A try that may be stored says so, and that a retry looks first.
        if (guard)
            SnackBar::error(this,
                            esRespuestaPerdida(e) ? userMessage(e) : QStringLiteral("Error al registrar inventario."));
    }
    // Success and caught errors meet here. The guard comes first because the screen may have been
    // closed during the waits.
    if (!guard) co_return;
    m_busy = false;
    refresh();
    if (!navegar) co_return;
    Navigator* nav = Navigator::of(this);
    if (!nav) co_return;
    // The order takes precedence when both an order and an invoice were given.
    if (m_orden) {
        nav->pushReplacement(new OrdenDetalleScreen(*m_orden));
    } else if (m_factura) {
        auto preguntando =
            ConfirmDialog::show(this, ConfirmDialog::Segura, QStringLiteral("Confirmación"),
                                QStringLiteral("Producto agregado al Catálogo.\nYa lo puedes agregar a la factura."),
                                QStringLiteral("Volver"));
        const std::optional<bool> answer = co_await std::move(preguntando);
        // Only a clear yes leaves for the stock picker; closing the dialog keeps her on this
        // screen.
        if (guard && answer == true) nav->pushReplacement(ScreenLinks::selectInventario().create(*m_factura));
    } else {
        auto preguntando =
            ConfirmDialog::show(this, ConfirmDialog::Segura, QStringLiteral("Confirmación"),
                                QStringLiteral("Producto agregado al Catálogo.\n¿A dónde deseas ir?"),
                                QStringLiteral("Ir a Productos"), QStringLiteral("Ir a Mi Catálogo"), false);
        const std::optional<bool> answer = co_await std::move(preguntando);
        // No answer means the dialog was dismissed and she stays here; true opens the products and
        // false her catalogue.
        if (!guard || !answer) co_return;
        if (*answer)
            nav->pushReplacement(ScreenLinks::productos().create(std::nullopt, std::nullopt));
        else
            nav->pushReplacement(new InventariosScreen);
    }
}
