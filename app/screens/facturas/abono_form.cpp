/*
 * Builds the card of fields that the instalment screens share and wires its behaviour, while
 * loading and saving stay with the screen. The screen constructs the form, hands over its actions
 * as coroutine factories through alElegirFecha and alGuardar, and places the card in its own
 * layout. A state picked in the list first settles the reminder switch and is then announced, so a
 * listener finds the form already consistent. The screen also marks the start and end of a save
 * with setSaving.
 */
#include "screens/facturas/abono_form.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "screens/common/screen_action.h"
#include "screens/facturas/abono_campos.h"
#include "screens/facturas/abono_widgets.h"
#include "widgets/busy_button.h"
#include "widgets/card.h"
#include "widgets/controls.h"
#include "widgets/form_field.h"
#include "widgets/theme.h"
#include "widgets/unsaved_changes.h"

// The form is a child of the screen and goes with it; the card starts without a parent and gets
// one when the screen adds it to a layout.
AbonoForm::AbonoForm(QWidget* screen, QString pais, const QString& estado, const Aspecto& aspecto)
    : QObject(screen), m_screen(screen), m_pais(std::move(pais)) {
    m_card = new Card;
    m_card->setMaximumWidth(aspecto.anchoMaximo);
    m_card->setMinimumWidth(aspecto.anchoMinimo);
    m_form = m_card->body();
    m_form->setSpacing(12);

    m_valor = new FormField(QStringLiteral("Valor"));
    m_valor->setObjectName(QStringLiteral("abonoValor"));
    if (aspecto.valorConIcono)
        m_valor->edit()->addAction(Theme::icon(QStringLiteral("payments"), Theme::purple(), 20),
                                   QLineEdit::LeadingPosition);
    else
        m_valor->edit()->setFont(Theme::font(12, QFont::Bold));
    AbonoWidgets::conectarDinero(m_valor->edit(), m_pais);
    m_form->addWidget(m_valor);

    m_fechaTile = new AbonoFechaTile;
    m_form->addWidget(m_fechaTile);

    m_notas = AbonoWidgets::notasEdit(aspecto.notasPlaceholder);
    m_form->addWidget(new FormField(FormField::Look::Standard, QStringLiteral("Notas"), m_notas));

    m_estado = AbonoWidgets::estadoCombo(estado);
    m_estado->setObjectName(QStringLiteral("abonoEstado"));
    // QComboBox::activated fires only on her own choice, so setting the state from code neither
    // emits estadoElegido nor comes back here.
    connect(m_estado, &QComboBox::activated, this, [this] {
        const QString elegido = m_estado->currentText();
        aplicarEstado(elegido);
        Q_EMIT estadoElegido(elegido);
    });
    m_form->addWidget(new FormField(FormField::Look::Standard, QStringLiteral("Estado"), m_estado));

    m_recordatorio = new ToggleSwitch;
    m_recordatorio->setObjectName(QStringLiteral("abonoRecordatorio"));
    m_recordatorioRow = AbonoWidgets::filaInterruptor(m_recordatorio, QStringLiteral("Recordatorio"),
                                                      QStringLiteral("Activar recordatorio para este abono"));
    m_form->addWidget(m_recordatorioRow);

    m_guardar = new BusyButton(aspecto.guardarTexto);
    m_guardar->setObjectName(QStringLiteral("abonoGuardar"));
    m_form->addWidget(m_guardar);
}

// A row added later joins Tab's order where it stands in the card.
void AbonoForm::agregarTrasValor(QWidget* row) {
    // The position is looked up at each call, so rows added earlier do not shift the place. Of two
    // rows added this way, the later one stands nearer the value.
    m_form->insertWidget(m_form->indexOf(m_valor) + 1, row);
    QWidget::setTabOrder(m_valor->edit(), row);
}

void AbonoForm::agregarAntesDeGuardar(QWidget* row, Qt::Alignment alignment) {
    // Inserting at the button's own index pushes it down, so the save button stays last.
    m_form->insertWidget(m_form->indexOf(m_guardar), row, 0, alignment);
    QWidget::setTabOrder(m_recordatorio, row);
}

void AbonoForm::alElegirFecha(std::function<QCoro::Task<>()> elegir) {
    // The factory is called at each click, since a coroutine task runs once; runAction gets the
    // fresh task along with the screen.
    connect(m_fechaTile, &QPushButton::clicked, this,
            [this, elegir = std::move(elegir)] { runAction(m_screen, QString(), elegir()); });
}

void AbonoForm::alGuardar(QString prefijo, std::function<QCoro::Task<>()> guardar) {
    const auto run = [this, prefijo = std::move(prefijo), guardar = std::move(guardar)] {
        runAction(m_screen, prefijo, guardar());
    };
    connect(m_guardar, &BusyButton::clicked, this, run);
    // Enter does not pass through the button, so its busy state cannot stop a second save;
    // m_saving does.
    FormField::submitOnEnter(m_card, [this, run] {
        if (!m_saving) run();
    });
}

UnsavedChanges* AbonoForm::seguirCambios(std::function<QVariant()> fecha) {
    auto* changes = new UnsavedChanges(m_screen);
    // The casts give the list one element type; without them the braces hold four different
    // pointer types and do not compile.
    for (QWidget* input : {static_cast<QWidget*>(m_valor->edit()), static_cast<QWidget*>(m_notas),
                           static_cast<QWidget*>(m_estado), static_cast<QWidget*>(m_recordatorio)})
        changes->track(input);
    changes->trackExtra(std::move(fecha));
    return changes;
}

void AbonoForm::aplicarEstado(const QString& estado) {
    // Called from the list's own signal the text already matches, so this only acts when a screen
    // sets the state.
    if (m_estado->currentText() != estado) m_estado->setCurrentText(estado);
    const bool pagado = AbonoCampos::esPagado(estado);
    // Going back to "Pendiente" unlocks the switch but leaves it off; the earlier setting is not
    // kept.
    if (pagado) m_recordatorio->setChecked(false);
    m_recordatorio->setEnabled(!pagado);
}

bool AbonoForm::valorValido() {
    const QString error = AbonoCampos::errorValorAbono(m_valor->text(), m_pais);
    // Set in both cases, as an empty text clears the error of an earlier try.
    m_valor->setError(error);
    if (error.isEmpty()) return true;
    m_valor->edit()->setFocus();
    return false;
}

void AbonoForm::setSaving(bool saving) {
    // The flag and the button change together: one stops Enter, the other shows the save running.
    m_saving = saving;
    m_guardar->setBusy(saving);
}
