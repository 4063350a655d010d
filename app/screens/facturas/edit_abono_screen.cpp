/*
 * Edits one instalment of a receipt: the constructor fills the shared form from the stored one,
 * and saving checks the amount against the other instalments, sends the change, may offer the
 * client a notice and then leaves with a result. State and date together decide whether the
 * reminder switch or the send button shows, so both setters and the list's signal end in
 * refreshRecordatorio. The longer actions are coroutines started through runAction, and they hold
 * a ScreenGuard because the screen may go while they wait.
 */
#include "screens/facturas/edit_abono_screen.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "navigator.h"
#include "platform/app_context.h"
#include "providers/pais_provider.h"
#include "screens/facturas/factura_ui.h"
#include "services/recibo_acciones.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_links.h"
#include "screens/facturas/abono_campos.h"
#include "screens/facturas/abono_widgets.h"
#include "screens/facturas/item_factura_precios.h"
#include "services/abono_service.h"
#include "services/auth_service.h"
#include "services/factura_service.h"
#include "services/http/service_exception.h"
#include "services/session.h"
#include "services/storage_service.h"
#include "services/whatsapp_service.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "widgets/app_bar.h"
#include "widgets/busy_button.h"
#include "widgets/card.h"
#include "widgets/confirm_dialog.h"
#include "widgets/controls.h"
#include "widgets/form_field.h"
#include "widgets/modal_overlay.h"
#include "widgets/snack_bar.h"
#include "widgets/unsaved_changes.h"
#include "widgets/theme.h"

namespace {

// The factory is registered while this constant is initialised, at program start; the comma
// expression yields true just to give it a value. Others can then open the screen through
// ScreenLinks without including its class, as verFactura does with the receipt's.
const bool editAbonoLinked = (ScreenLinks::editAbono().set([](Factura f, Abono a, QString origen) {
    return new EditAbonoScreen(std::move(f), std::move(a), std::move(origen));
}),
                              true);

QString editAbonoTexto(const std::optional<QString>& v) { return v.value_or(QString()); }

}  // namespace

// The order matters: buildLayout reads m_pais, m_abono and m_origen and creates m_form, so those
// come before it and the filling of fields after it.
EditAbonoScreen::EditAbonoScreen(Factura factura, Abono abono, QString origen, QWidget* parent)
    : QWidget(parent), m_factura(std::move(factura)), m_abono(std::move(abono)), m_origen(std::move(origen)) {
    setObjectName(QStringLiteral("EditAbonoScreen"));
    FacturaUi::marcarRecibo(this, m_factura.id);
    m_pais = PaisProvider::instance().pais();
    // The working date lives apart from m_abono, which keeps the instalment as it was opened.
    m_fecha = m_abono.fecha;
    buildLayout();
    // Set from code, so the field's typing hook stays quiet; the amount therefore has to arrive
    // already formatted.
    m_form->valor()->edit()->setText(ItemFacturaPrecios::dinero(double(m_abono.valor), m_pais));
    m_form->notas()->setPlainText(m_abono.notas.value_or(QString()));
    QComboBox* estado = m_form->estado();
    // A stored state that the list lacks selects the first entry, as setting -1 would leave the
    // list blank.
    estado->setCurrentIndex(estado->findText(m_abono.estado) < 0 ? 0 : estado->findText(m_abono.estado));
    m_form->recordatorio()->setChecked(m_abono.recordatorio);
    m_form->fechaTile()->setFecha(m_fecha);
    m_form->recordatorio()->setEnabled(!AbonoCampos::esPagado(m_abono.estado));
    refreshRecordatorio();
    // Tracking starts once the fields hold the stored values, so that filling them is not taken
    // for her changes. The date comes through a lambda because it is read from m_fecha, which the
    // form does not know.
    m_changes = m_form->seguirCambios([this] { return QVariant(m_fecha); });
    m_form->valor()->edit()->setFocus();
}

// The unsaved-changes check answers for the screen, so a back press can be held while there is
// something to lose.
bool EditAbonoScreen::handleBack() { return m_changes->interceptBack(); }

void EditAbonoScreen::buildLayout() {
    auto* bar = new AppBar(QStringLiteral("Gestionar Abono"));
    // Only a visit from the list of instalments gets the link to the receipt. The same origin
    // decides in actualizarAbono what the caller receives.
    if (m_origen == QLatin1String("abonos")) {
        m_verFactura = new QPushButton(QStringLiteral("Ver Factura"));
        m_verFactura->setObjectName(QStringLiteral("abonoVerFactura"));
        Theme::setVariant(m_verFactura, QStringLiteral("text"));
        connect(m_verFactura, &QPushButton::clicked, this,
                [this] { runAction(this, QStringLiteral("Error al cargar la factura: "), verFactura()); });
        bar->layout()->addWidget(m_verFactura);
    }
    QBoxLayout* column = AbonoWidgets::paginaDeFormulario(this, bar, 14);

    QWidget* cliente = buildExpandableSection();
    cliente->setMaximumWidth(520);
    column->addWidget(AbonoWidgets::centrada(cliente));

    AbonoForm::Aspecto aspecto;
    aspecto.notasPlaceholder = QStringLiteral("Se verán en el recibo.");
    aspecto.guardarTexto = QStringLiteral("Actualizar Abono");
    aspecto.valorConIcono = true;
    m_form = new AbonoForm(this, m_pais, m_abono.estado, aspecto);
    // The form has already set and locked the switch when this arrives, so only the choice of
    // visible control is left.
    connect(m_form, &AbonoForm::estadoElegido, this, [this] { refreshRecordatorio(); });
    m_enviar = new QPushButton(Theme::icon(QStringLiteral("message"), Theme::purple(), 20),
                               QStringLiteral("Enviar recordatorio"));
    m_enviar->setObjectName(QStringLiteral("abonoEnviarRecordatorio"));
    Theme::setVariant(m_enviar, QStringLiteral("text"));
    connect(m_enviar, &QPushButton::clicked, this, [this] { runAction(this, QString(), enviarRecordatorio()); });
    // Both reminder controls exist from the start and refreshRecordatorio shows one or neither, so
    // no change of state or date has to rebuild the card.
    m_form->agregarAntesDeGuardar(m_enviar, Qt::AlignRight);
    m_form->alElegirFecha([this] { return seleccionarFecha(); });
    // The lambdas make a new coroutine for each save, and the form's own guard keeps Enter from
    // starting one while another runs.
    m_form->alGuardar(QStringLiteral("Error al actualizar el abono: "), [this] { return actualizarAbono(); });
    column->addWidget(AbonoWidgets::centrada(m_form->card()));
    column->addStretch(1);
}

// Builds the client's card with its data folded away. Names, document, phone and city have a row
// even when empty; birthday, e-mail, address and district appear only when there is something to
// show.
QWidget* EditAbonoScreen::buildExpandableSection() {
    auto* card = new Card;
    card->setObjectName(QStringLiteral("abonoCliente"));
    card->setMinimumWidth(300);
    const std::optional<Cliente>& c = m_factura.cliente;
    // Without a client the title is a single blank, and the accessible name is trimmed so that it
    // does not end in blanks.
    const QString nombre = c ? (editAbonoTexto(c->nombres) + u' ' + editAbonoTexto(c->apellidos)) : QString(u' ');
    m_clienteDetalle = new QWidget;
    m_clienteToggle = new SeccionDesplegable(nombre, m_clienteDetalle);
    m_clienteToggle->setObjectName(QStringLiteral("abonoClienteToggle"));
    m_clienteToggle->setAccessibleName(QStringLiteral("Cliente ") + nombre.trimmed());
    auto* cabecera = new QHBoxLayout;
    cabecera->addWidget(Theme::iconLabel(QStringLiteral("person"), Theme::purple(), 22));
    cabecera->addWidget(m_clienteToggle, 1, Qt::AlignLeft);
    card->body()->addLayout(cabecera);

    auto* grid = new QGridLayout(m_clienteDetalle);
    grid->setContentsMargins(8, 0, 8, 4);
    grid->setHorizontalSpacing(10);
    int row = 0;
    // Captures the row counter by reference and advances it, so a skipped optional row leaves no
    // gap in the grid.
    const auto buildInfoRow = [&](const QString& label, const QString& value) {
        auto* l = new QLabel(label + u':');
        l->setFont(Theme::font(10, QFont::DemiBold));
        auto* v = new QLabel(value);
        v->setWordWrap(true);
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(l, row, 0, Qt::AlignTop);
        grid->addWidget(v, row, 1);
        ++row;
    };
    // Stands in for a missing client so the rows below need no separate case. It must be a named
    // object, because `cl` refers to it for the rest of the method.
    const Cliente vacio;
    const Cliente& cl = c ? *c : vacio;
    buildInfoRow(QStringLiteral("Nombres"), editAbonoTexto(cl.nombres));
    buildInfoRow(QStringLiteral("Apellidos"), editAbonoTexto(cl.apellidos));
    buildInfoRow(QStringLiteral("Documento"), editAbonoTexto(cl.tipoDocumento) + u' ' + editAbonoTexto(cl.documento));
    if (cl.cumple)
        buildInfoRow(QStringLiteral("Cumpleaños"), models::calendarDate(*cl.cumple).toString(QStringLiteral("dd/MM")));
    buildInfoRow(QStringLiteral("Celular"), editAbonoTexto(cl.celular));
    // Reading the optional directly is valid here: a missing value gives an empty text and fails
    // the test first. The two rows below rely on the same.
    if (!editAbonoTexto(cl.email).isEmpty()) buildInfoRow(QStringLiteral("E-mail"), *cl.email);
    if (!editAbonoTexto(cl.direccion).isEmpty()) buildInfoRow(QStringLiteral("Dirección"), *cl.direccion);
    if (!editAbonoTexto(cl.barrio).isEmpty()) buildInfoRow(QStringLiteral("Barrio"), *cl.barrio);
    buildInfoRow(QStringLiteral("Ciudad"), editAbonoTexto(cl.ciudad));
    grid->setColumnStretch(1, 1);
    m_clienteToggle->setAbierta(false);
    card->body()->addWidget(m_clienteDetalle);
    return card;
}

void EditAbonoScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Due or not is a matter of her clock: look again when she comes back.
    refreshRecordatorio();
}

void EditAbonoScreen::refreshRecordatorio() {
    // Asks the list and m_fecha, not m_abono, so choices not yet saved count too. Pending and
    // dated tomorrow shows the switch, pending and dated yesterday shows the send button, and
    // "Pagado" hides both.
    const auto control = AbonoCampos::controlRecordatorio(m_form->estado()->currentText(), m_fecha,
                                                          AppContext::instance().clock().now());
    m_form->recordatorioRow()->setVisible(control == AbonoCampos::Recordatorio::Interruptor);
    m_enviar->setVisible(control == AbonoCampos::Recordatorio::Enviar);
}

// Setting the list from code does not emit estadoElegido, so the refresh has to be called here.
void EditAbonoScreen::setEstado(const QString& estado) {
    m_form->aplicarEstado(estado);
    refreshRecordatorio();
}

// Date, tile and reminder control change together; writing m_fecha alone would leave the screen
// showing the old day.
void EditAbonoScreen::setFecha(const QDateTime& fecha) {
    m_fecha = fecha;
    m_form->fechaTile()->setFecha(m_fecha);
    refreshRecordatorio();
}

QCoro::Task<> EditAbonoScreen::seleccionarFecha() {
    ScreenGuard guard(this);
    // The picker gets the stored digits as local time, so it opens on the day the tile shows.
    auto eligiendo = AbonoWidgets::elegirFecha(this, models::wallClock(m_fecha));
    const std::optional<QDateTime> elegida = co_await std::move(eligiendo);
    // Picking the same day changes nothing. Without this test a date stored at 14:30 would drop to
    // midnight and count as an unsaved change.
    if (!guard || !elegida || models::calendarDate(*elegida) == models::calendarDate(m_fecha)) co_return;
    setFecha(*elegida);
}

QCoro::Task<> EditAbonoScreen::actualizarAbono() {
    // A running save is tested first, so a second call does not touch the field's error or move
    // the focus.
    if (m_form->isSaving() || !m_form->valorValido()) co_return;
    ScreenGuard guard(this);
    // Adds up the other instalments only; the old value of this one must not count against its new
    // value. With a total of 100000 and 70000 in the others, this one may go up to 30000, whatever
    // it was before.
    qint64 otros = 0;
    for (const Abono& a : m_factura.abonos)
        if (a.id != m_abono.id) otros += a.valor;
    // The others already cover the total, so no amount would fit. Told apart from an amount that
    // is merely too high, where the message can name what is left.
    if (otros >= m_factura.total) {
        auto avisando = AbonoWidgets::avisarAbonosCompletos(this);
        co_await std::move(avisando);
        co_return;
    }
    // valorValido has passed, so the text reads as an amount above 0 and the fallback is not
    // expected to apply.
    const qint64 valor = ItemFacturaPrecios::leerDinero(m_form->valor()->text(), m_pais).value_or(0);
    if (valor > m_factura.total - otros) {
        auto avisando =
            ConfirmDialog::show(this, ConfirmDialog::Segura, QStringLiteral("Valor excedido"),
                                QStringLiteral("El valor del abono no puede ser mayor al saldo pendiente de abono: ") +
                                    ItemFacturaPrecios::dinero(double(m_factura.total - otros), m_pais),
                                QStringLiteral("Aceptar"), std::nullopt, false);
        co_await std::move(avisando);
        co_return;
    }
    // Set only after the checks, so the early returns above have nothing to undo. From here on, a
    // return that leaves the screen open must set it back.
    m_form->setSaving(true);
    // Read once before the waits, so the state that is sent is also the one that decides on the
    // notice afterwards.
    const QString estado = m_form->estado()->currentText();
    // Stays empty unless the service returns the saved receipt; the code after the try takes that
    // as its only sign of success.
    std::optional<Factura> guardada;
    std::optional<QString> rechazo;
    bool perdida = false;  // it went out and its answer was lost
    try {
        const QString token = co_await Session::requireToken(QStringLiteral("No hay token de autenticación"));
        // The token may take a while, and the arguments below are read from the form, so the
        // screen is checked before they are touched.
        if (!guard) co_return;
        AbonoService abonos;
        auto guardando = abonos.editarAbono(token, m_factura.id.value_or(0), m_abono.id.value_or(0), valor,
                                            models::wallClock(m_fecha), m_form->notas()->toPlainText(), estado,
                                            m_form->recordatorio()->isChecked());
        guardada = co_await std::move(guardando);
    } catch (const ReciboAcciones::Rechazo& e) {
        // A refusal brings its own message, which she sees in place of the general one.
        rechazo = e.message();
    } catch (const std::exception& e) {
        // The detail goes to the log only; she gets a general text below, after the guard has been
        // tested.
        qCDebug(lcUi).noquote() << "actualizar abono:" << failureText(e);
        perdida = esRespuestaPerdida(e);
    }
    if (!guard) co_return;
    if (!guardada) {
        // With the answer lost nobody knows whether the change was stored, so she is warned that
        // it may have been instead of being told it failed.
        if (perdida)
            SnackBar::warning(this, FacturaUi::kCambioQuizaGuardado, 8000);
        else
            SnackBar::error(this, rechazo.value_or(QStringLiteral("Error al actualizar el abono.")), 3000);
        // The screen stays open with her values, and the form must accept another try.
        m_form->setSaving(false);
        co_return;
    }
    SnackBar::success(this, QStringLiteral("Abono actualizado correctamente."), 3000);
    if (estado == QLatin1String("Pagado")) {
        // The form is still marked as saving while the question is open, so Enter cannot send the
        // change a second time.
        auto avisando = ofrecerAvisoPago(*guardada);
        co_await std::move(avisando);
        if (!guard) co_return;
    }
    m_form->setSaving(false);
    // Coming from the receipt, the caller gets the updated receipt itself; any other origin gets
    // just true, as a sign that something changed.
    const QVariant resultado = m_origen == QLatin1String("factura") ? QVariant::fromValue(*guardada) : QVariant(true);
    // No navigator, no pop: the change is saved all the same.
    if (Navigator* nav = Navigator::of(this)) nav->popScreen(this, resultado);
}

// Asks whether to tell the client about the payment and sends the notice. It runs after the save
// and returns nothing, so a refusal, a missing phone or a failed message does not alter the
// outcome. `guardada` comes by value, which gives the coroutine its own copy across the waits.
QCoro::Task<> EditAbonoScreen::ofrecerAvisoPago(Factura guardada) {
    ScreenGuard guard(this);
    auto preguntando = ConfirmDialog::show(this, ConfirmDialog::Segura, QStringLiteral("Notificar"),
                                           QStringLiteral("¿Deseas notificar a tu cliente?\nEnvíale un mensaje "
                                                          "informándole que se ha registrado un pago a su nombre."),
                                           QStringLiteral("Sí"), QStringLiteral("No"));
    const std::optional<bool> respuesta = co_await std::move(preguntando);
    // The answer is an optional: a "No" and a dialog closed without an answer both differ from
    // true and stop here.
    if (!guard || respuesta != true) co_return;
    const std::optional<Cliente>& cliente = m_factura.cliente;
    const QString celular = cliente ? cliente->celular.value_or(QString()) : QString();
    // Without a phone there is nowhere to send it, and the method ends without a message.
    if (celular.isEmpty()) co_return;
    // Taken from the receipt the save returned, as m_factura still holds the figures from before
    // it. A total of 100000 with 60000 in instalments tells the client 40000.
    const QString saldo = ItemFacturaPrecios::dinero(double(guardada.total - guardada.totalAbonos), m_pais);
    AuthService auth;
    auto enviando = auth.enviarNotificacionPagoRecibido(celular, AbonoCampos::nombreCliente(cliente), m_factura.numero,
                                                        saldo, m_form->valor()->text());
    const ServiceResult r = co_await std::move(enviando);
    if (!guard) co_return;
    if (!r.success) {
        // The payment stays saved; only the message did not go.
        qCDebug(lcUi).noquote() << "aviso de pago:" << r.errorCode;
        // No answer is not the same as a refusal: the message may have reached the client, so the
        // text is a warning and does not invite a repeat as a plain failure would.
        if (WhatsAppService::sinRespuesta(r))
            SnackBar::warning(this, FacturaUi::kAvisoQuizaEnviado, 6000);
        else
            SnackBar::error(this, FacturaUi::kAvisoFallido, 4000);
        co_return;
    }
    SnackBar::success(this, QStringLiteral("Notificación enviada por ") + AbonoCampos::medioUsado(r), 4000);
}

// Sends the reminder of a due instalment after a confirmation. It stores nothing and leaves the
// form as it is, so it can be used before or without a save.
QCoro::Task<> EditAbonoScreen::enviarRecordatorio() {
    ScreenGuard guard(this);
    auto preguntando = ConfirmDialog::show(this, ConfirmDialog::Segura, QStringLiteral("Notificar"),
                                           QStringLiteral("¿Desea enviar al cliente un mensaje recordando el pago?"),
                                           QStringLiteral("Sí"), QStringLiteral("No"));
    const std::optional<bool> respuesta = co_await std::move(preguntando);
    if (!guard || respuesta != true) co_return;
    const std::optional<Cliente>& cliente = m_factura.cliente;
    const QString celular = cliente ? cliente->celular.value_or(QString()) : QString();
    if (celular.isEmpty()) co_return;
    const QString consultora = m_factura.consultora.nombres + u' ' + m_factura.consultora.apellidos;
    AuthService auth;
    // The amount is the stored one from m_abono; a value typed but not saved does not reach the
    // client.
    auto enviando = auth.enviarRecordatorioPagoVencido(celular, AbonoCampos::nombreCliente(cliente), consultora,
                                                       ItemFacturaPrecios::dinero(double(m_abono.valor), m_pais));
    const ServiceResult r = co_await std::move(enviando);
    if (!guard) co_return;
    if (!r.success) {
        qCDebug(lcUi).noquote() << "recordatorio:" << r.errorCode;
        // As with the payment notice, a lost answer is told as a possible success, so she does not
        // send the client the same reminder twice.
        if (WhatsAppService::sinRespuesta(r))
            SnackBar::warning(this, FacturaUi::kRecordatorioQuizaEnviado, 6000);
        else
            SnackBar::error(this, QStringLiteral("No se pudo enviar el recordatorio a tu cliente."), 4000);
        co_return;
    }
    SnackBar::success(this, QStringLiteral("Recordatorio enviado por ") + AbonoCampos::medioUsado(r), 4000);
}

// Loads the receipt afresh and opens it over this screen, which stays below in the navigator. The
// progress overlay has to be finished on each way out, since she cannot dismiss it with a tap
// outside.
QCoro::Task<> EditAbonoScreen::verFactura() {
    ScreenGuard guard(this);
    // A QPointer turns null if the overlay is destroyed during a wait, for instance with its
    // window, so each finish below tests it first.
    QPointer<ModalOverlay> progreso = AbonoWidgets::abrirProgreso(this);
    try {
        const QString token = co_await Session::requireToken(QStringLiteral("No hay token de autenticación"));
        FacturaService facturas;
        auto leyendo = facturas.getFactura(m_factura.id.value_or(0), token);
        const Factura factura = co_await std::move(leyendo);
        if (!guard) {
            if (progreso) progreso->finish();
            co_return;
        }
        // The origin is stored before the receipt opens, and the wait makes sure it is written by
        // then.
        auto guardandoOrigen = StorageService::setFacturaOrigen(QStringLiteral("abonos"));
        co_await std::move(guardandoOrigen);
        // Finished before the guard is tested, so the overlay closes even when the screen is no
        // longer there.
        if (progreso) progreso->finish();
        // Storing the origin was another wait, so the earlier test no longer holds.
        if (!guard) co_return;
        if (Navigator* nav = Navigator::of(this))
            nav->push(ScreenLinks::viewFactura().create(factura, std::nullopt, 1));
        co_return;
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "ver factura:" << failureText(e);
        if (progreso) progreso->finish();
        // The error needs a live screen to appear on; without one, the log line above is all that
        // remains.
        if (guard) SnackBar::error(this, QStringLiteral("Error al cargar la factura: ") + userMessage(e), 3000);
    }
}
