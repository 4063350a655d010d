/*
 * Builds a modal account form, prefilled when an account is given, and leaves the storing to the
 * callback received from its opener. Cancelling finishes with false. The save button and Enter
 * share one path through guardar(), which validates, awaits the callback and finishes with true.
 * The validation messages sit on the fields, so a rejected form stays open with its input.
 */
#include "screens/profile/cuenta_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "screens/common/screen_action.h"
#include "widgets/theme.h"

namespace {
const QStringList kTipos = {"Ahorros", "Corriente", "Monedero", "Otro"};
}  // namespace

CuentaDialog::CuentaDialog(QWidget* context, const QString& title, const std::optional<Cuenta>& cuenta, Save save)
    : ModalOverlay(context), m_save(std::move(save)) {
    setObjectName(QStringLiteral("CuentaDialog"));
    setBarrierDismissible(false);
    setPanelWidth(440);
    panelLayout()->setContentsMargins(24, 20, 24, 20);
    panelLayout()->setSpacing(12);
    auto* layout = panelLayout();
    auto* heading = new QLabel(title);
    heading->setProperty("role", "title");
    layout->addWidget(heading);

    m_banco = new FormField(FormField::Look::Plain, QStringLiteral("Banco"));
    m_numero = new FormField(FormField::Look::Plain, QStringLiteral("Número de Cuenta"));
    m_tipo = new QComboBox;
    m_tipo->addItems(kTipos);
    // A stored type outside the list is appended, for example "Nómina" at index 4 after the four
    // fixed ones. Without this, findText below would return -1 and the user would have to replace
    // the type to save.
    if (cuenta && cuenta->tipo && !kTipos.contains(*cuenta->tipo)) m_tipo->addItem(*cuenta->tipo);
    m_tipo->setPlaceholderText(QStringLiteral("Seleccione"));
    // Index -1 selects nothing: the placeholder shows, and validate() refuses the form until a
    // type is chosen.
    m_tipo->setCurrentIndex(cuenta && cuenta->tipo ? m_tipo->findText(*cuenta->tipo) : -1);
    m_tipoField = new FormField(FormField::Look::Plain, QStringLiteral("Tipo de Cuenta"), m_tipo);
    m_nota = new QPlainTextEdit;
    m_nota->setPlaceholderText(QStringLiteral("Información adicional sobre la cuenta"));
    // Room for three text lines plus 16 pixels: a line spacing of 18 gives 70.
    m_nota->setFixedHeight(m_nota->fontMetrics().lineSpacing() * 3 + 16);
    auto* notaField = new FormField(FormField::Look::Plain, QStringLiteral("Nota (Opcional)"), m_nota);
    if (cuenta) {
        m_banco->setText(cuenta->banco.value_or(QString()));
        m_numero->setText(cuenta->numero.value_or(QString()));
        m_nota->setPlainText(cuenta->nota.value_or(QString()));
    }
    for (QWidget* w : {static_cast<QWidget*>(m_banco), static_cast<QWidget*>(m_numero),
                       static_cast<QWidget*>(m_tipoField), static_cast<QWidget*>(notaField)})
        layout->addWidget(w);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancelar = new QPushButton(QStringLiteral("Cancelar"));
    Theme::setVariant(m_cancelar, "text");
    m_guardar = new QPushButton(QStringLiteral("Guardar"));
    Theme::setVariant(m_guardar, "filled");
    buttons->addWidget(m_cancelar);
    buttons->addWidget(m_guardar);
    layout->addLayout(buttons);
    connect(m_cancelar, &QPushButton::clicked, this, [this] { finish(false); });
    connect(m_guardar, &QPushButton::clicked, this,
            [this] { runAction(this->context(), QStringLiteral("Error al guardar la cuenta: "), guardar()); });
    FormField::submitOnEnter(panel(), [this] { m_guardar->click(); });
}

bool CuentaDialog::validate() {
    // Only an empty field fails: blanks are a value.
    m_banco->setError(m_banco->text().isEmpty() ? QStringLiteral("Por favor ingrese el nombre del banco") : QString());
    m_numero->setError(m_numero->text().isEmpty() ? QStringLiteral("Por favor ingrese el número de cuenta")
                                                  : QString());
    // The error goes on the wrapping field, while the choice itself is read from the combo box.
    m_tipoField->setError(m_tipo->currentIndex() < 0 ? QStringLiteral("Por favor seleccione el tipo de cuenta")
                                                     : QString());
    return !m_banco->text().isEmpty() && !m_numero->text().isEmpty() && m_tipo->currentIndex() >= 0;
}

QCoro::Task<> CuentaDialog::guardar() {
    if (m_saving || !validate()) co_return;
    // Raised before the first suspension, so a second click or Enter during the save returns at
    // the check above.
    m_saving = true;
    // The dialog can be destroyed while the save is pending; this pointer then turns null and
    // finish() is not reached.
    QPointer<CuentaDialog> self(this);
    const QString nota = m_nota->toPlainText();
    // An empty note is passed as no value; a note of blanks is passed as typed.
    std::optional<QString> notaArg;
    if (!nota.isEmpty()) notaArg = nota;
    // The copy lives in this coroutine's frame. A callback that is itself a capturing coroutine
    // lambda needs its closure alive until it ends, even if the dialog and m_save are gone.
    Save save = m_save;
    co_await save(m_banco->text(), m_numero->text(), m_tipo->currentText(), notaArg);
    if (!self) co_return;
    finish(true);
}
