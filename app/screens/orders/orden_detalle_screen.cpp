/*
 * Shows one order with its lots and lets the user edit or delete either. _cargarCostos fills
 * m_lotes, the list model and the totals from one answer, then writes the totals back onto the
 * order; a deleted lot, or an edited one that asks for it, comes back through that same load. A
 * saved or deleted order ends by replacing the screen with a new OrdenesScreen, so m_orden stays
 * as it was opened. The actions are coroutines and the screen may be gone when one resumes, so a
 * ScreenGuard is tested after a wait before members are used again.
 */
#include "screens/orders/orden_detalle_screen.h"

#include <QLabel>
#include <QPointer>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_links.h"
#include "screens/orders/ordenes_screen.h"
#include "screens/orders/orden_cards.h"
#include "widgets/stock_ui.h"
#include "services/costo_service.h"
#include "services/orden_service.h"
#include "providers/pais_provider.h"
#include "utils/log.h"
#include "utils/money.h"
#include "utils/pais.h"
#include "utils/utils.h"
#include "widgets/app_bar.h"
#include "widgets/card.h"
#include "widgets/card_list_view.h"
#include "widgets/confirm_dialog.h"
#include "widgets/currency_text.h"
#include "widgets/custom_alert_dialog.h"
#include "widgets/date_pickers.h"
#include "widgets/fab.h"
#include "widgets/form_field.h"
#include "widgets/keyboard_delete.h"
#include "widgets/list_gestures.h"
#include "widgets/list_states.h"
#include "widgets/money_field.h"
#include "widgets/picker_keys.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/unsaved_changes.h"

namespace {

// Initialising this constant runs the lambda at static initialisation, which is what sets the
// link; the returned true only gives the constant a value. Other screens can then open an order
// from a month through ScreenLinks without including this class.
const bool kOrdenDetalleMesLinked = [] {
    ScreenLinks::ordenDetalleMes().set(
        [](Orden orden, int mes, int anio, ScreenLinks::VentasItems items, std::optional<int> page) {
            // The month travels with the screen so that handleBack can rebuild it with the same
            // items and page. The inventory is passed as nullopt because handleBack tests it first
            // and would otherwise pop instead.
            OrdenDetalleScreen::Mes origen{mes, anio, std::move(items), page};
            return new OrdenDetalleScreen(std::move(orden), std::nullopt, std::move(origen));
        });
    return true;
}();

}  // namespace

QString OrdenDetalleScreen::margenTexto(const Orden& orden) { return OrdenesScreen::margenTexto(orden); }

// Builds the widgets from m_orden, since the orden parameter has already been moved from. The
// figures start at zero and the list empty; showState and the queued load at the end fill them.
OrdenDetalleScreen::OrdenDetalleScreen(Orden orden, std::optional<Inventario> inventario, std::optional<Mes> mes,
                                       QWidget* parent)
    : QWidget(parent), m_orden(std::move(orden)), m_inventario(std::move(inventario)), m_mes(std::move(mes)) {
    setObjectName(QStringLiteral("OrdenDetalleScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new AppBar(m_orden.numero ? QStringLiteral("Orden #") + *m_orden.numero : QStringLiteral("Orden"));
    connect(bar, &AppBar::backRequested, this, [this] { handleBack(); });
    QToolButton* more = bar->addAction(QStringLiteral("more_vert"), QStringLiteral("Más opciones"));
    more->setObjectName(QStringLiteral("menuButton"));
    // The menu is a child of its button, so it is freed with it. Each entry starts a coroutine
    // through runAction, with the text to put before an error of that action.
    auto* menu = new QMenu(more);
    connect(menu->addAction(QStringLiteral("Editar")), &QAction::triggered, this,
            [this] { runAction(this, QStringLiteral("Error al actualizar la orden: "), editarOrden()); });
    connect(accionEliminar(menu), &QAction::triggered, this,
            [this] { runAction(this, QStringLiteral("Error al eliminar la orden: "), eliminarOrden()); });
    more->setMenu(menu);
    more->setPopupMode(QToolButton::InstantPopup);
    layout->addWidget(bar);

    auto* content = new QVBoxLayout;
    content->setContentsMargins(16, 16, 16, 0);
    auto* summary = new Card;
    summary->setObjectName(QStringLiteral("resumen"));
    auto* first = new QHBoxLayout;
    first->addWidget(Theme::iconLabel(QStringLiteral("calendar_today"), Theme::grey(), 16));
    first->addWidget(new QLabel(m_orden.fecha.toString(QStringLiteral("dd/MM/yyyy"))), 1);
    auto* pill = new QLabel(margenTexto(m_orden));
    Theme::setSurface(pill, "pink");
    pill->setContentsMargins(10, 2, 10, 2);
    first->addWidget(pill);
    summary->body()->addLayout(first);
    auto* figures = new QHBoxLayout;
    m_valor = new CurrencyText(0, Theme::text(), 14);
    m_invertido = new CurrencyText(0, Theme::text(), 14);
    m_ganancia = new CurrencyText(0, Theme::accentStrong(), 14, true);
    figures->addWidget(cifra(QStringLiteral("Valor Productos"), m_valor), 1);
    figures->addWidget(cifra(QStringLiteral("Total Invertido"), m_invertido), 1);
    figures->addWidget(cifra(QStringLiteral("Potencial Ganancia"), m_ganancia), 1);
    summary->body()->addLayout(figures);
    content->addWidget(summary);

    // The model belongs to the screen and gets the whole list in one answer, so setHasMore(false)
    // tells it that no further page will come.
    m_model = new PagedListModel<Costo>([](const Costo& c) { return c.nombreProducto; }, {}, this);
    m_model->setHasMore(false);
    m_list = new CardListView;
    m_list->setObjectName(QStringLiteral("loteList"));
    m_list->setRoomUnderLastRow(88);  // the "+" (56) and its 24 from the edge
    m_list->setModel(m_model);
    // A view does not take ownership of its delegate, so the list is given as parent to free it.
    // The delegate reads the lots from m_model, which has to be the same model the list shows.
    m_list->setItemDelegate(new LoteCardDelegate(m_model, m_list));
    m_list->setCursor(Qt::PointingHandCursor);
    // The cards are painted and have no widgets of their own to react to a new country, so the
    // viewport is repainted whole. With the viewport as receiver, the connection ends when it is
    // destroyed.
    connect(&PaisProvider::instance(), &PaisProvider::changed, m_list->viewport(), qOverload<>(&QWidget::update));
    connect(m_list, &CardListView::opened, this,
            [this](int row) { runAction(this, QStringLiteral("Error al actualizar el costo: "), editarLote(row)); });
    // One handler serves both the swipe and the keyboard, so both meet the same checks in
    // eliminarLote. The row can index m_lotes directly because the model is filled from that
    // vector in the same order.
    const auto eliminar = [this](const QModelIndex& index) {
        runAction(this, QStringLiteral("Error al eliminar el item: "), eliminarLote(index.row()));
    };
    connect(new SwipeToDelete(m_list), &SwipeToDelete::deleteRequested, this, eliminar);
    addKeyboardDelete(m_list, eliminar);
    m_body = new ListStates(m_list, QStringLiteral("No hay items registrados"));
    content->addWidget(m_body, 1);
    layout->addLayout(content, 1);

    QToolButton* fab = tileFab(this, QStringLiteral("agregarProductosFab"), QStringLiteral("Agregar productos"));
    connect(fab, &QToolButton::clicked, this, [this] {
        if (Navigator* nav = Navigator::of(this)) nav->push(ScreenLinks::productos().create(std::nullopt, m_orden));
    });
    showState();
    // Queued, so the first load starts from the event loop after the constructor has returned,
    // when whoever created the screen has had the chance to place it. Until then m_loading is true
    // from its initialiser and showState has already shown that.
    QMetaObject::invokeMethod(
        this, [this] { runAction(this, QString(), _cargarCostos()); }, Qt::QueuedConnection);
}

// Copies the state held in the members to the widgets and then emits stateChanged. It changes no
// state itself, so a method that alters m_totales, m_loading or m_lotes has to call it afterwards
// for the change to be seen.
void OrdenDetalleScreen::showState() {
    m_valor->setAmount(m_totales.valor);
    m_invertido->setAmount(m_totales.invertido);
    m_ganancia->setAmount(m_totales.ganancia);
    m_body->setPageFor(m_loading, m_lotes.empty());
    Q_EMIT stateChanged();
}

// Reloads the lots in two waits: first the list is read, then the order is rewritten with the new
// totals. m_loading stays true through both, though the lots and figures are already handed to the
// widgets between them.
QCoro::Task<> OrdenDetalleScreen::_cargarCostos() {
    ScreenGuard guard(this);
    m_loading = true;
    // The figures drop to zero while loading, but m_lotes, m_totalesCargados and m_cargaValida
    // keep their values until the answer arrives. Code that needs totals during a load must
    // therefore read m_totalesCargados.
    m_totales = {};
    showState();
    CostoService costos;
    auto listando = costos.listarCostosPorOrden(m_orden.id);
    const auto result = co_await std::move(listando);
    if (!guard) co_return;
    // A successful answer without data counts as a failure too, since the code below dereferences
    // data.
    if (!result.success || !result.data) {
        // Until a good load, the lots shown may be stale: the order cannot be deleted.
        m_cargaValida = false;
        SnackBar::error(this, QStringLiteral("Error al cargar costos: ") + stock::textoFalla(result));
        m_loading = false;
        showState();
        co_return;
    }
    m_lotes = *result.data;
    // The model gets its own list of the same lots. Both must be replaced together, because
    // editarLote and eliminarLote use a row of the list as an index into m_lotes.
    m_model->setItems(QList<Costo>(m_lotes.begin(), m_lotes.end()));
    m_totales = stock::totalesOrden(m_lotes);
    // This second copy survives the reset at the start of the next load, so guardarOrden can still
    // send real totals while a load is running or after one has failed.
    m_totalesCargados = m_totales;
    m_cargaValida = true;
    showState();
    // The totals go out on a copy, leaving m_orden untouched. The names differ between the two
    // types: valor 100, invertido 70 and ganancia 30 are sent as cargoPedido 100, valorTotalPagado
    // 70 and importeTotal 30.
    Orden conTotales = m_orden;
    conTotales.importeTotal = m_totales.ganancia;
    conTotales.valorTotalPagado = m_totales.invertido;
    conTotales.cargoPedido = m_totales.valor;
    OrdenService ordenes;
    auto escribiendo = ordenes.editarOrden(conTotales);
    const auto written = co_await std::move(escribiendo);
    if (!guard) co_return;
    // A failed write is reported but does not undo the load: the lots are good, so m_cargaValida
    // stays true and the order can still be edited or deleted. The next load tries the write
    // again.
    if (!written.success)
        SnackBar::error(this, QStringLiteral("Error al actualizar totales: ") + stock::textoFalla(written));
    m_loading = false;
    showState();
}

// Runs its checks before asking, so the confirmation is shown only for an order that may go.
// Nothing is deleted until the lots are known from a good load and that list is empty.
QCoro::Task<> OrdenDetalleScreen::eliminarOrden() {
    ScreenGuard guard(this);
    if (!m_cargaValida) {
        SnackBar::error(this, QStringLiteral("No se pudieron cargar los productos de la orden. Intenta de nuevo."));
        // The reload gives the next attempt something to check against. This attempt ends here
        // even if it succeeds, so the user has to choose "Eliminar" again.
        co_await _cargarCostos();
        co_return;
    }
    if (!m_lotes.empty()) {
        SnackBar::error(this, QStringLiteral("No se puede eliminar la orden porque tiene productos asociados."));
        co_return;
    }
    if (m_totales.vendidos >= 1) {
        SnackBar::error(this, QStringLiteral("No se puede eliminar la orden porque ya tiene ventas asociadas."));
        co_return;
    }
    auto preguntando = ConfirmDialog::show(this, ConfirmDialog::Destructiva, QStringLiteral("Confirmar eliminación"),
                                           QStringLiteral("¿Está seguro que desea eliminar esta orden?"),
                                           QStringLiteral("Eliminar"), QStringLiteral("Cancelar"));
    const std::optional<bool> answer = co_await std::move(preguntando);
    // The answer is optional: comparing it with true stops both on "Cancelar" and on a dialog
    // closed without an answer.
    if (!guard || answer != true) co_return;
    OrdenService ordenes;
    auto eliminando = ordenes.eliminarOrden(m_orden.id);
    const ServiceResult r = co_await std::move(eliminando);
    if (!guard) co_return;
    if (!r.success) {
        SnackBar::error(this, QStringLiteral("Error al eliminar la orden: ") + stock::textoFalla(r));
        co_return;
    }
    SnackBar::success(this, QStringLiteral("Orden eliminada exitosamente"));
    // A new list screen loads its orders afresh, so the deleted one is not left showing there.
    if (Navigator* nav = Navigator::of(this)) nav->pushReplacement(new OrdenesScreen);
}

QCoro::Task<> OrdenDetalleScreen::editarOrden() {
    ScreenGuard guard(this);
    auto* numero = new FormField(QStringLiteral("Número de orden"));
    numero->setObjectName(QStringLiteral("numeroOrden"));
    numero->setText(m_orden.numero.value_or(QString()));
    // With automatic validation off, the field shows an error when the "Guardar" handler sets it,
    // not while the user is still typing.
    numero->setAutoValidate(false);
    // Shown as every other date she reads; sent as the day it names.
    const QString formatoFecha = QStringLiteral("dd/MM/yyyy");
    auto* fecha = new FormField(QStringLiteral("Fecha"));
    fecha->setObjectName(QStringLiteral("fechaOrden"));
    fecha->makePicker(QStringLiteral("calendar_today"));
    fecha->setText(m_orden.fecha.toString(formatoFecha));
    auto* form = new QWidget;
    auto* fl = new QVBoxLayout(form);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->addWidget(numero);
    fl->addWidget(fecha);
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"));
    Theme::setVariant(cancelar, QStringLiteral("text"));
    auto* guardar = new QPushButton(QStringLiteral("Guardar"));
    Theme::setVariant(guardar, QStringLiteral("filled"));
    auto* dialog = new CustomAlertDialog(this, QStringLiteral("Editar orden"), QString(), {cancelar, guardar}, false);
    dialog->setObjectName(QStringLiteral("editarOrdenDialog"));
    dialog->addContent(form);
    // Tracks the two inner line edits, so that Esc can tell whether there is anything to lose. It
    // is created after both fields have received their saved texts.
    auto* cambios = new UnsavedChanges(dialog);
    cambios->track(numero->edit());
    cambios->track(fecha->edit());
    const QDate guardada = m_orden.fecha.date();
    openPickerOnKeys(fecha);
    dialog->setEnterAction([guardar] { guardar->click(); });
    // Esc with something changed asks before dropping it.
    dialog->setEscapeAction([cambios, dialog, cancelar] {
        // interceptBack returning false means it did not take over, so Esc acts as a plain
        // "Cancelar". Otherwise the callback closes the dialog with false once leaving is settled.
        if (!cambios->interceptBack([dialog] { dialog->finish(false); })) cancelar->click();
    });
    connect(fecha, &FormField::picked, dialog, [fecha, guardada, dialog, formatoFecha] {
        // The coroutine takes what it needs as parameters, not captures. Parameters are copied
        // into its frame, while captures would live in a temporary lambda that is gone after the
        // first suspension. The QPointer to the field turns null if the dialog is destroyed while
        // the date picker is open.
        runAction(
            dialog, QString(),
            [](QPointer<FormField> field, QPointer<QWidget> ctx, QDate inicial, QString formato) -> QCoro::Task<> {
                auto picking = showCustomDatePicker(ctx, inicial, QDate(2000, 1, 1), QDate(2100, 1, 1));
                const std::optional<QDate> chosen = co_await std::move(picking);
                if (chosen && field) field->setText(chosen->toString(formato));
            }(QPointer<FormField>(fecha), QPointer<QWidget>(dialog), guardada, formatoFecha));
    });
    // Both texts live in this coroutine's frame, which stays suspended while the dialog is open,
    // so the "Guardar" handler can write to them by reference. They are read only after the dialog
    // has ended with true.
    QString numeroTexto, fechaTexto;
    connect(cancelar, &QPushButton::clicked, dialog, [dialog] { dialog->finish(false); });
    connect(guardar, &QPushButton::clicked, dialog, [dialog, numero, fecha, formatoFecha, &numeroTexto, &fechaTexto] {
        if (numero->text().isEmpty()) {
            numero->setError(QStringLiteral("Obligatorio"));
            return;
        }
        numeroTexto = numero->text();
        // The field shows day first, but guardarOrden parses year first, so the text is converted
        // here. The two formats must be changed together.
        fechaTexto = QDate::fromString(fecha->text(), formatoFecha).toString(QStringLiteral("yyyy-MM-dd"));
        dialog->finish(true);
    });
    dialog->open();
    const QVariant result = co_await dialog->result();
    if (!guard || !result.toBool()) co_return;
    auto guardando = guardarOrden(numeroTexto, fechaTexto);
    co_await std::move(guardando);
}

// Sends a copy of m_orden with the new number and day. On failure the copy is dropped and the
// screen stays as it was; on success the screen is replaced, so m_orden needs no update.
QCoro::Task<> OrdenDetalleScreen::guardarOrden(QString numero, QString fecha) {
    ScreenGuard guard(this);
    Orden editada = m_orden;
    // The order's date has a time part while the user picks just a day, so the day is stored as
    // its midnight in local time.
    editada.fecha = QDateTime(QDate::fromString(fecha, QStringLiteral("yyyy-MM-dd")), QTime(0, 0), Qt::LocalTime);
    editada.numero = numero.trimmed();
    // The totals of the last good load, not the ones the order was opened with.
    if (m_cargaValida) {
        editada.importeTotal = m_totalesCargados.ganancia;
        editada.valorTotalPagado = m_totalesCargados.invertido;
        editada.cargoPedido = m_totalesCargados.valor;
    }
    OrdenService ordenes;
    auto editando = ordenes.editarOrden(editada);
    const auto r = co_await std::move(editando);
    if (!guard) co_return;
    if (!r.success) {
        SnackBar::error(this, QStringLiteral("Error al actualizar la orden: ") + stock::textoFalla(r));
        co_return;
    }
    SnackBar::success(this, QStringLiteral("Orden actualizada exitosamente"));
    if (Navigator* nav = Navigator::of(this)) nav->pushReplacement(new OrdenesScreen);
}

// Opens the edit dialog for the lot at that row and, once its fields are valid, hands their texts
// to guardarLote. A row outside m_lotes is ignored, which also covers an empty list.
QCoro::Task<> OrdenDetalleScreen::editarLote(int index) {
    if (index < 0 || size_t(index) >= m_lotes.size()) co_return;
    ScreenGuard guard(this);
    // A copy, not a reference: a reload while the dialog is open replaces m_lotes and would leave
    // a reference dangling.
    const Costo lote = m_lotes[size_t(index)];
    const double margen = m_orden.descuento.value_or(0);
    auto* precio = new FormField(QStringLiteral("Precio unitario"));
    precio->setObjectName(QStringLiteral("precioLote"));
    auto* costo = new FormField(QStringLiteral("Costo unitario"));
    costo->setObjectName(QStringLiteral("costoLote"));
    auto* cantidad = new FormField(QStringLiteral("Cantidad"));
    cantidad->setObjectName(QStringLiteral("cantidadLote"));
    for (FormField* f : {precio, costo, cantidad}) {
        f->setAutoValidate(false);
        // This is a hint for on-screen keyboards and does not filter what a physical keyboard or a
        // paste puts in, so the "Guardar" handler still has to parse all three texts.
        f->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    }
    // Both amounts are read and shown in one country's money, the one she
    // has chosen when the dialog opens.
    const QString pais = PaisProvider::instance().pais();
    const Pais& enPais = Pais::de(pais);
    auto paisLote = [pais] { return pais; };
    MoneyField::vigilar(precio, paisLote);
    MoneyField::vigilar(costo, paisLote);
    precio->setText(Money::paraEditar(lote.precio, enPais));
    costo->setText(Money::paraEditar(lote.costo, enPais));
    cantidad->setText(QString::number(lote.cantidad));
    // textEdited fires for the user's typing and not for setText, so the saved cost is kept until
    // the price is edited. From then on each readable price overwrites the cost, using the order's
    // descuento as margin; a cost typed by hand lasts until the next price edit.
    connect(precio->edit(), &QLineEdit::textEdited, precio, [=](const QString& text) {
        const std::optional<double> p = Money::leer(text, enPais).valor;
        // A price that cannot be read yet, such as one half typed, leaves the cost as it is.
        if (!p) return;
        costo->setText(Money::paraEditar(Money::costoConMargen(*p, margen, Money::decimales(pais)), enPais));
        costo->edit()->setCursorPosition(int(costo->text().size()));
    });
    auto* form = new QWidget;
    auto* fl = new QVBoxLayout(form);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->addWidget(precio);
    fl->addWidget(costo);
    fl->addWidget(cantidad);
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"));
    Theme::setVariant(cancelar, QStringLiteral("text"));
    auto* guardar = new QPushButton(QStringLiteral("Guardar"));
    Theme::setVariant(guardar, QStringLiteral("filled"));
    auto* dialog =
        new CustomAlertDialog(this, QStringLiteral("Editar item"), lote.nombreProducto, {cancelar, guardar}, false);
    dialog->setObjectName(QStringLiteral("editarLoteDialog"));
    dialog->addContent(form);
    dialog->setEnterAction([guardar] { guardar->click(); });
    dialog->setEscapeAction([cancelar] { cancelar->click(); });
    QString textos[3];
    connect(cancelar, &QPushButton::clicked, dialog, [dialog] { dialog->finish(false); });
    // Capturing by copy is needed for pais and enPais, and copying enPais copies the Pais it
    // refers to. Only textos is shared, with the coroutine waiting below.
    connect(guardar, &QPushButton::clicked, dialog, [=, &textos] {
        bool ok = true;
        for (FormField* f : {precio, costo}) {
            const Money::Lectura lectura = Money::leer(f->text(), enPais);
            f->setError(f->text().isEmpty() ? QStringLiteral("Obligatorio") : lectura.error);
            // ok is gathered without leaving the loop, so both amounts and then the quantity get
            // their messages in one press.
            ok = ok && lectura.valor;
        }
        bool parsed = false;
        const qint64 n = cantidad->text().trimmed().toLongLong(&parsed);
        if (cantidad->text().isEmpty())
            cantidad->setError(QStringLiteral("Obligatorio"));
        else if (!parsed || n < 1)
            cantidad->setError(QStringLiteral("Cantidad inválida"));
        // Refused here, at the field, so the dialog and what she typed stay.
        else if (n < lote.vendidos.value_or(0))
            cantidad->setError(QStringLiteral("La cantidad no puede ser menor que las unidades vendidas (%1).")
                                   .arg(lote.vendidos.value_or(0)));
        else
            cantidad->setError(QString());
        // Repeats the conditions of the chain above as one test. With 3 units sold, 2 is refused
        // and 3 is accepted; with none sold or no figure, the least is 1.
        ok = ok && !cantidad->text().isEmpty() && parsed && n >= std::max<qint64>(1, lote.vendidos.value_or(0));
        if (!ok) return;
        textos[0] = precio->text();
        textos[1] = costo->text();
        textos[2] = cantidad->text();
        dialog->finish(true);
    });
    dialog->open();
    const QVariant result = co_await dialog->result();
    if (!guard || !result.toBool()) co_return;
    // The country goes along with the raw texts, so they are read again in the money they were
    // typed in even if the chosen country has changed since.
    auto guardando = guardarLote(lote, textos[0], textos[1], textos[2], pais);
    co_await std::move(guardando);
}

// Passes the lot and the three texts to stock::editarLote, then shows the messages it returns in
// their order. The result, not the success of the edit, says whether to reload, so recargar must
// be set whenever the lots shown have become out of date.
QCoro::Task<> OrdenDetalleScreen::guardarLote(Costo lote, QString precio, QString costo, QString cantidad,
                                              QString pais) {
    ScreenGuard guard(this);
    stock::EdicionLote edicion{lote, precio, costo, cantidad, pais};
    auto editando = stock::editarLote(edicion);
    const stock::EdicionResult r = co_await std::move(editando);
    if (!guard) co_return;
    for (const stock::Mensaje& m : r.mensajes) SnackBar::show(this, m.text, m.kind);
    if (r.recargar) co_await _cargarCostos();
}

QCoro::Task<> OrdenDetalleScreen::eliminarLote(int index) {
    if (index < 0 || size_t(index) >= m_lotes.size()) co_return;
    ScreenGuard guard(this);
    const Costo lote = m_lotes[size_t(index)];
    // Sold units block the deletion before the user is asked. A lot without a vendidos figure
    // counts as having sold none.
    if (lote.vendidos.value_or(0) >= 1) {
        SnackBar::error(this, QStringLiteral("No se puede eliminar el item porque ya tiene ventas asociadas."));
        co_return;
    }
    auto preguntando = ConfirmDialog::show(this, ConfirmDialog::Destructiva, QStringLiteral("Confirmar eliminación"),
                                           QStringLiteral("¿Está seguro que desea eliminar este item?. Esta acción "
                                                          "quita el artículo de la orden pero no del inventario."),
                                           QStringLiteral("Eliminar"), QStringLiteral("Cancelar"));
    const std::optional<bool> answer = co_await std::move(preguntando);
    if (!guard || answer != true) co_return;
    qCDebug(lcUi) << "eliminar lote" << lote.id << "de la orden" << m_orden.id;
    CostoService costos;
    auto eliminando = costos.eliminarCosto(lote.id);
    const ServiceResult r = co_await std::move(eliminando);
    if (!guard) co_return;
    if (!r.success) {
        qCDebug(lcUi).noquote() << "lote no eliminado:" << r.errorCode << r.errorMessage;
        SnackBar::error(this, QStringLiteral("Error al eliminar el item: ") + stock::textoFalla(r));
        co_return;
    }
    SnackBar::success(this, QStringLiteral("Item eliminado exitosamente"));
    // Reloading removes the card, works out the totals without this lot and writes them onto the
    // order.
    co_await _cargarCostos();
}

// Chooses the way back from how the screen was opened. With an inventory it pops to the screen
// below; with a month it builds that month's detail again from m_mes; otherwise it opens a fresh
// order list. The inventory wins if both are set, and the result is true on every path, even
// without a Navigator.
bool OrdenDetalleScreen::handleBack() {
    Navigator* nav = Navigator::of(this);
    if (!nav) return true;
    if (m_inventario)
        nav->popScreen(this);
    else if (m_mes)
        nav->pushFresh(ScreenLinks::ventasDetalleMes().create(m_mes->mes, m_mes->anio, m_mes->items, m_mes->page));
    else
        nav->pushFresh(new OrdenesScreen);
    return true;
}
