/*
 * Lays out the widgets of a receipt line and keeps them as a view on m_precios, which holds the
 * texts and does the arithmetic. Typing or a toggle hands the new value to the rules, and sync
 * then writes their texts back, since one edit can change several fields. Saving is just announced
 * through guardarPedido; checking, storing and calling setBusy are left to whoever listens. The
 * mode given at construction decides the layout and whether the "Sin descuento" box exists.
 */
#include "screens/facturas/item_factura_form.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "screens/facturas/factura_ui.h"
#include "widgets/app_bar.h"
#include "widgets/busy_button.h"
#include "widgets/controls.h"
#include "widgets/form_field.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/unsaved_changes.h"

namespace {

// A field's text set by the rules: only when it differs, so the caret of a
// field she is typing in stays where it is unless the text was rewritten
// (then it goes to the end, as setText leaves it).
void itemFormPoner(QLineEdit* edit, const QString& text) {
    if (edit->text() != text) edit->setText(text);
}

}  // namespace

// The widgets are built first, then connected, and the closing sync opens the fields with the
// rules' starting texts. `pais` has been moved into m_precios, so the body must not read it.
ItemFacturaForm::ItemFacturaForm(ItemFacturaPrecios::Modo modo, QString pais, QString textoGuardar, QWidget* parent)
    : QWidget(parent), m_precios(modo, std::move(pais)) {
    const bool nuevo = modo == ItemFacturaPrecios::Modo::Nuevo;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    m_menos = AppBar::iconButton(QStringLiteral("remove"), QStringLiteral("Restar uno"), Theme::purple(), 24);
    m_menos->setObjectName(QStringLiteral("itemMenos"));
    m_menos->setFocusPolicy(Qt::StrongFocus);
    m_mas = AppBar::iconButton(QStringLiteral("add"), QStringLiteral("Sumar uno"), Theme::purple(), 24);
    m_mas->setObjectName(QStringLiteral("itemMas"));
    m_mas->setFocusPolicy(Qt::StrongFocus);
    m_cantidad = new FormField(QStringLiteral("Cantidad"));
    m_cantidad->setObjectName(QStringLiteral("itemCantidad"));
    m_cantidad->edit()->setAlignment(Qt::AlignCenter);
    auto* cantidadRow = new QHBoxLayout;
    cantidadRow->setSpacing(8);
    cantidadRow->addStretch(1);
    cantidadRow->addWidget(m_menos, 0, Qt::AlignVCenter);
    cantidadRow->addWidget(m_cantidad, 2);
    cantidadRow->addWidget(m_mas, 0, Qt::AlignVCenter);
    cantidadRow->addStretch(1);
    layout->addLayout(cantidadRow);

    m_obsequio = new ToggleSwitch;
    m_obsequio->setObjectName(QStringLiteral("itemObsequio"));
    m_obsequio->setAccessibleName(QStringLiteral("Es Obsequio"));
    m_obsequio->setFocusPolicy(Qt::StrongFocus);
    auto* obsequioRow = new QHBoxLayout;
    auto* obsequioLabel = new QLabel(QStringLiteral("Es Obsequio"));
    obsequioLabel->setBuddy(m_obsequio);
    // A new line spreads this row, label at the left and switch at the right; an edited line puts
    // the stretch first, so both sit together at the right.
    if (!nuevo) obsequioRow->addStretch(1);
    obsequioRow->addWidget(obsequioLabel);
    obsequioRow->addStretch(nuevo ? 1 : 0);
    obsequioRow->addWidget(m_obsequio);

    m_subtotal = new FormField(QStringLiteral("Subtotal"));
    m_subtotal->setObjectName(QStringLiteral("itemSubtotal"));
    m_descuento = new FormField(QStringLiteral("% Descuento"));
    m_descuento->setObjectName(QStringLiteral("itemDescuento"));
    auto* descuentoColumn = new QVBoxLayout;
    descuentoColumn->setSpacing(2);
    descuentoColumn->addWidget(m_descuento);
    // On an edited line the pointer stays null, so sync, setBusy and the connection below test it
    // first.
    if (nuevo) {
        m_sinDescuento = new QCheckBox(QStringLiteral("Sin descuento"));
        m_sinDescuento->setObjectName(QStringLiteral("itemSinDescuento"));
        descuentoColumn->addWidget(m_sinDescuento);
    }
    descuentoColumn->addStretch(1);
    auto* montoRow = new QHBoxLayout;
    montoRow->setSpacing(12);
    montoRow->addWidget(m_subtotal, 3, Qt::AlignTop);
    montoRow->addLayout(descuentoColumn, 2);

    if (nuevo) {
        layout->addLayout(obsequioRow);
        layout->addLayout(montoRow);
    } else {
        layout->addLayout(montoRow);
        layout->addLayout(obsequioRow);
    }

    m_notas = new QPlainTextEdit;
    m_notas->setObjectName(QStringLiteral("itemNotas"));
    m_notas->setPlaceholderText(QStringLiteral("Puedes escribir notas del producto, estas se verán en el recibo."));
    m_notas->setTabChangesFocus(true);
    m_notas->setAccessibleName(QStringLiteral("Notas"));
    // The height follows the font: with a line spacing of 16 the box is 2 * 16 + 22 = 54 high on a
    // new line and 3 * 16 + 22 = 70 on an edited one.
    const int lineas = nuevo ? 2 : 3;
    m_notas->setFixedHeight(QFontMetrics(m_notas->font()).lineSpacing() * lineas + 22);
    layout->addWidget(new FormField(FormField::Look::Standard, QStringLiteral("Notas"), m_notas));

    m_textoGuardar = textoGuardar;
    m_guardar = new BusyButton(textoGuardar);
    m_guardar->setObjectName(QStringLiteral("itemGuardar"));
    layout->addWidget(m_guardar);

    // textEdited fires for her typing but not for setText, so sync can rewrite the fields without
    // coming back through these handlers.
    connect(m_cantidad->edit(), &QLineEdit::textEdited, this, [this](const QString& t) {
        m_precios.cantidadEditada(t);
        sync();
    });
    connect(m_subtotal->edit(), &QLineEdit::textEdited, this, [this](const QString& t) {
        m_precios.subtotalEditado(t);
        sync();
    });
    connect(m_descuento->edit(), &QLineEdit::textEdited, this, [this](const QString& t) {
        m_precios.descuentoEditado(t);
        sync();
    });
    if (m_sinDescuento)
        connect(m_sinDescuento, &QCheckBox::toggled, this, [this](bool on) {
            m_precios.setSinDescuento(on);
            sync();
        });
    connect(m_obsequio, &QAbstractButton::toggled, this, [this](bool on) {
        m_precios.setObsequio(on);
        sync();
    });
    connect(m_mas, &QToolButton::clicked, this, &ItemFacturaForm::incrementar);
    connect(m_menos, &QToolButton::clicked, this, &ItemFacturaForm::decrementar);
    connect(m_guardar, &BusyButton::clicked, this, &ItemFacturaForm::guardarPedido);
    // Enter does not pass through the button's click, so the button's conditions are repeated
    // here: no second request while a save runs, and none while it is disabled.
    FormField::submitOnEnter(this, [this] {
        if (!m_guardar->isBusy() && m_guardar->button()->isEnabled()) Q_EMIT guardarPedido();
    });
    sync();
}

// m_sinDescuento is null on an edited line, so the list then carries a null entry its reader has
// to expect.
QList<QWidget*> ItemFacturaForm::entradas() const {
    return {cantidadEdit(), subtotalEdit(), descuentoEdit(), m_sinDescuento, m_obsequio, m_notas};
}

QLineEdit* ItemFacturaForm::cantidadEdit() const { return m_cantidad->edit(); }
QLineEdit* ItemFacturaForm::subtotalEdit() const { return m_subtotal->edit(); }
QLineEdit* ItemFacturaForm::descuentoEdit() const { return m_descuento->edit(); }

// The toggles are set with their signals blocked: setChecked emits toggled too, which would run
// the handler, and sync with it, from inside sync.
void ItemFacturaForm::sync() {
    itemFormPoner(m_cantidad->edit(), m_precios.cantidad());
    itemFormPoner(m_subtotal->edit(), m_precios.subtotal());
    itemFormPoner(m_descuento->edit(), m_precios.descuento());
    if (m_sinDescuento) {
        const QSignalBlocker block(m_sinDescuento);
        m_sinDescuento->setChecked(m_precios.sinDescuento());
        // This switches the inner edit while setBusy switches the whole field, so the end of a
        // save does not re-enable a discount that "Sin descuento" turned off.
        m_descuento->edit()->setEnabled(!m_precios.sinDescuento());
    }
    const QSignalBlocker block(m_obsequio);
    m_obsequio->setChecked(m_precios.obsequio());
}

// The three checks run before anything is shown, so all wrong fields are marked in one go. Empty
// results go to setError too, replacing the message of an earlier try. With no setLimite call
// limite() is 0, and any quantity from 1 up is refused.
bool ItemFacturaForm::validar() {
    const QString cantidad = m_precios.errorCantidad(limite());
    const QString subtotal = m_precios.errorSubtotal();
    const QString descuento = m_precios.errorDescuento();
    m_cantidad->setError(cantidad);
    m_subtotal->setError(subtotal);
    m_descuento->setError(descuento);
    // The keyboard goes to the first field to mend.
    if (!cantidad.isEmpty())
        m_cantidad->edit()->setFocus();
    else if (!subtotal.isEmpty())
        m_subtotal->edit()->setFocus();
    else if (!descuento.isEmpty())
        m_descuento->edit()->setFocus();
    return cantidad.isEmpty() && subtotal.isEmpty() && descuento.isEmpty();
}

// The text is not trimmed: notes made only of spaces count as notes.
std::optional<QString> ItemFacturaForm::notas() const {
    const QString text = m_notas->toPlainText();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

void ItemFacturaForm::setNotas(const QString& notas) { m_notas->setPlainText(notas); }

void ItemFacturaForm::setBusy(bool busy) {
    m_guardar->setBusy(busy);
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_cantidad, m_subtotal, m_descuento, m_obsequio, m_notas, m_mas, m_menos})
        w->setEnabled(!busy);
    if (m_sinDescuento) m_sinDescuento->setEnabled(!busy);
}

void ItemFacturaForm::incrementar() {
    // The limit is read once, so the message names the number the rules compared with: at 5 units
    // with a limit of 5 nothing changes and the message says 5.
    const qint64 tope = limite();
    if (!m_precios.incrementar(tope)) {
        SnackBar::error(this,
                        QStringLiteral("No hay stock suficiente: ") + QString::number(tope) +
                            QStringLiteral(" producto(s) disponible(s)"),
                        4000);
        return;
    }
    sync();
}

void ItemFacturaForm::decrementar() {
    m_precios.decrementar();
    sync();
}

// The order matters because the flags can overlap: a lost answer wins over the rest, and a stored
// line that also has a refusal is reported as the refusal, with `cambios` left as they were. An
// error returns null, so the caller has nothing to dismiss for it.
SnackBar* ItemFacturaForm::avisarSinTerminar(QWidget* pantalla, UnsavedChanges* cambios, bool perdida,
                                             bool lineaGuardada, const std::optional<QString>& rechazo,
                                             const QString& fallo) const {
    if (perdida) return SnackBar::warning(pantalla, FacturaUi::kCambioQuizaGuardado, 8000);
    if (lineaGuardada && !rechazo) {
        cambios->markClean();
        return SnackBar::warning(pantalla, FacturaUi::kItemGuardadoTotalPendiente.arg(m_textoGuardar), 8000);
    }
    SnackBar::error(pantalla, rechazo.value_or(fallo), 4000);
    return nullptr;
}
