/*
 * Shows the form for one instalment of a receipt and runs its save. The constructor builds the
 * form, hands it the date and save coroutines as callbacks and then starts the change tracking.
 * guardarAbono compares the typed value with what m_factura leaves to pay, sends it and pops the
 * screen with the receipt that comes back. m_progreso lives as long as the screen and goes into
 * each attempt, so guardado() can tell after a failure whether the instalment itself was stored.
 */
#include "screens/facturas/new_abono_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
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
#include "screens/facturas/abono_plan.h"
#include "screens/facturas/abono_widgets.h"
#include "screens/facturas/item_factura_precios.h"
#include "services/abono_service.h"
#include "services/http/service_exception.h"
#include "services/session.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "widgets/app_bar.h"
#include "widgets/busy_button.h"
#include "widgets/card.h"
#include "widgets/confirm_dialog.h"
#include "widgets/controls.h"
#include "widgets/form_field.h"
#include "widgets/snack_bar.h"
#include "widgets/unsaved_changes.h"
#include "widgets/theme.h"

namespace {

// Initialising the constant runs set() as a side effect; the comma expression then yields true as
// its value.
const bool newAbonoLinked =
    (ScreenLinks::newAbono().set([](Factura f) { return new NewAbonoScreen(std::move(f)); }), true);

}  // namespace

NewAbonoScreen::NewAbonoScreen(Factura factura, QWidget* parent) : QWidget(parent), m_factura(std::move(factura)) {
    setObjectName(QStringLiteral("NewAbonoScreen"));
    FacturaUi::marcarRecibo(this, m_factura.id);
    // Has to be read before buildLayout, which passes it to the form; the amounts are later read
    // and written in this country's format.
    m_pais = PaisProvider::instance().pais();
    m_fecha = AppContext::instance().clock().now().toLocalTime();
    buildLayout();
    // The date is shown before tracking begins. The tracker gets it through a callback that reads
    // m_fecha when called, so a later pick needs no new registration.
    m_form->fechaTile()->setFecha(m_fecha);
    m_changes = m_form->seguirCambios([this] { return QVariant(m_fecha); });
    m_form->valor()->edit()->setFocus();
}

NewAbonoScreen::~NewAbonoScreen() {
    if (m_aviso) m_aviso->dismiss();
}

bool NewAbonoScreen::handleBack() { return m_changes->interceptBack(); }

void NewAbonoScreen::buildLayout() {
    QBoxLayout* column = AbonoWidgets::paginaDeFormulario(this, new AppBar(QStringLiteral("Nuevo Abono")));
    AbonoForm::Aspecto aspecto;
    aspecto.notasPlaceholder = QStringLiteral("Puedes escribir notas del abono, estas se verán en el recibo.");
    aspecto.guardarTexto = QStringLiteral("Guardar Abono");
    aspecto.anchoMinimo = 320;
    aspecto.anchoMaximo = 560;
    m_form = new AbonoForm(this, m_pais, QStringLiteral("Pendiente"), aspecto);

    m_usarTotal = new QCheckBox(QStringLiteral("Usar total de la factura"));
    m_usarTotal->setObjectName(QStringLiteral("abonoUsarTotal"));
    connect(m_usarTotal, &QCheckBox::toggled, this, &NewAbonoScreen::setUsarTotal);
    m_form->agregarTrasValor(m_usarTotal);

    m_form->alElegirFecha([this] { return seleccionarFecha(); });
    m_form->alGuardar(QStringLiteral("Error al guardar el abono: "), [this] { return guardarAbono(); });
    column->addWidget(AbonoWidgets::centrada(m_form->card()));
    column->addStretch(1);
}

// Fills in the whole total, without taking off earlier instalments, and locks the field; the save
// does that subtraction. With a total of 100000 and 30000 already paid the field shows 100000 and
// the save offers 70000. Unticking leaves the text and only makes it editable again.
void NewAbonoScreen::setUsarTotal(bool on) {
    FormField* valor = m_form->valor();
    if (on) valor->edit()->setText(ItemFacturaPrecios::dinero(double(m_factura.total), m_pais));
    valor->edit()->setEnabled(!on);
    valor->setError(QString());
}

void NewAbonoScreen::setEstado(const QString& estado) { m_form->aplicarEstado(estado); }

// A cancelled picker gives no date and an unchanged one ends here too, so the tile is set again
// only for a new date. The guard is tested first because the screen may have closed while the
// picker was open.
QCoro::Task<> NewAbonoScreen::seleccionarFecha() {
    ScreenGuard guard(this);
    auto eligiendo = AbonoWidgets::elegirFecha(this, m_fecha);
    const std::optional<QDateTime> elegida = co_await std::move(eligiendo);
    if (!guard || !elegida || *elegida == m_fecha) co_return;
    m_fecha = *elegida;
    m_form->fechaTile()->setFecha(m_fecha);
}

// The saving flag goes up before the first co_await, so a second press meanwhile returns at once.
// After each co_await the guard is tested before a member is touched, and each way out on a live
// screen lowers the flag again.
QCoro::Task<> NewAbonoScreen::guardarAbono() {
    if (m_form->isSaving() || !m_form->valorValido()) co_return;
    ScreenGuard guard(this);
    m_form->setSaving(true);
    bool perdida = false;  // it went out and its answer was lost
    try {
        const QString token = co_await Session::requireToken(QStringLiteral("No hay token de autenticación"));
        if (!guard) co_return;
        // Worked out from the receipt this screen holds: total 100000 with 70000 paid leaves
        // 30000, so 30000 goes through and 30001 opens the dialog. A receipt already covered stops
        // before the value is read.
        const qint64 suma = AbonoPlan::sumaAbonos(m_factura);
        const qint64 resto = m_factura.total - suma;
        if (suma >= m_factura.total) {
            auto avisando = AbonoWidgets::avisarAbonosCompletos(this);
            co_await std::move(avisando);
            if (guard) m_form->setSaving(false);
            co_return;
        }
        const qint64 valor = ItemFacturaPrecios::leerDinero(m_form->valor()->text(), m_pais).value_or(0);
        if (valor > resto) {
            const QString maximo = ItemFacturaPrecios::dinero(double(resto), m_pais);
            auto avisando = ConfirmDialog::show(
                this, ConfirmDialog::Segura, QStringLiteral("Valor excedido"),
                QStringLiteral("El valor del nuevo abono no puede ser mayor al saldo pendiente de abono: ") + maximo +
                    QStringLiteral(". Aceptar para usar el valor máximo."),
                QStringLiteral("Aceptar"), std::nullopt, false);
            co_await std::move(avisando);
            if (!guard) co_return;
            // The maximum is put in the field whatever the dialog answers, and the save ends here;
            // the new value is sent only by another press.
            m_form->valor()->edit()->setText(maximo);
            m_form->setSaving(false);
            co_return;
        }
        AbonoService abonos;
        auto guardando =
            abonos.registrarAbono(token, m_factura.id.value_or(0), valor, m_fecha, m_form->notas()->toPlainText(),
                                  m_form->estado()->currentText(), m_form->recordatorio()->isChecked(), m_progreso);
        const Factura guardada = co_await std::move(guardando);
        if (!guard) co_return;
        m_form->setSaving(false);
        // An earlier try's "pending" note no longer holds.
        if (m_aviso) m_aviso->dismiss();
        // The stored receipt travels back as the result of this screen.
        if (Navigator* nav = Navigator::of(this)) nav->popScreen(this, QVariant::fromValue(guardada));
        co_return;
    } catch (const ReciboAcciones::Rechazo& e) {
        if (!guard) co_return;
        // Stored before the receipt was closed: what she typed is saved.
        if (guardado()) m_changes->markClean();
        if (m_aviso) m_aviso->dismiss();
        m_aviso = SnackBar::error(this, e.message(), guardado() ? 8000 : 4000);
        m_form->setSaving(false);
        // Nothing of this form is owed: its checks run on the receipt as
        // stored (an older plan just finished may have covered it).
        if (!m_progreso->anteriores && e.factura() && !ReciboAcciones::cerrado(e)) m_factura = *e.factura();
        if (ReciboAcciones::cerrado(e)) {
            // Nothing typed here can be saved any more: nothing to keep, nothing to ask.
            m_form->card()->setEnabled(false);
            m_changes->markClean();
        }
        co_return;
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "guardar abono:" << failureText(e);
        perdida = esRespuestaPerdida(e);
    }
    if (!guard) co_return;
    // A lost answer comes first: whether the instalment is stored is unknown, so the changes are
    // not marked clean. Each branch then reaches setSaving(false), which gives the button back for
    // another try.
    if (perdida) {
        m_aviso = SnackBar::warning(this, FacturaUi::kCambioQuizaGuardado, 8000);
    } else if (guardado()) {
        // The instalment is stored, only the receipt's balance is owed:
        // leaving loses nothing, and this button finishes it.
        m_changes->markClean();
        m_aviso = SnackBar::warning(this,
                                    QStringLiteral("El abono quedó guardado, pero el saldo del recibo quedó pendiente. "
                                                   "«Guardar Abono» lo completa sin repetir el abono."),
                                    8000);
    } else {
        m_aviso = SnackBar::error(this, QStringLiteral("Error al guardar el abono."), 4000);
    }
    m_form->setSaving(false);
}
