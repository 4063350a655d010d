/*
 * Builds the controls and small dialogs that the instalment screens put together: money field,
 * notes, state list, switch row, date tile, page frame and progress overlay. Most builders return
 * widgets without a parent, which the caller must add to a layout to give them an owner. The two
 * coroutines finish when their dialog is answered. The section header and the date tile are push
 * buttons, so mouse and keyboard reach them through the same clicked signal.
 */
#include "screens/facturas/abono_widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "screens/facturas/abono_campos.h"
#include "widgets/controls.h"
#include "widgets/confirm_dialog.h"
#include "widgets/date_pickers.h"
#include "widgets/modal_overlay.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

namespace AbonoWidgets {

void conectarDinero(QLineEdit* edit, QString pais) {
    // textEdited fires for typing but not for setText, so writing the amount back does not call
    // this again, and a value set by a screen is not reformatted. With the edit as context, the
    // connection ends with it.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, pais](const QString& text) {
        const QString dinero = AbonoCampos::textoDinero(text, pais);
        // Writing only a changed text leaves the caret alone when the amount already stands as it
        // should, since setText moves it to the end.
        if (dinero != text) edit->setText(dinero);
    });
}

QPlainTextEdit* notasEdit(const QString& placeholder) {
    auto* notas = new QPlainTextEdit;
    notas->setObjectName(QStringLiteral("abonoNotas"));
    notas->setPlaceholderText(placeholder);
    // Without this a Tab would be typed into the notes and the keyboard could not move on to the
    // next field.
    notas->setTabChangesFocus(true);
    notas->setAccessibleName(QStringLiteral("Notas"));
    notas->setFixedHeight(QFontMetrics(notas->font()).lineSpacing() * 3 + 22);
    return notas;
}

QComboBox* estadoCombo(const QString& estado) {
    auto* combo = new QComboBox;
    combo->addItem(QStringLiteral("Pendiente"));
    combo->addItem(QStringLiteral("Pagado"));
    combo->setAccessibleName(QStringLiteral("Estado"));
    const int index = combo->findText(estado);
    // A state that matches neither entry gives -1, which would leave the list blank; it falls to
    // "Pendiente" instead.
    combo->setCurrentIndex(index < 0 ? 0 : index);
    return combo;
}

QWidget* filaInterruptor(ToggleSwitch* interruptor, const QString& titulo, const QString& subtitulo) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = new QLabel(titulo);
    title->setFont(Theme::font(11, QFont::DemiBold));
    auto* subtitle = new QLabel(subtitulo);
    Theme::setRole(subtitle, "hint");
    subtitle->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    layout->addLayout(texts, 1);
    layout->addWidget(interruptor, 0, Qt::AlignVCenter);
    // The visible title is a separate label, so the switch needs the name itself for a screen
    // reader to say what it turns on.
    interruptor->setAccessibleName(titulo);
    interruptor->setFocusPolicy(Qt::StrongFocus);
    return row;
}

QCoro::Task<std::optional<QDateTime>> elegirFecha(QWidget* context, QDateTime actual) {
    // Only the day goes into the picker. The time of `actual` is not carried over, so a caller
    // that wants to keep it must handle an unchanged day itself.
    auto eligiendo = showCustomDatePicker(context, actual.date(), QDate(2000, 1, 1), QDate(2100, 1, 1));
    const std::optional<QDate> dia = co_await std::move(eligiendo);
    if (!dia) co_return std::nullopt;
    co_return QDateTime(*dia, QTime(0, 0), Qt::LocalTime);
}

QWidget* centrada(QWidget* w) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    // The large stretch lets `w` grow before the sides do. Once it meets its maximum, the rest is
    // shared evenly: 520 in a row of 1020 leaves 250 on each side, while a narrow row goes almost
    // wholly to `w`.
    layout->addWidget(w, 100);
    layout->addStretch(1);
    return row;
}

QBoxLayout* paginaDeFormulario(QWidget* screen, QWidget* bar, int spacing) {
    auto* layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    auto* scroll = new QScrollArea;
    // The content follows the width of the scroll area, so the form reflows with the window and
    // needs to scroll only when it does not fit.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* column = new QBoxLayout(QBoxLayout::TopToBottom, content);
    column->setContentsMargins(20, 16, 20, 20);
    // A negative value leaves the spacing unset, which is how the style's own applies.
    if (spacing >= 0) column->setSpacing(spacing);
    scroll->setWidget(content);
    // Only the scroll area stretches, so the bar keeps its height at the top.
    layout->addWidget(scroll, 1);
    return column;
}

QCoro::Task<> avisarAbonosCompletos(QWidget* context) {
    auto avisando = ConfirmDialog::show(context, ConfirmDialog::Segura, QStringLiteral("Abonos completos"),
                                        QStringLiteral("Los abonos registrados ya cubren el total de la factura."),
                                        QStringLiteral("Aceptar"), std::nullopt, false);
    co_await std::move(avisando);
}

ModalOverlay* abrirProgreso(QWidget* context, const QString& texto) {
    auto* overlay = new ModalOverlay(context);
    overlay->setObjectName(QStringLiteral("abonoProgreso"));
    // As a tap outside does not close it, whoever opened the overlay must finish it on every way
    // out, failures included.
    overlay->setBarrierDismissible(false);
    overlay->setPanelWidth(260);
    overlay->panelLayout()->addWidget(new Spinner(40), 0, Qt::AlignCenter);
    if (!texto.isEmpty()) {
        auto* label = new QLabel(texto);
        label->setAlignment(Qt::AlignCenter);
        overlay->panelLayout()->addWidget(label);
    }
    overlay->open();
    return overlay;
}

}  // namespace AbonoWidgets

// `detalle` is kept as a plain pointer and not adopted: the caller places it and must keep it
// alive as long as this button.
SeccionDesplegable::SeccionDesplegable(const QString& titulo, QWidget* detalle, QWidget* parent)
    : QPushButton(titulo, parent), m_detalle(detalle) {
    Theme::setVariant(this, QStringLiteral("text"));
    setCursor(Qt::PointingHandCursor);
    setLayoutDirection(Qt::LeftToRight);
    connect(this, &QPushButton::clicked, this, [this] { setAbierta(!m_abierta); });
    // Sets the first icon and hides the detail, so the flag, the arrow and the visibility agree
    // from the start.
    setAbierta(false);
}

void SeccionDesplegable::setAbierta(bool abierta) {
    m_abierta = abierta;
    // Put `detalle` in a layout before opening it: Qt shows a widget without a parent as a window
    // of its own.
    if (m_detalle) m_detalle->setVisible(abierta);
    setIcon(Theme::icon(abierta ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), Theme::purple(), 22));
}

AbonoFechaTile::AbonoFechaTile(QWidget* parent) : QPushButton(parent) {
    setObjectName(QStringLiteral("abonoFecha"));
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(56);
    Theme::setVariant(this, QStringLiteral("plain"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->addWidget(Theme::iconLabel(QStringLiteral("calendar_today"), Theme::purple(), 22));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Fecha"));
    Theme::setRole(title, "strongText");  // on the tile's grey, the hint's grey is too pale
    m_fecha = new QLabel;
    m_fecha->setObjectName(QStringLiteral("abonoFechaTexto"));
    m_fecha->setFont(Theme::font(11, QFont::DemiBold));
    texts->addWidget(title);
    texts->addWidget(m_fecha);
    layout->addLayout(texts, 1);
    layout->addWidget(Theme::iconLabel(QStringLiteral("chevron_right"), Theme::iconGrey(), 22));
    // The labels cover the button, so they let the mouse through to it. This has to come last: the
    // two texts become children of the tile only when their layout joins its layout.
    for (QLabel* l : findChildren<QLabel*>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AbonoFechaTile::setFecha(const QDateTime& fecha) {
    m_fecha->setText(AbonoCampos::fechaCorta(fecha));
    // The date is drawn by a label and the button has no text, so its name is renewed with each
    // date, as in "Fecha 5/3/2025".
    setAccessibleName(QStringLiteral("Fecha ") + m_fecha->text());
}
