/*
 * Shows one stock row's product beside a form that changes its quantity, records cost lots, links
 * it to orders or deletes it. m_inventario is the row as last received and m_nuevoStock the
 * unsaved figure; comparing them decides which warnings appear, whether costs can be recorded and
 * whether leaving asks first. A save passes through the confirmations of actualizarStock, then
 * through _actualizarInventario, whose result can replace m_inventario. Cost, margin and order
 * fields belong to CostoLoteForm and are reached through it. Member coroutines create a
 * ScreenGuard before their first wait and test it before using members afterwards.
 */
#include "widgets/stock_ui.h"
#include "screens/stock/view_inventario_screen.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "platform/app_context.h"
#include "providers/pais_provider.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/orders/crear_orden_dialog.h"
#include "screens/orders/orden_detalle_screen.h"
#include "screens/stock/asociar_orden_dialog.h"
#include "screens/stock/costo_lote_form.h"
#include "services/auth_service.h"
#include "services/http/service_exception.h"
#include "services/inventario_service.h"
#include "services/orden_service.h"
#include "services/producto_service.h"
#include "services/session.h"
#include "services/stock_lotes.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/pais.h"
#include "utils/money.h"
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
#include "widgets/spinner.h"
#include "widgets/theme.h"
#include "widgets/unsaved_changes.h"

namespace {
const QString kCuidado = QStringLiteral(
    "Estás restando stock a un producto que tiene costos asociados. Esto puede afectar la consistencia de tu "
    "inventario. \n\nSe descontará la cantidad de la orden más reciente.\n\n ¿Estás seguro de querer continuar?");

// A lot refers to its order either by id alone or by an embedded record. The plain id is tried
// first, then the record's id; with neither the result is empty and the lot is listed as "N/A".
std::optional<qint64> ordenIdDe(const Costo& c) {
    if (c.orden.isId()) return c.orden.id();
    if (const Orden* o = c.orden.record()) return o->id;
    return std::nullopt;
}
}  // namespace

// The order matters: buildLayout() needs m_pais for the price and the cost form, and
// refreshStock() needs the widgets that buildLayout() creates. A row without a quantity starts at
// 0.
ViewInventarioScreen::ViewInventarioScreen(Inventario inventario, QWidget* parent)
    : QWidget(parent), m_inventario(std::move(inventario)) {
    setObjectName(QStringLiteral("ViewInventarioScreen"));
    m_pais = PaisProvider::instance().pais();
    m_nuevoStock = m_inventario.cantidad.value_or(0);
    buildLayout();
    refreshStock();
    // Queued, so the loads begin from the event loop once the constructor has returned and the
    // caller could connect to stateChanged. With this as context, the call is dropped if the
    // screen is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            runAction(this, QString(), _cargarCategoriaSubcategoria());
            runAction(this, QString(), _cargarUltimasOrdenes());
        },
        Qt::QueuedConnection);
    connect(m_costos, &CostoLoteForm::costoEditado, this, &ViewInventarioScreen::_handleCostoChange);
}

// Worked out from the current m_inventario at each call, so nothing has to be refreshed when the
// row is replaced.
double ViewInventarioScreen::precio() const { return stock::precioPais(m_inventario.producto.record(), m_pais, false); }

// Runs once, from the constructor. The cost form has to be created before the first
// refreshLotes(), because that method reads the orders through it.
void ViewInventarioScreen::buildLayout() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new AppBar(QStringLiteral("Detalle de Producto"));
    connect(bar, &AppBar::backRequested, this, [this] { handleBack(); });
    QToolButton* more = bar->addAction(QStringLiteral("more_vert"), QStringLiteral("Más opciones"));
    more->setObjectName(QStringLiteral("menuButton"));
    auto* menu = new QMenu(more);
    connect(menu->addAction(QStringLiteral("Asociar a Orden")), &QAction::triggered, this,
            [this] { runAction(this, QStringLiteral("Error al realizar la asociación: "), _asociarInventario()); });
    connect(accionEliminar(menu), &QAction::triggered, this,
            [this] { runAction(this, QStringLiteral("Error al eliminar: "), _eliminarInventario()); });
    more->setMenu(menu);
    more->setPopupMode(QToolButton::InstantPopup);
    layout->addWidget(bar);

    m_columns = columnasDeDetalle(layout, 32, 16);

    // Left: the product.
    const Producto* p = m_inventario.producto.record();
    auto* left = new Card;
    m_left = left;
    QVBoxLayout* l = left->body();
    if (p && p->nombre) {
        auto* name = new QLabel(*p->nombre);
        name->setObjectName(QStringLiteral("nombreProducto"));
        name->setWordWrap(true);
        name->setAlignment(Qt::AlignCenter);
        name->setFont(Theme::font(14, QFont::Bold));
        l->addWidget(name);
    }
    auto* image = new NetworkImage;
    image->setObjectName(QStringLiteral("foto"));
    image->setCornerRadius(12);
    image->setMinimumHeight(220);
    // Trimmed, so an address made only of spaces counts as no photo: it gets the no-image picture
    // and no "Ver imagen" button.
    const QString foto = p && p->foto ? p->foto->trimmed() : QString();
    if (foto.isEmpty()) {
        // No photo: the no-image picture, whole, where the photo would be.
        image->setFit(NetworkImage::Fit::Contain);
        image->setUrl(QStringLiteral(":/images/no_image.jpg"));
    } else {
        image->setUrl(foto);
    }
    image->setCursor(Qt::PointingHandCursor);
    l->addWidget(image, 1);
    if (!foto.isEmpty()) {
        auto* zoom =
            new QPushButton(Theme::icon(QStringLiteral("zoom_in"), Theme::purple(), 18), QStringLiteral("Ver imagen"));
        Theme::setVariant(zoom, QStringLiteral("text"));
        // foto is captured by value because p comes from m_inventario, which can be replaced while
        // this button is still on screen.
        connect(zoom, &QPushButton::clicked, this, [this, foto] {
            auto* dialog = new ModalOverlay(this);
            dialog->setBarrierColor(Theme::pictureBarrier());
            // Nine tenths of the screen's width, but at least 400: a 1000 px screen gives 900,
            // while a 420 px one would give 378 and gets 400. The size is taken at the click and
            // is not recomputed later.
            dialog->setPanelWidth(std::max(400, int(width() * 0.9)));
            auto* big = new NetworkImage;
            big->setFit(NetworkImage::Fit::Contain);
            big->setMinimumHeight(int(height() * 0.8));
            big->setErrorIcon(QStringLiteral("broken_image"), Qt::white, 64);
            big->setUrl(foto);
            QToolButton* close = AppBar::iconButton(QStringLiteral("close"), QStringLiteral("Cerrar"), Theme::text());
            connect(close, &QToolButton::clicked, dialog, [dialog] { dialog->finish(); });
            dialog->panelLayout()->addWidget(close, 0, Qt::AlignRight);
            dialog->panelLayout()->addWidget(big, 1);
            dialog->open();
        });
        l->addWidget(zoom, 0, Qt::AlignHCenter);
    }
    m_namesSpinner = new Spinner(16);
    l->addWidget(m_namesSpinner, 0, Qt::AlignHCenter);
    m_categoria = new QLabel;
    m_subcategoria = new QLabel;
    // Both labels stay hidden until the names arrive, so no empty lines show in the meantime.
    for (QLabel* label : {m_categoria, m_subcategoria}) {
        label->setAlignment(Qt::AlignCenter);
        label->hide();
        l->addWidget(label);
    }
    if (p && p->codigo)
        l->addWidget(new QLabel(QStringLiteral("Código: ") + QString::number(*p->codigo)), 0, Qt::AlignHCenter);
    if (p && p->puntos)
        l->addWidget(new QLabel(QStringLiteral("Puntos: ") + QString::number(*p->puntos)), 0, Qt::AlignHCenter);
    auto* price = new CurrencyText(precio(), Theme::brandDark(), 20, true);
    price->setObjectName(QStringLiteral("precio"));
    l->addWidget(price, 0, Qt::AlignHCenter);

    // Right: the form.
    auto* right = new QWidget;
    m_right = right;
    auto* r = new QVBoxLayout(right);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(12);
    const DescripcionCard desc =
        descripcionCard(p && p->descripcion ? *p->descripcion : QStringLiteral("Sin descripción"));
    // Kept until the end of the method, where the toggle's initial state is set from the width.
    QToolButton* descToggle = desc.toggle;
    r->addWidget(desc.card);

    auto* stockCard = new Card;
    auto* stockTitle = new QLabel(QStringLiteral("Cantidad en inventario"));
    stockTitle->setFont(Theme::font(12, QFont::DemiBold));
    stockCard->body()->addWidget(stockTitle);
    auto* stockRow = new QHBoxLayout;
    m_minus = AppBar::iconButton(QStringLiteral("remove"), QStringLiteral("Restar"), Theme::purple());
    m_minus->setObjectName(QStringLiteral("minusButton"));
    m_plus = AppBar::iconButton(QStringLiteral("add"), QStringLiteral("Sumar"), Theme::purple());
    m_plus->setObjectName(QStringLiteral("plusButton"));
    m_stock = new QLineEdit;
    m_stock->setObjectName(QStringLiteral("stockField"));
    // Read-only, so the figure changes only through the two buttons and their limits, and the text
    // needs no parsing.
    m_stock->setReadOnly(true);
    m_stock->setAlignment(Qt::AlignCenter);
    m_stock->setFont(Theme::font(14, QFont::Bold));
    m_stock->setMaximumWidth(120);
    stockRow->addStretch(1);
    stockRow->addWidget(m_minus);
    stockRow->addWidget(m_stock);
    stockRow->addWidget(m_plus);
    stockRow->addStretch(1);
    stockCard->body()->addLayout(stockRow);
    connect(m_minus, &QToolButton::clicked, this, &ViewInventarioScreen::decrementar);
    connect(m_plus, &QToolButton::clicked, this, &ViewInventarioScreen::incrementar);

    // The price goes in as a callback, not as a number, so the form gets the one of the current
    // row even after m_inventario has been replaced.
    m_costos = new CostoLoteForm(
        m_pais, [this] { return precio(); }, true, QStringLiteral("La orden es obligatoria"));
    stockCard->body()->addWidget(m_costos);
    connect(m_costos->ordenBox(), &OrdenSearchBox::ordenSeleccionada, this, &ViewInventarioScreen::onOrdenSeleccionada);
    connect(m_costos->ordenBox(), &OrdenSearchBox::onCrearOrden, this,
            [this] { runAction(this, QStringLiteral("Error al crear la orden: "), crearOrdenDesdeBuscador()); });

    m_guardar = new BusyButton(QStringLiteral("Actualizar Stock"));
    m_guardar->setObjectName(QStringLiteral("guardarButton"));
    connect(m_guardar, &BusyButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al actualizar stock: "), actualizarStock()); });
    stockCard->body()->addWidget(m_guardar);
    // Enter inside the card takes the same path as the button, confirmations included.
    FormField::submitOnEnter(
        stockCard, [this] { runAction(this, QStringLiteral("Error al actualizar stock: "), actualizarStock()); });
    r->addWidget(stockCard);

    m_lotes = new Card;
    m_lotes->setObjectName(QStringLiteral("ordenesAsociadas"));
    // The cast holds because m_lotes was created as a Card just above; keep the two lines together
    // if that type changes.
    m_lotesLayout = static_cast<Card*>(m_lotes)->body();
    r->addWidget(m_lotes);
    r->addStretch(1);
    refreshLotes();

    m_wide = width() > 850;
    // Starts with the columns stacked, product above form; the first resize event then places them
    // for the real width.
    m_columns->addWidget(m_left, 0, 0);
    m_columns->addWidget(m_right, 1, 0);
    descToggle->setChecked(m_wide);
}

// Places the columns again only when the width crosses 850, where exactly 850 still counts as
// narrow. Going from 840 to 860 moves them; going from 860 to 900 returns early. The first event
// carries an invalid old size, so it gets through and sets the margins even if m_wide already
// matches.
void ViewInventarioScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool wide = width() > 850;
    if (wide == m_wide && m_columns->indexOf(m_left) >= 0 && event->oldSize().isValid()) return;
    m_wide = wide;
    m_columns->setContentsMargins(wide ? QMargins(24, 24, 24, 24) : QMargins(12, 12, 12, 12));
    colocarColumnas(m_columns, m_left, m_right, wide);
}

bool ViewInventarioScreen::registrarCostos() const { return m_costos->registrar(); }
// Goes through the checkbox, so its toggled signal fires on a change just as it does for a click.
// setChecked() also works while the box is disabled.
void ViewInventarioScreen::setRegistrarCostos(bool on) { m_costos->registrarBox()->setChecked(on); }
FormField* ViewInventarioScreen::costoField() const { return m_costos->costoField(); }
FormField* ViewInventarioScreen::margenField() const { return m_costos->margenField(); }
OrdenSearchBox* ViewInventarioScreen::ordenBox() const { return m_costos->ordenBox(); }
const std::vector<Orden>& ViewInventarioScreen::ordenes() const { return m_costos->ordenes(); }

// Brings the widgets in line with m_nuevoStock, m_saving and the stored quantity. Code that
// changes one of them must call this afterwards, or the buttons keep their old limits and
// listeners of stateChanged are not told.
void ViewInventarioScreen::refreshStock() {
    m_stock->setText(QString::number(m_nuevoStock));
    // The lowest figure the button can reach is 1, so a row opened at 0 can only go up.
    m_minus->setEnabled(!m_saving && m_nuevoStock > 1);
    m_plus->setEnabled(!m_saving);
    m_stock->setEnabled(!m_saving);
    // Costs belong to added units. With 5 stored, the box is enabled at 6 and disabled at 5 or 4.
    m_costos->registrarBox()->setEnabled(m_nuevoStock > m_inventario.cantidad.value_or(0));
    m_guardar->setBusy(m_saving);
    Q_EMIT stateChanged();
}

// Tests m_saving itself, so a call that does not come from the disabled button cannot move the
// figure during a save.
void ViewInventarioScreen::incrementar() {
    if (m_saving) return;
    ++m_nuevoStock;
    refreshStock();
}

// Repeats the button's lower limit for direct calls: from 2 it goes to 1, and from 1 or 0 it does
// nothing.
void ViewInventarioScreen::decrementar() {
    if (m_saving || m_nuevoStock <= 1) return;
    --m_nuevoStock;
    refreshStock();
}

// m_saving is changed through here so that the buttons, the field and the busy mark follow it at
// once.
void ViewInventarioScreen::setSaving(bool saving) {
    m_saving = saving;
    refreshStock();
}

// Searches the orders loaded by the cost form. "N/A" covers three cases: no id, an order not in
// that list, and an order without a number. refreshLotes() compares against this same text to
// decide on the link, so the two must change together.
QString ViewInventarioScreen::_getOrdenNumero(std::optional<qint64> ordenId) const {
    if (!ordenId) return QStringLiteral("N/A");
    for (const Orden& o : ordenes())
        if (o.id == *ordenId) return o.numero.value_or(QStringLiteral("N/A"));
    return QStringLiteral("N/A");
}

// Rebuilds the whole card from m_inventario.costos and the loaded orders. Call it when either one
// changes or when m_ordenesLoading does.
void ViewInventarioScreen::refreshLotes() {
    // takeAt() hands over the layout item, which is deleted here, but the widget still belongs to
    // its parent. deleteLater() waits for the event loop, so a label whose signal is being handled
    // is not destroyed under it; hide() takes the widget off view until then.
    while (QLayoutItem* item = m_lotesLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // A row without lots hides the card altogether instead of showing a table with only its
    // header.
    m_lotes->setVisible(!m_inventario.costos.empty());
    if (m_inventario.costos.empty()) return;
    auto* title = new QLabel(QStringLiteral("Órdenes asociadas"));
    title->setFont(Theme::font(12, QFont::DemiBold));
    m_lotesLayout->addWidget(title);
    // The table is one widget, so the next refresh removes all of it.
    auto* table = new QWidget;
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    // Returns both parts because the frame goes into the grid while the caller may turn the label
    // into a link. Odd stripe numbers are marked: row 1 is, row 2 is not, and the header passes 0.
    auto cell = [](const QString& text, bool header, int stripe) {
        auto* label = new QLabel(text);
        label->setContentsMargins(10, 6, 10, 6);
        if (header) label->setFont(Theme::font(10, QFont::Bold));
        auto* frame = new QFrame;
        Theme::setRole(frame, "tableRow");
        frame->setProperty("stripe", stripe % 2 == 1);
        auto* l = new QHBoxLayout(frame);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(label);
        return std::make_pair(frame, label);
    };
    grid->addWidget(cell(QStringLiteral("Orden"), true, 0).first, 0, 0);
    grid->addWidget(cell(QStringLiteral("Und. registradas"), true, 0).first, 0, 1);
    // Row 0 holds the header; the same counter also drives the stripes.
    int row = 1;
    for (const Costo& lote : m_inventario.costos) {
        const std::optional<qint64> id = ordenIdDe(lote);
        // Until the orders are loaded no number can be looked up, so a placeholder stands in for
        // what would otherwise read as "N/A".
        const QString numero = m_ordenesLoading ? QStringLiteral("Orden...") : _getOrdenNumero(id);
        auto [frame, label] = cell(numero, false, row);
        // A link needs an order that can be opened: loading has ended, the lot has an id and the
        // lookup found a number.
        if (!m_ordenesLoading && id && numero != QLatin1String("N/A")) {
            // The label now holds rich text, so the number is escaped; a "<" in it would otherwise
            // be read as markup.
            label->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(numero.toHtmlEscaped()));
            label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
            // The id is copied for the click handler, which searches the orders again, because
            // both the lots and the order list can be replaced before the click.
            const qint64 ordenId = *id;
            connect(label, &QLabel::linkActivated, this, [this, ordenId] {
                for (const Orden& o : ordenes())
                    if (o.id == ordenId) {
                        if (Navigator* nav = Navigator::of(this)) nav->push(new OrdenDetalleScreen(o, m_inventario));
                        return;
                    }
            });
        }
        grid->addWidget(frame, row, 0);
        grid->addWidget(cell(QString::number(lote.cantidad), false, row).first, row, 1);
        ++row;
    }
    m_lotesLayout->addWidget(table);
}

// Draws the lots twice: first with placeholders while the orders load, then with numbers and links
// once they are there.
QCoro::Task<> ViewInventarioScreen::_cargarUltimasOrdenes() {
    ScreenGuard guard(this);
    m_ordenesLoading = true;
    refreshLotes();
    auto cargando = m_costos->cargarOrdenes();
    co_await std::move(cargando);
    if (!guard) co_return;
    m_ordenesLoading = false;
    refreshLotes();
    Q_EMIT stateChanged();
}

// Looks up the category names by product id. It ends without a request when the row carries no
// product record, the product has no id or there is no session token.
QCoro::Task<> ViewInventarioScreen::_cargarCategoriaSubcategoria() {
    ScreenGuard guard(this);
    const Producto* p = m_inventario.producto.record();
    if (!p || !p->id) co_return;
    // Copied before the first wait, since p comes from m_inventario, which may be replaced while
    // the coroutine is suspended.
    const qint64 id = *p->id;
    const std::optional<QString> token = co_await Session::token();
    if (!guard || !token) co_return;
    try {
        ProductoService service;
        auto leyendo = service.getCategoriaYSubcategoriaNombres(*token, id);
        const ProductoService::NombresCategoria nombres = co_await std::move(leyendo);
        if (!guard) co_return;
        m_namesSpinner->hide();
        m_categoria->setText(nombres.categoria.value_or(QString()));
        // Each label is shown only if its own name came back, so a product with a category and no
        // subcategory gets one line.
        m_categoria->setVisible(nombres.categoria.has_value());
        m_subcategoria->setText(nombres.subcategoria.value_or(QString()));
        m_subcategoria->setVisible(nombres.subcategoria.has_value());
    } catch (const std::exception& e) {
        // A failed read is only logged; the user gets no message for it.
        qCDebug(lcUi).noquote() << "nombres de categoría:" << failureText(e);
    }
}

// The form's return value decides whether this edit should recompute the margin.
void ViewInventarioScreen::_handleCostoChange() {
    if (m_costos->onCostoEditado()) calcularDescuento();
}

void ViewInventarioScreen::calcularDescuento() { m_costos->margenDesdeCosto(); }

// The missing-order error is cleared only when the form accepts the number; otherwise it stays as
// it was.
void ViewInventarioScreen::onOrdenSeleccionada(const QString& numero) {
    if (m_costos->seleccionar(numero)) m_costos->setOrdenFalta(false);
}

QCoro::Task<> ViewInventarioScreen::_mostrarDialogoCrearOrden() {
    ScreenGuard guard(this);
    auto creando = m_costos->crearOrden(this, crear_orden::Copia::Inventario);
    const std::optional<Orden> creada = co_await std::move(creando);
    // Closing the dialog without creating an order gives an empty value, and the errors already on
    // the fields are left alone.
    if (!guard || !creada) co_return;
    m_costos->setOrdenFalta(false);
    costoField()->setError(QString());
    margenField()->setError(QString());
    SnackBar::success(this, QStringLiteral("Orden creada exitosamente"), 2000);
}

QCoro::Task<> ViewInventarioScreen::crearOrdenDesdeBuscador() {
    ScreenGuard guard(this);
    // The margin for the dialog is set before it opens; the suggestions are closed afterwards
    // whether or not an order was created, since the awaited task finishes in both cases.
    m_costos->setMargenDialogo(QStringLiteral("30"));
    co_await _mostrarDialogoCrearOrden();
    if (guard) ordenBox()->closeSuggestions();
}

// Asks what has to be asked before a save. With 5 stored: 5 only reports that nothing changed, 7
// without costs warns about linking an order, 7 with costs goes straight on, and 3 needs the
// destructive confirmation. Refusing a dialog ends here and keeps the figure on screen.
QCoro::Task<> ViewInventarioScreen::actualizarStock() {
    if (m_saving) co_return;
    ScreenGuard guard(this);
    const qint64 guardado = m_inventario.cantidad.value_or(0);
    if (m_nuevoStock == guardado) {
        SnackBar::error(this, QStringLiteral("El Stock no ha cambiado."));
        co_return;
    }
    if (!registrarCostos() && m_nuevoStock > guardado) {
        auto avisando = avisarAsociarOrden(this);
        const bool seguir = co_await std::move(avisando);
        if (!guard || !seguir) co_return;
    }
    if (m_nuevoStock < guardado) {
        auto preguntando =
            ConfirmDialog::show(this, ConfirmDialog::Destructiva, QStringLiteral("¡Ten cuidado!"), kCuidado,
                                QStringLiteral("Continuar"), QStringLiteral("Cancelar"), false);
        const std::optional<bool> answer = co_await std::move(preguntando);
        // The answer is optional: comparing with true stops both on "Cancelar" and on a dialog
        // closed without an answer.
        if (!guard || answer != true) co_return;
    }
    co_await _actualizarInventario();
}

QCoro::Task<> ViewInventarioScreen::_actualizarInventario() {
    // Tested again because the caller may have waited on a dialog since its own test, and another
    // save could have started meanwhile.
    if (m_saving) co_return;
    ScreenGuard guard(this);
    // All inputs are gathered before the wait, so the adjustment works on the values present when
    // the save began, not on later edits.
    stock::AjusteStockInput in;
    in.inventario = m_inventario;
    in.nuevoStock = m_nuevoStock;
    in.registrarCostos = registrarCostos();
    in.costoTexto = costoField()->text();
    in.margenTexto = margenField()->text();
    in.numeroOrdenTexto = ordenBox()->text();
    in.ordenSeleccionada = m_costos->ordenSeleccionada();
    in.ordenes = ordenes();
    in.pais = m_pais;
    if (in.registrarCostos) {
        // The fields' own checks speak first; nothing is sent while one fails.
        ordenBox()->validate();
        // An empty string removes the error left by an earlier attempt.
        costoField()->setError(in.costoTexto.isEmpty() ? QStringLiteral("El costo es obligatorio") : QString());
        margenField()->setError(in.margenTexto.isEmpty() ? QStringLiteral("La ganancia es obligatoria") : QString());
    }
    // A cost that is not an amount is said at its field, not as a general
    // failure of the save.
    const bool sube = in.nuevoStock > m_inventario.cantidad.value_or(0);
    const Money::Lectura costo = Money::leer(in.costoTexto, Pais::de(m_pais));
    // Checked only when stock goes up and a cost was typed. A text rejection gets the fixed
    // message, other rejections bring their own. Returning here comes before setSaving(true), so
    // there is no busy state to undo.
    if (sube && !in.costoTexto.isEmpty() && !costo.valor) {
        costoField()->setError(
            costo.rechazo == Money::Lectura::Rechazo::Texto ? QStringLiteral("Ingresa un costo válido") : costo.error);
        costoField()->edit()->setFocus();
        co_return;
    }
    setSaving(true);
    auto ajustando = stock::ajustarStock(in);
    const stock::AjusteStockResult r = co_await std::move(ajustando);
    if (!guard) co_return;
    setSaving(false);
    m_costos->setOrdenFalta(r.ordenError, r.ordenErrorTexto);
    // Keeps the order returned by the adjustment selected in the form, which matters if the screen
    // stays open for another attempt.
    if (r.orden && in.registrarCostos) m_costos->setOrdenSeleccionada(r.orden);
    // The returned row is taken whether or not guardado is set, so later comparisons and the lots
    // table start from the newest data.
    if (r.inventario) {
        m_inventario = *r.inventario;
        refreshLotes();
        refreshStock();
    }
    // Messages are shown before the screen is popped because they use it as their context.
    for (const stock::Mensaje& m : r.mensajes) SnackBar::show(this, m.text, m.kind);
    if (r.guardado)
        if (Navigator* nav = Navigator::of(this)) nav->popScreen(this, true);
}

// Deletes only after an explicit yes and only for a row that has an id; otherwise it ends without
// changing anything.
QCoro::Task<> ViewInventarioScreen::_eliminarInventario() {
    ScreenGuard guard(this);
    auto preguntando =
        ConfirmDialog::show(this, ConfirmDialog::Destructiva, QStringLiteral("Eliminar Producto del Inventario"),
                            QStringLiteral("¿Estás seguro que deseas eliminar este producto del inventario?"),
                            QStringLiteral("Eliminar"), QStringLiteral("Cancelar"), false);
    const std::optional<bool> answer = co_await std::move(preguntando);
    if (!guard || answer != true || !m_inventario.id) co_return;
    setSaving(true);
    const qint64 id = *m_inventario.id;
    try {
        // Inside the try block, so an exception while getting the token is reported like a failed
        // deletion.
        const QString token = co_await Session::requireToken();
        InventarioService service;
        auto eliminando = service.eliminarInventario(token, id);
        co_await std::move(eliminando);
        if (guard) {
            // The window is fetched first because the popped screen can no longer carry the
            // message; the window remains and shows it.
            QWidget* window = this->window();
            if (Navigator* nav = Navigator::of(this)) nav->popScreen(this, true);
            SnackBar::success(window, QStringLiteral("Producto eliminado del inventario"));
        }
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "eliminar inventario:" << failureText(e);
        if (guard) SnackBar::error(this, QStringLiteral("Error al eliminar producto del inventario."));
    }
    // Popping may already have destroyed the screen, so the busy state is cleared only if the
    // guard still holds.
    if (guard) setSaving(false);
}

// After the dialog reports a saved link, the row is read again so that its lots and quantity match
// what is stored. Without a saved link, an id or a token nothing is read.
QCoro::Task<> ViewInventarioScreen::_asociarInventario() {
    ScreenGuard guard(this);
    auto dialogo = mostrarAsociarOrden(this);
    const bool guardado = co_await std::move(dialogo);
    if (!guard || !guardado || !m_inventario.id) co_return;
    const std::optional<QString> token = co_await Session::token();
    if (!guard || !token) co_return;
    try {
        InventarioService service;
        auto leyendo = service.getInventarioById(*token, *m_inventario.id);
        const std::optional<Inventario> fila = co_await std::move(leyendo);
        // m_inventario is assigned only after a successful read; if the row is missing or the read
        // fails, the previous one stays on view.
        if (!guard || !fila) co_return;
        m_inventario = *fila;
        refreshLotes();
        refreshStock();
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "relectura tras asociar:" << failureText(e);
    }
}

// Makes handleBack() pass true to popScreen() even when the stock figure itself is unchanged.
void ViewInventarioScreen::markChanged() { m_changed = true; }

// Handles leaving by itself and returns true on every path. An unchanged figure pops at once; a
// changed one first asks, and the pop then happens inside the coroutine, after this method has
// returned.
bool ViewInventarioScreen::handleBack() {
    Navigator* nav = Navigator::of(this);
    if (!nav) return true;
    // A stock figure changed and not saved is asked about before it is lost.
    if (m_nuevoStock == m_inventario.cantidad.value_or(0)) {
        nav->popScreen(this, m_changed);
        return true;
    }
    // A second back request while the question is open is swallowed, so only one dialog is shown.
    if (m_preguntandoSalida) return true;
    m_preguntandoSalida = true;
    // The screen is passed as a parameter and not captured: a coroutine keeps its parameters in
    // its own frame, while captures would go with the temporary lambda. The QPointer turns null if
    // the screen is destroyed during the question.
    runAction(this, QString(), [](QPointer<ViewInventarioScreen> self) -> QCoro::Task<> {
        const bool salir = co_await UnsavedChanges::confirmDiscard(self);
        if (!self) co_return;
        // Reset before the answer is looked at, so a user who chooses to stay is asked again next
        // time.
        self->m_preguntandoSalida = false;
        if (!salir) co_return;
        if (Navigator* nav = Navigator::of(self)) nav->popScreen(self, self->m_changed);
    }(this));
    return true;
}

// The lots table takes its numbers and links from this list, so it has to be redrawn once the form
// has the new orders.
void ViewInventarioScreen::reloadOrdenes(std::vector<Orden> ordenes) {
    m_costos->setOrdenes(std::move(ordenes));
    refreshLotes();
}
