/*
 * Shows a read-only summary of one receipt in a centred modal: client, date, lines and total, with
 * a single button that closes it. The constructor builds every row once from its own copy of the
 * receipt, so later changes to the caller's object do not reach the panel. Other screens open it
 * through a ScreenLinks factory that is filled during static initialisation. The constructor also
 * stores the scroll area, whose height relayout() then ties to the parent's.
 */
#include "screens/facturas/view_factura_widget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "screens/common/screen_links.h"
#include "screens/facturas/factura_ui.h"
#include "widgets/theme.h"

namespace {

// The comma operator discards what set() returns and yields true, so the constant exists only to
// run the registration before it is needed.
const bool kViewFacturaWidgetLinked = (ScreenLinks::viewFacturaWidget().set([](QWidget* context, Factura f) {
    return new ViewFacturaWidget(context, std::move(f));
}),
                                       true);

// The label is created without a parent; it gets one, and with it an owner, once its layout
// belongs to a widget.
QLabel* resumenLabel(const QString& text, qreal size = 10, int weight = QFont::Normal) {
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("resumenTexto"));
    label->setWordWrap(true);
    label->setFont(Theme::font(size, weight));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A missing value reads as a dash after its label.
QString resumenValor(const std::optional<QString>& v) {
    // Trimming comes first, so a value of only spaces also ends up as a dash.
    const QString t = v.value_or(QString()).trimmed();
    return t.isEmpty() ? QStringLiteral("-") : t;
}

}  // namespace

// The argument is moved into m_factura, so the body must read m_factura and not the emptied
// parameter.
ViewFacturaWidget::ViewFacturaWidget(QWidget* context, Factura factura)
    : ModalOverlay(context, Placement::Center), m_factura(std::move(factura)) {
    (void)kViewFacturaWidgetLinked;
    setObjectName(QStringLiteral("ViewFacturaWidget"));
    setPanelWidth(440);

    auto* content = new QVBoxLayout;
    content->setContentsMargins(24, 20, 24, 16);
    content->setSpacing(12);
    auto* title = resumenLabel(QStringLiteral("Factura #") + FacturaUi::acotado(m_factura.numero), 14, QFont::Bold);
    title->setObjectName(QStringLiteral("resumenTitulo"));
    content->addWidget(title);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width, so long labels wrap and no horizontal bar is needed.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 8, 0);
    rows->setSpacing(6);
    const std::optional<Cliente>& c = m_factura.cliente;
    QString nombre =
        c ? (c->nombres.value_or(QString()) + QLatin1Char(' ') + c->apellidos.value_or(QString())).trimmed()
          : QString();
    // Absent and blank names differ. With both fields absent the client counts as not available;
    // with fields present but blank it reads "Cliente sin nombre"; with no client at all, "Sin
    // cliente". Given only nombres "Ana", the joined "Ana " is trimmed to "Ana".
    if (c && !c->nombres && !c->apellidos)
        nombre = FacturaUi::kClienteNoDisponible;  // a relation answered as a bare id
    else if (nombre.isEmpty())
        nombre = c ? QStringLiteral("Cliente sin nombre") : QStringLiteral("Sin cliente");
    rows->addWidget(resumenLabel(nombre, 12, QFont::Bold));
    // Her calendar day as stored.
    rows->addWidget(resumenLabel(QStringLiteral("Fecha: ") +
                                 models::calendarDate(m_factura.fecha).toString(QStringLiteral("yyyy-MM-dd"))));
    rows->addWidget(resumenLabel(QStringLiteral("Celular: ") + resumenValor(c ? c->celular : std::nullopt)));
    rows->addWidget(resumenLabel(QStringLiteral("Ciudad: ") + resumenValor(c ? c->ciudad : std::nullopt)));
    rows->addWidget(resumenLabel(QStringLiteral("Dirección: ") + resumenValor(c ? c->direccion : std::nullopt)));
    rows->addWidget(FacturaUi::divisor());
    rows->addWidget(resumenLabel(QStringLiteral("Items:"), 10.5, QFont::Bold));
    for (const ItemFactura& item : m_factura.items) {
        auto* row = new QHBoxLayout;
        auto* left = new QVBoxLayout;
        left->setSpacing(0);
        const QString producto = item.producto.value_or(QString());
        left->addWidget(resumenLabel(producto.isEmpty() ? QStringLiteral("Producto no especificado") : producto, 10.5,
                                     QFont::Medium));
        auto* cantidad = resumenLabel(QStringLiteral("Cantidad: ") + QString::number(item.cantidad.value_or(0)), 9);
        Theme::setRole(cantidad, "hint");
        left->addWidget(cantidad);
        row->addLayout(left, 1);
        auto* subtotal = resumenLabel(FacturaUi::dinero(item.subtotal.value_or(0)), 10.5, QFont::Bold);
        // Undoes the helper's wrapping so an amount stays on one line; the stretch on the left
        // column makes the product name wrap instead.
        subtotal->setWordWrap(false);
        subtotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(subtotal);
        rows->addLayout(row);
    }
    rows->addWidget(FacturaUi::divisor());
    // The total is the receipt's own field, not a sum of the subtotals above, which show 0 when
    // missing.
    auto* total = resumenLabel(QStringLiteral("Total: ") + FacturaUi::dinero(m_factura.total), 11, QFont::Bold);
    total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rows->addWidget(total);
    rows->addStretch(1);
    scroll->setWidget(body);
    // relayout() skips its height limits while this is null.
    m_scroll = scroll;
    content->addWidget(scroll, 1);

    m_cerrar = new QPushButton(QStringLiteral("Cerrar"));
    m_cerrar->setObjectName(QStringLiteral("cerrarResumen"));
    m_cerrar->setMinimumHeight(44);
    m_cerrar->setCursor(Qt::PointingHandCursor);
    Theme::setVariant(m_cerrar, QStringLiteral("dialogFilled"));
    content->addWidget(m_cerrar);
    panelLayout()->addLayout(content);
    setInitialFocus(m_cerrar);
    connect(m_cerrar, &QPushButton::clicked, this, [this] { finish({}); });
}

// The search is recursive, so the title and every row label are included, but the button's caption
// is not.
QStringList ViewFacturaWidget::textos() const {
    QStringList out;
    for (QLabel* l : findChildren<QLabel*>()) out << l->text();
    return out;
}

void ViewFacturaWidget::relayout() {
    // The body scrolls within 70 % of the window's height.
    if (m_scroll && parentWidget()) {
        const int body = m_scroll->widget() ? m_scroll->widget()->sizeHint().height() : 0;
        // With a parent 800 high, 70 % is 560: the minimum is the body's height up to 420, and the
        // maximum is 560. The 140 held back lets the area shrink below its maximum.
        m_scroll->setMinimumHeight(qMin(body, int(parentWidget()->height() * 0.7) - 140));
        m_scroll->setMaximumHeight(qMax(80, int(parentWidget()->height() * 0.7)));
    }
    // Runs last so that the base layout works with the limits just set.
    ModalOverlay::relayout();
}
