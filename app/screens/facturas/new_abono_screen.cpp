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

const bool newAbonoLinked =
    (ScreenLinks::newAbono().set([](Factura f) { return new NewAbonoScreen(std::move(f)); }), true);

}  // namespace

NewAbonoScreen::NewAbonoScreen(Factura factura, QWidget* parent) : QWidget(parent), m_factura(std::move(factura)) {
    setObjectName(QStringLiteral("NewAbonoScreen"));
    FacturaUi::marcarRecibo(this, m_factura.id);
    m_pais = PaisProvider::instance().pais();
    m_fecha = AppContext::instance().clock().now().toLocalTime();
    buildLayout();
    m_fechaTile->setFecha(m_fecha);
    m_changes = new UnsavedChanges(this);
    for (QWidget* input : {static_cast<QWidget*>(m_valor->edit()), static_cast<QWidget*>(m_notas),
                           static_cast<QWidget*>(m_estado), static_cast<QWidget*>(m_recordatorio)})
        m_changes->track(input);
    // The date tile is no input: its day counts through the picked date.
    m_changes->trackExtra([this] { return QVariant(m_fecha); });
    m_valor->edit()->setFocus();
}

bool NewAbonoScreen::handleBack() { return m_changes->interceptBack(); }

void NewAbonoScreen::buildLayout() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(QStringLiteral("Nuevo Abono")));
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 20);
    auto* card = new Card;
    card->setMaximumWidth(560);
    auto* form = card->body();
    form->setSpacing(12);

    m_valor = new FormField(QStringLiteral("Valor"));
    m_valor->setObjectName(QStringLiteral("abonoValor"));
    m_valor->edit()->setFont(Theme::font(12, QFont::Bold));
    AbonoWidgets::conectarDinero(m_valor->edit(), m_pais);
    form->addWidget(m_valor);

    m_usarTotal = new QCheckBox(QStringLiteral("Usar total de la factura"));
    m_usarTotal->setObjectName(QStringLiteral("abonoUsarTotal"));
    connect(m_usarTotal, &QCheckBox::toggled, this, &NewAbonoScreen::setUsarTotal);
    form->addWidget(m_usarTotal);

    m_fechaTile = new AbonoFechaTile;
    connect(m_fechaTile, &QPushButton::clicked, this, [this] { runAction(this, QString(), seleccionarFecha()); });
    form->addWidget(m_fechaTile);

    m_notas = AbonoWidgets::notasEdit(QStringLiteral("Puedes escribir notas del abono, estas se verán en el recibo."));
    form->addWidget(new FormField(FormField::Look::Standard, QStringLiteral("Notas"), m_notas));

    m_estado = AbonoWidgets::estadoCombo(QStringLiteral("Pendiente"));
    m_estado->setObjectName(QStringLiteral("abonoEstado"));
    connect(m_estado, &QComboBox::activated, this, [this] { setEstado(m_estado->currentText()); });
    form->addWidget(new FormField(FormField::Look::Standard, QStringLiteral("Estado"), m_estado));

    m_recordatorio = new ToggleSwitch;
    m_recordatorio->setObjectName(QStringLiteral("abonoRecordatorio"));
    m_recordatorio->setCheckable(true);
    form->addWidget(AbonoWidgets::filaInterruptor(m_recordatorio, QStringLiteral("Recordatorio"),
                                                  QStringLiteral("Activar recordatorio para este abono")));

    m_guardar = new BusyButton(QStringLiteral("Guardar Abono"));
    m_guardar->setObjectName(QStringLiteral("abonoGuardar"));
    connect(m_guardar, &BusyButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al guardar el abono: "), guardarAbono()); });
    form->addWidget(m_guardar);
    FormField::submitOnEnter(card, [this] {
        if (!m_saving) runAction(this, QStringLiteral("Error al guardar el abono: "), guardarAbono());
    });

    column->addWidget(AbonoWidgets::centrada(card));
    column->addStretch(1);
    card->setMinimumWidth(320);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
}

void NewAbonoScreen::setUsarTotal(bool on) {
    if (on) m_valor->edit()->setText(ItemFacturaPrecios::dinero(double(m_factura.total), m_pais));
    m_valor->edit()->setEnabled(!on);
    m_valor->setError(QString());
}

void NewAbonoScreen::setEstado(const QString& estado) {
    if (m_estado->currentText() != estado) m_estado->setCurrentText(estado);
    const bool pagado = AbonoCampos::esPagado(estado);
    if (pagado) m_recordatorio->setChecked(false);
    m_recordatorio->setEnabled(!pagado);
}

void NewAbonoScreen::setSaving(bool saving) {
    m_saving = saving;
    m_guardar->setBusy(saving);
}

QCoro::Task<> NewAbonoScreen::seleccionarFecha() {
    ScreenGuard guard(this);
    auto eligiendo = AbonoWidgets::elegirFecha(this, m_fecha);
    const std::optional<QDateTime> elegida = co_await std::move(eligiendo);
    if (!guard || !elegida || *elegida == m_fecha) co_return;
    m_fecha = *elegida;
    m_fechaTile->setFecha(m_fecha);
}

QCoro::Task<> NewAbonoScreen::guardarAbono() {
    if (m_saving) co_return;
    const QString error = AbonoCampos::errorValorAbono(m_valor->text());
    m_valor->setError(error);
    if (!error.isEmpty()) {
        m_valor->edit()->setFocus();
        co_return;
    }
    ScreenGuard guard(this);
    setSaving(true);
    try {
        const QString token = co_await Session::requireToken(QStringLiteral("No hay token de autenticación"));
        if (!guard) co_return;
        const qint64 suma = AbonoPlan::sumaAbonos(m_factura);
        const qint64 resto = m_factura.total - suma;
        if (suma >= m_factura.total) {
            auto avisando =
                ConfirmDialog::show(this, ConfirmDialog::Segura, QStringLiteral("Abonos completos"),
                                    QStringLiteral("Los abonos registrados ya cubren el total de la factura."),
                                    QStringLiteral("Aceptar"), std::nullopt, false);
            co_await std::move(avisando);
            if (guard) setSaving(false);
            co_return;
        }
        const qint64 valor = ItemFacturaPrecios::leerDinero(m_valor->text()).value_or(0);
        if (valor > resto) {
            const QString maximo = ItemFacturaPrecios::dinero(double(resto), m_pais);
            auto avisando = ConfirmDialog::show(
                this, ConfirmDialog::Segura, QStringLiteral("Valor excedido"),
                QStringLiteral("El valor del nuevo abono no puede ser mayor al saldo pendiente de abono: ") + maximo +
                    QStringLiteral(". Aceptar para usar el valor máximo."),
                QStringLiteral("Aceptar"), std::nullopt, false);
            co_await std::move(avisando);
            if (!guard) co_return;
            m_valor->edit()->setText(maximo);
            setSaving(false);
            co_return;
        }
        AbonoService abonos;
        auto guardando = abonos.registrarAbono(token, m_factura.id.value_or(0), valor, m_fecha, m_notas->toPlainText(),
                                               m_estado->currentText(), m_recordatorio->isChecked(), m_progreso);
        const Factura guardada = co_await std::move(guardando);
        if (!guard) co_return;
        setSaving(false);
        if (Navigator* nav = Navigator::of(this)) nav->popScreen(this, QVariant::fromValue(guardada));
        co_return;
    } catch (const ReciboAcciones::Rechazo& e) {
        if (!guard) co_return;
        SnackBar::error(this, e.message(), 4000);
        setSaving(false);
        co_return;
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "guardar abono:" << failureText(e);
    }
    if (!guard) co_return;
    SnackBar::error(this, QStringLiteral("Error al guardar el abono."), 4000);
    setSaving(false);
}
