/*
 * Shows a client's receipts with filters, totals and a button for a new one. cargarFacturas fills
 * m_facturas, the full set, and aplicarFiltros derives from it the shown rows and their totals,
 * which go to RecibosModel together; each filter change repeats that step without a new download.
 * The model adds a totals row after the receipts, and ReciboCardDelegate measures and paints both
 * kinds of row. The list never scrolls by itself: fitList gives it the height of all its rows, and
 * the column around it scrolls, so the sizes from the delegate must match what it paints.
 */
#include "screens/clients/cliente_recibos_tab.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QItemSelectionModel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "models/json_read.h"
#include "navigator.h"
#include "platform/app_context.h"
#include "screens/clients/cliente_detail_parts.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_links.h"
#include "services/auth_service.h"
#include "services/factura_service.h"
#include "services/http/service_exception.h"
#include "services/session.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/utils.h"
#include "widgets/snack_bar.h"
#include "widgets/date_pickers.h"
#include "widgets/estado_chip.h"
#include "widgets/form_field.h"
#include "widgets/no_connection_widget.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

using namespace ClienteDetailParts;

namespace {

const QString kReciboIlegible = QStringLiteral("Los datos de este recibo no se pudieron leer; no se puede abrir.");

constexpr int kReciboRadius = 10;
constexpr int kTotalesTail = 80;  // room under the last row for the "+" button

// Ignores letter case and surrounding blanks, so " ANULADO " counts as cancelled too.
bool esAnulado(const Factura& f) {
    return f.estado.trimmed().compare(QLatin1String("anulado"), Qt::CaseInsensitive) == 0;
}

// A framed date box: its label while unset, the day once chosen.
class DateBox : public QAbstractButton {
public:
    DateBox(QString label, QWidget* parent = nullptr) : QAbstractButton(parent), m_label(std::move(label)) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setMinimumHeight(44);
        setAccessibleName(m_label);
    }
    // The accessible name stays the label set in the constructor, so the box is still announced by
    // its purpose once its text is a day. Passing none brings the label back as the text.
    void setDay(std::optional<QDate> day) {
        m_day = day;
        setText(day ? day->toString(QStringLiteral("dd/MM/yyyy")) : m_label);
        update();
    }
    QSize sizeHint() const override { return QSize(160, 44); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(hasFocus() ? Theme::purple() : Theme::pinkBorder(), hasFocus() ? 2 : 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        const QColor color = m_day ? QColor(Qt::black) : Theme::brandDark();
        p.drawPixmap(10, height() / 2 - 9, Theme::iconPixmap(QStringLiteral("calendar_today"), color, 18));
        p.setFont(Theme::font(10));
        p.setPen(color);
        const QRect textRect = rect().adjusted(34, 0, -8, 0);
        // The text is empty until setDay first runs, and the label stands in for it.
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(text().isEmpty() ? m_label : text(), Qt::ElideRight, textRect.width()));
    }

private:
    QString m_label;
    std::optional<QDate> m_day;
};

// "Filtros" with its chevron; checked while the panel is open.
class PanelHeader : public QAbstractButton {
public:
    // The checked state is the open state: the tab ties toggled to the panel's visibility, and the
    // chevron is chosen from isChecked at each paint, so neither needs a flag of its own.
    explicit PanelHeader(QWidget* parent = nullptr) : QAbstractButton(parent) {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setText(QStringLiteral("Filtros"));
        setFixedHeight(44);
    }
    QSize sizeHint() const override { return QSize(200, 44); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (hasFocus() || underMouse()) p.fillRect(rect(), Theme::lightPink());
        p.drawPixmap(4, height() / 2 - 11, Theme::iconPixmap(QStringLiteral("filter_list"), Theme::iconGrey(), 22));
        p.setFont(Theme::font(10.5, QFont::Medium));
        p.setPen(Theme::mutedText());
        p.drawText(rect().adjusted(36, 0, -36, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
        p.drawPixmap(width() - 30, height() / 2 - 11,
                     Theme::iconPixmap(isChecked() ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                       Theme::iconGrey(), 22));
    }
};

}  // namespace

// --- Model ---------------------------------------------------------------

void RecibosModel::setRecibos(std::vector<Factura> recibos, TotalesRecibos totales) {
    // Rows and totals change inside one reset, so a view can't read new receipts beside old sums.
    beginResetModel();
    m_recibos = std::move(recibos);
    m_totales = totales;
    endResetModel();
}

// One extra row at the end carries the totals: three receipts give four rows. With no receipts
// there is no totals row either, which lets the tab show its empty page.
int RecibosModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || m_recibos.empty()) return 0;
    return int(m_recibos.size()) + 1;
}

QVariant RecibosModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int row = index.row();
    // The totals row is answered first because its number equals m_recibos.size() and would fail
    // the range check below. It is the one row with a valid TotalesRole, and the delegate tells
    // the two kinds of row apart by that.
    if (isTotalesRow(row)) {
        // paintTotales reads these values by position: sales, payments, balance. Change the order
        // in both places or in neither.
        if (role == TotalesRole) return QVariantList{m_totales.ventas, m_totales.abonos, m_totales.saldo};
        if (role == Qt::AccessibleTextRole) return QStringLiteral("Resumen de Totales");
        return {};
    }
    if (row < 0 || row >= int(m_recibos.size())) return {};
    const Factura& f = m_recibos[size_t(row)];
    if (role == FacturaRole) return QVariant::fromValue(f);
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return QStringLiteral("Recibo #") + f.numero;
    return {};
}

Qt::ItemFlags RecibosModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Enabled but not selectable: the summary is there to be read, while a receipt can be picked
    // and opened.
    if (isTotalesRow(index.row())) return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// --- Delegate ------------------------------------------------------------

namespace {

constexpr int kRecibosLine = 22;
constexpr int kAmountBlock = 40;

// A cause made of blanks counts as none, for the card's height as well as for its painting.
QString causaDe(const Factura& f) { return f.causa ? f.causa->trimmed() : QString(); }

// Must agree with the cause block in paint: the same font, the same "Causa: " prefix, 6 pixels of
// gap and at most two lines. With a line spacing of 15, a cause that wraps to three lines needs 45
// but gets 30, so the card grows by 36.
int causaHeight(const Factura& f, int width) {
    if (causaDe(f).isEmpty()) return 0;
    const QFontMetrics fm(Theme::font(9.5));
    const QRect r = fm.boundingRect(QRect(0, 0, width, 1000), Qt::TextWordWrap, QStringLiteral("Causa: ") + *f.causa);
    return 6 + qMin(r.height(), 2 * fm.lineSpacing());
}

// The label takes the top 16 pixels and the amount the 20 that start at 18, so the pair ends at 38
// and fits kAmountBlock, which is 40.
void paintAmount(QPainter* p, const QRect& r, const QString& label, double amount, const QColor& color) {
    p->setFont(Theme::font(8.5));
    p->setPen(Theme::mutedText());
    p->drawText(QRect(r.left(), r.top(), r.width(), 16), Qt::AlignHCenter | Qt::AlignTop, label);
    p->setFont(Theme::font(10, QFont::Bold));
    p->setPen(color);
    const QString text = Utils::formatCurrency(amount);
    p->drawText(QRect(r.left(), r.top() + 18, r.width(), 20), Qt::AlignHCenter | Qt::AlignVCenter,
                QFontMetrics(p->font()).elidedText(text, Qt::ElideRight, r.width()));
}

void paintTotales(QPainter* p, const QRect& area, const QVariantList& values) {
    const double ventas = values.value(0).toDouble();
    const double abonos = values.value(1).toDouble();
    const double saldo = values.value(2).toDouble();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(area).adjusted(1, 1, -1, -1);
    p->setPen(QPen(Palette::cardBorder(), 1));
    p->setBrush(Theme::lightPink());
    p->drawRoundedRect(card, 12, 12);
    const QRect inner = area.adjusted(16, 14, -16, -14);
    p->setFont(Theme::font(11, QFont::Bold));
    p->setPen(Theme::text());
    p->drawText(QRect(inner.left(), inner.top(), inner.width(), 24), Qt::AlignVCenter | Qt::AlignLeft,
                QStringLiteral("Resumen de Totales"));
    struct Row {
        QString label;
        double amount;
        QColor color;
        QString icon;
    };
    // The balance is purple while something is owed and green at zero or below.
    const Row rows[] = {
        {QStringLiteral("Total Ventas"), ventas, QColor(Qt::black), QStringLiteral("receipt")},
        {QStringLiteral("Total Abonos"), abonos, Theme::accentStrong(), QStringLiteral("payments")},
        {QStringLiteral("Saldo"), saldo, saldo > 0 ? Theme::purpleText() : Theme::successStrong(),
         QStringLiteral("account_balance_wallet")},
    };
    // The title's 24 pixels and 8 of gap make the 32 here; each box is 40 high with 8 below it,
    // hence the step of 48. kTotalesHeight repeats these numbers and has to change with them.
    int y = inner.top() + 32;
    for (const Row& row : rows) {
        const QRect box(inner.left(), y, inner.width(), 40);
        QColor frame = row.color;
        frame.setAlphaF(0.35);
        p->setPen(QPen(frame, 1));
        p->setBrush(Qt::white);
        p->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p->drawPixmap(box.left() + 12, box.center().y() - 10, Theme::iconPixmap(row.icon, row.color, 20));
        p->setPen(row.color);
        p->setFont(Theme::font(10, QFont::Medium));
        p->drawText(box.adjusted(42, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, row.label);
        p->setFont(Theme::font(10.5, QFont::Bold));
        p->drawText(box.adjusted(42, 0, -12, 0), Qt::AlignVCenter | Qt::AlignRight, Utils::formatCurrency(row.amount));
        y += 48;
    }
    p->restore();
}

// Comes to 210: margins of 14 above and below, 32 for the title, three boxes at 48 each and 6
// spare. With kTotalesTail the whole row is 290 high.
constexpr int kTotalesHeight = 14 + 32 + 3 * 48 + 6 + 14;

}  // namespace

// The width comes from the list that owns the delegate, not from the option, so the delegate must
// be created with its QListView as parent. This is also what lets fitList call it with a default
// option.
QSize ReciboCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const int width = rowWidth(qobject_cast<const QListView*>(parent()));
    if (index.data(RecibosModel::TotalesRole).isValid()) return QSize(width, kTotalesHeight + kTotalesTail);
    const Factura f = index.data(RecibosModel::FacturaRole).value<Factura>();
    const int inner = width - 2 * kCardPadding;
    // The terms follow paint from top to bottom: title line, 4, date line, 8, divider, 8, amounts,
    // cause. Without the padding and the cause that is 105 pixels. Add to both functions together,
    // or the content will overrun its card.
    const int h = kCardPadding + kRecibosLine + 4 + kRecibosLine + 8 + 1 + 8 + kAmountBlock + causaHeight(f, inner) +
                  kCardPadding;
    return QSize(width, h + kCardGap);
}

void ReciboCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QVariant totales = index.data(RecibosModel::TotalesRole);
    if (totales.isValid()) {
        // The tail stays unpainted, so the last card can be scrolled clear of the round button.
        paintTotales(painter, option.rect.adjusted(0, 0, 0, -kTotalesTail).adjusted(0, 0, 0, 0), totales.toList());
        return;
    }
    const Factura f = index.data(RecibosModel::FacturaRole).value<Factura>();
    // The gap belongs to the row and not to the card, which is why sizeHint adds it and it is
    // taken off again here.
    const QRect cardRect = option.rect.adjusted(0, 0, 0, -kCardGap);
    const QRect c = paintCard(painter, cardRect, option.state, kReciboRadius, false);
    painter->save();
    // Returns before any amount or state chip is drawn, and so needs its own restore to match the
    // save above.
    if (f.ilegible) {
        // Kept in its place so she can find it; nothing of it is money.
        painter->setFont(Theme::font(11, QFont::Bold));
        painter->setPen(Theme::purpleText());
        painter->drawText(QRect(c.left(), c.top(), c.width(), kRecibosLine), Qt::AlignVCenter | Qt::AlignLeft,
                          QStringLiteral("Recibo #") + (f.numero.isEmpty() ? QStringLiteral("sin número") : f.numero));
        painter->setFont(Theme::font(9.5));
        painter->setPen(Theme::text());
        painter->drawText(QRect(c.left(), c.top() + kRecibosLine, c.width(), c.height() - kRecibosLine),
                          Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap,
                          QStringLiteral("Los datos de este recibo no se pudieron leer; no se cuentan sus valores."));
        painter->restore();
        return;
    }

    // The state chip's own colours and icon, painted in place (no widget per row).
    const EstadoChip::Style chipStyle = EstadoChip::_stateStyle(f.estado);
    const StatusStyle chip{f.estado, chipStyle.color, chipStyle.icon};
    const QSize chipSize = pillSize(chip);
    painter->setFont(Theme::font(11, QFont::Bold));
    painter->setPen(Theme::purpleText());
    // The chip is measured before the title is drawn: the title gets what is left after the chip
    // and an 8-pixel gap, and a long number is cut instead of running under the chip.
    const QRect title(c.left(), c.top(), c.width() - chipSize.width() - 8, kRecibosLine);
    painter->drawText(
        title, Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(painter->font()).elidedText(QStringLiteral("Recibo #") + f.numero, Qt::ElideRight, title.width()));
    // QRect::right() is the last pixel inside, hence the + 1. With 300 pixels from 0, right() is
    // 299 and a chip 80 wide starts at 220, ending exactly at the edge.
    paintPill(
        painter,
        QRect(QPoint(c.right() - chipSize.width() + 1, c.top() + (kRecibosLine - chipSize.height()) / 2), chipSize),
        chip);

    int y = c.top() + kRecibosLine + 4;
    painter->setFont(Theme::font(9.5));
    paintIconText(painter, QPoint(c.left(), y), kRecibosLine, QStringLiteral("calendar_today"),
                  ClienteRecibosTab::textoFecha(f), Theme::mutedText(), c.width());
    y += kRecibosLine + 8;
    painter->setPen(Theme::divider());
    painter->drawLine(c.left(), y, c.right(), y);
    y += 9;

    // The match is exact, as it is in calcularTotales. A paid receipt shows its total alone; every
    // other state, cancelled ones included, shows total, payments and balance.
    if (f.estado == QLatin1String("Pagado")) {
        painter->setFont(Theme::font(10));
        painter->setPen(Theme::mutedText());
        const QRect row(c.left(), y, c.width(), kAmountBlock);
        painter->drawText(row, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Total pagado"));
        painter->setFont(Theme::font(11, QFont::Bold));
        painter->setPen(Palette::green());
        painter->drawText(row, Qt::AlignVCenter | Qt::AlignRight, Utils::formatCurrency(double(f.total)));
    } else {
        // The last column takes what the integer division leaves over: a width of 310 gives 103,
        // 103 and 104, so the columns always reach the right edge.
        const int third = c.width() / 3;
        paintAmount(painter, QRect(c.left(), y, third, kAmountBlock), QStringLiteral("Total"), double(f.total),
                    QColor(Qt::black));
        paintAmount(painter, QRect(c.left() + third, y, third, kAmountBlock), QStringLiteral("Abonos"),
                    double(f.totalAbonos), Theme::accentStrong());
        paintAmount(painter, QRect(c.left() + 2 * third, y, c.width() - 2 * third, kAmountBlock),
                    QStringLiteral("Saldo"), double(f.total - f.totalAbonos), Theme::purpleText());
        painter->setPen(Theme::divider());
        painter->drawLine(c.left() + third, y + 4, c.left() + third, y + kAmountBlock - 4);
        painter->drawLine(c.left() + 2 * third, y + 4, c.left() + 2 * third, y + kAmountBlock - 4);
    }
    y += kAmountBlock;

    const QString causa = causaDe(f);
    if (!causa.isEmpty()) {
        painter->setFont(Theme::font(9.5));
        painter->setPen(Theme::error());
        const QFontMetrics fm(painter->font());
        const QRect box(c.left(), y + 6, c.width(), 2 * fm.lineSpacing());
        // At most two lines: the second is cut with an ellipsis.
        QString text = QStringLiteral("Causa: ") + *f.causa;
        const QRect need = fm.boundingRect(QRect(0, 0, c.width(), 1000), Qt::TextWordWrap, text);
        if (need.height() > box.height()) {
            // Drops one character at a time and measures again with the ellipsis attached, since
            // the ellipsis itself can push the text onto a third line. The empty check ends the
            // loop when nothing fits.
            while (
                !text.isEmpty() &&
                fm.boundingRect(QRect(0, 0, c.width(), 1000), Qt::TextWordWrap, text + QStringLiteral("…")).height() >
                    box.height())
                text.chop(1);
            text += QStringLiteral("…");
        }
        painter->drawText(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    }
    painter->restore();
}

// --- Tab -------------------------------------------------------------------

ClienteRecibosTab::ClienteRecibosTab(Cliente cliente, QWidget* parent)
    : QWidget(parent), m_cliente(std::move(cliente)) {
    // Everything that redraw and the filter setters touch is built here before the first redraw:
    // the boxes, the list with its model, and the stack of pages.
    setObjectName(QStringLiteral("clienteRecibosTab"));
    // One scrolling column: the open filters never squeeze the cards, nor the
    // cards the filters, however short the window.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("recibosScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 8, 16, 0);
    layout->setSpacing(8);
    m_scroll->setWidget(column);
    outer->addWidget(m_scroll);

    auto* header = new PanelHeader;
    m_filtrosHeader = header;
    layout->addWidget(header);
    m_filtrosBody = new QWidget;
    auto* filtros = new QVBoxLayout(m_filtrosBody);
    filtros->setContentsMargins(0, 0, 0, 8);
    filtros->setSpacing(8);
    auto* numeroField = new FormField(FormField::Look::Plain, QStringLiteral("Número"));
    m_numero = numeroField->edit();
    m_numero->setObjectName(QStringLiteral("reciboNumero"));
    m_numero->setPlaceholderText(QStringLiteral("Número"));
    m_numero->addAction(Theme::icon(QStringLiteral("search"), Theme::iconGrey(), 20), QLineEdit::LeadingPosition);
    filtros->addWidget(numeroField);
    m_estado = new QComboBox;
    m_estado->setObjectName(QStringLiteral("reciboEstado"));
    m_estado->addItem(QStringLiteral("Todos"));
    for (const char* e : {"Borrador", "Pendiente", "Pagado", "Anulado"})
        m_estado->addItem(QString::fromUtf8(e), QString::fromUtf8(e));
    filtros->addWidget(new FormField(FormField::Look::Plain, QStringLiteral("Estado"), m_estado));
    auto* fechas = new QHBoxLayout;
    fechas->setSpacing(12);
    m_inicio = new DateBox(QStringLiteral("Fecha inicio"));
    m_fin = new DateBox(QStringLiteral("Fecha fin"));
    fechas->addWidget(m_inicio, 1);
    fechas->addWidget(m_fin, 1);
    filtros->addLayout(fechas);
    auto* limpiar =
        new QPushButton(Theme::icon(QStringLiteral("clear"), Qt::white, 18), QStringLiteral("Limpiar filtros"));
    Theme::setVariant(limpiar, QStringLiteral("strong"));
    limpiar->setCursor(Qt::PointingHandCursor);
    filtros->addWidget(limpiar);
    // Hidden to agree with the header, which starts unchecked; toggled fires on changes only and
    // would not correct a mismatch.
    m_filtrosBody->setVisible(false);
    layout->addWidget(m_filtrosBody);

    const TabBody body = makeTabBody(QStringLiteral("receipt_long"), QStringLiteral("recibosList"));
    m_body = body.stack;
    connect(m_body, &ListStates::retryRequested, this, [this] { runAction(this, QString(), cargarFacturas()); });
    m_empty = body.empty;
    m_list = body.list;
    m_model = new RecibosModel(this);
    // The list is passed as parent because the delegate takes its row width from it.
    m_list->setItemDelegate(new ReciboCardDelegate(m_list));
    m_list->setModel(m_model);
    // The list shows every card at once; the column around it scrolls.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Reports the list's resizes to eventFilter, which works out the height again when the width
    // has changed.
    m_list->installEventFilter(this);
    // Has to follow setModel, which gives the view a new selection model. The list is as tall as
    // its rows and has nothing to scroll, so when the arrow keys move the current row, the outer
    // column must follow it.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        const QRect r = m_list->visualRect(current);
        // A model reset leaves no current row, and its rectangle is then invalid.
        if (!r.isValid()) return;
        const QPoint centre = m_list->viewport()->mapTo(m_scroll->widget(), r.center());
        // Asks for the card's centre with half its height plus 8 as margin, which brings the whole
        // card into view: for a card of 160 the margin is 88 above and below.
        m_scroll->ensureVisible(centre.x(), centre.y(), 0, r.height() / 2 + 8);
    });
    layout->addWidget(m_body);
    layout->addStretch(1);

    // A child of the tab and not of the scrolled column, so it keeps its corner while the cards
    // move; resizeEvent puts it back in place.
    m_fab = addFloatingButton(this, QStringLiteral("Nuevo recibo"));

    connect(header, &QAbstractButton::toggled, m_filtrosBody, &QWidget::setVisible);
    connect(m_numero, &QLineEdit::textChanged, this, &ClienteRecibosTab::setNumeroFiltro);
    // QComboBox emits activated for the person's choice and not for setCurrentIndex, so
    // setEstadoFiltro can set the box without calling itself again.
    connect(m_estado, &QComboBox::activated, this, [this](int i) {
        const QString e = m_estado->itemData(i).toString();
        setEstadoFiltro(e.isEmpty() ? std::nullopt : std::optional<QString>(e));
    });
    connect(m_inicio, &QAbstractButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al elegir la fecha: "), elegirFechaInicio()); });
    connect(m_fin, &QAbstractButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al elegir la fecha: "), elegirFechaFin()); });
    connect(limpiar, &QPushButton::clicked, this, &ClienteRecibosTab::limpiarFiltros);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& i) { abrirFactura(i.row()); });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& i) { abrirFactura(i.row()); });
    connect(static_cast<QAbstractButton*>(m_fab), &QAbstractButton::clicked, this, &ClienteRecibosTab::nuevaFactura);

    redrawFechas();
    redraw();
}

// Goes through the header, whose toggled signal shows or hides the panel, so chevron and panel
// can't disagree.
void ClienteRecibosTab::setFiltrosOpen(bool open) { m_filtrosHeader->setChecked(open); }

void ClienteRecibosTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeFloatingButton(this, m_fab);
}

bool ClienteRecibosTab::eventFilter(QObject* watched, QEvent* event) {
    // A card's height follows the width (its cause wraps).
    if (watched == m_list && event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        // Acts on a change of width alone. fitList sets the list's height, which causes another
        // resize, and reacting to that one as well would keep the two calling each other.
        if (resize->size().width() != resize->oldSize().width())
            QMetaObject::invokeMethod(this, &ClienteRecibosTab::fitList, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// Needs the current page and rows, so it runs after both are settled. Off the list page it lifts
// the fixed height again, since setFixedHeight had set both the minimum and the maximum.
void ClienteRecibosTab::fitList() {
    if (m_body->page() != ListStates::Page::List) {
        m_list->setMinimumHeight(0);
        m_list->setMaximumHeight(QWIDGETSIZE_MAX);
        return;
    }
    QStyleOptionViewItem option;
    int height = 0;
    // Includes the totals row with its tail, as rowCount does. Every row is measured, so the cost
    // grows with the number of receipts shown.
    for (int row = 0; row < m_model->rowCount(); ++row)
        height += m_list->itemDelegate()->sizeHint(option, m_model->index(row, 0)).height();
    m_list->setFixedHeight(height + 2);
}

// The guard is tested after each await, before any member is touched, because the tab may be gone
// by then. A failure leaves m_facturas and the shown rows as they were and records the error in
// m_load for redraw.
QCoro::Task<> ClienteRecibosTab::cargarFacturas() {
    ScreenGuard guard(this);
    // A client without an id is asked for as 0.
    const qint64 clienteId = m_cliente.id.value_or(0);
    FacturaService service;
    try {
        const QString token = co_await Session::requireToken();
        if (!guard) co_return;
        std::vector<Factura> facturas = co_await service.getFacturasByCliente(clienteId, token);
        if (!guard) co_return;
        m_facturas = std::move(facturas);
        m_load.error.reset();
        m_load.loading = false;
        aplicarFiltros();  // the filters she may have set while it loaded
    } catch (const std::exception& e) {
        if (!guard) co_return;
        m_load.fail("[Recibos] error al cargar recibos del cliente:", e);
        redraw();
    }
}

// Takes the receipts it is given and keeps no state; aplicarFiltros passes the filtered ones, so
// the summary speaks for the visible cards. A paid receipt of 100, a pending one of 200 with 50
// paid and a cancelled one of 80 give sales 300, payments 150 and balance 150.
TotalesRecibos ClienteRecibosTab::calcularTotales(const std::vector<Factura>& facturas) {
    TotalesRecibos t;
    for (const Factura& f : facturas) {
        if (esAnulado(f)) continue;  // listed, but it is not a sale
        t.ventas += double(f.total);
        // A paid receipt counts as paid in full, whatever its totalAbonos says, so it adds nothing
        // to the balance.
        t.abonos += f.estado == QLatin1String("Pagado") ? double(f.total) : double(f.totalAbonos);
    }
    t.saldo = t.ventas - t.abonos;
    return t;
}

QString ClienteRecibosTab::textoFecha(const Factura& factura) {
    return models::calendarDate(factura.fecha).toString(QStringLiteral("dd/MM/yyyy"));
}

// A receipt must pass every filter that is set; an unset one lets everything through. The number
// matches anywhere inside, so "12" finds "312" as well as "120".
bool ClienteRecibosTab::pasaFiltros(const Factura& f, const FiltrosRecibos& filtros) {
    if (!filtros.numero.isEmpty() && !f.numero.contains(filtros.numero)) return false;
    // By the stored day, the one the card shows, so the chosen days themselves are kept.
    const QDate dia = models::calendarDate(f.fecha);
    // Both ends are inclusive: with the same day as start and end, the receipts of that day
    // remain.
    if (filtros.inicio && dia < *filtros.inicio) return false;
    if (filtros.fin && dia > *filtros.fin) return false;
    // Compared without regard to letter case, so "PAGADO" passes the filter "Pagado".
    if (filtros.estado && f.estado.toLower() != filtros.estado->toLower()) return false;
    return true;
}

// Starts from the full set each time, so loosening a filter brings receipts back without a
// download.
void ClienteRecibosTab::aplicarFiltros() {
    std::vector<Factura> mostradas;
    for (const Factura& f : m_facturas)
        if (pasaFiltros(f, m_filtros)) mostradas.push_back(f);
    // Must come before the move on the next line, which empties `mostradas`.
    m_totales = calcularTotales(mostradas);
    m_model->setRecibos(std::move(mostradas), m_totales);
    redraw();
}

void ClienteRecibosTab::limpiarFiltros() {
    m_filtros = FiltrosRecibos{};
    {
        // Without the blocker, clearing the text would fire textChanged and run the filters once
        // here and again at the end. The state box needs none, as setCurrentIndex does not emit
        // activated.
        const QSignalBlocker block(m_numero);
        m_numero->clear();
    }
    m_estado->setCurrentIndex(0);
    redrawFechas();
    aplicarFiltros();
}

// Serves both typing and calls from code. While she types, the field already holds `texto` and is
// left alone, since setText would move the cursor to the end; a call from code writes it with
// signals blocked, so the filters run once.
void ClienteRecibosTab::setNumeroFiltro(const QString& texto) {
    m_filtros.numero = texto;
    if (m_numero->text() != texto) {
        const QSignalBlocker block(m_numero);
        m_numero->setText(texto);
    }
    aplicarFiltros();
}

void ClienteRecibosTab::setEstadoFiltro(std::optional<QString> estado) {
    m_filtros.estado = std::move(estado);
    const int index = m_filtros.estado ? m_estado->findData(*m_filtros.estado) : 0;
    m_estado->setCurrentIndex(qMax(0, index));
    aplicarFiltros();
}

// None lifts the lower bound and puts the box back to its label.
void ClienteRecibosTab::setFechaInicio(std::optional<QDate> dia) {
    m_filtros.inicio = dia;
    redrawFechas();
    aplicarFiltros();
}

void ClienteRecibosTab::setFechaFin(std::optional<QDate> dia) {
    m_filtros.fin = dia;
    redrawFechas();
    aplicarFiltros();
}

QCoro::Task<> ClienteRecibosTab::elegirFechaInicio() {
    ScreenGuard guard(this);
    // Opens on the day already chosen, or on today in local time when there is none.
    const QDate inicial = m_filtros.inicio.value_or(AppContext::instance().clock().now().toLocalTime().date());
    const std::optional<QDate> dia = co_await showCustomDatePicker(this, inicial, QDate(2021, 1, 1), QDate(2100, 1, 1));
    // The guard comes first, as the tab may have closed while the picker was open. A picker left
    // without a choice gives none, and the filter keeps its earlier day.
    if (!guard || !dia) co_return;
    setFechaInicio(*dia);
}

// Works as elegirFechaInicio does, for the upper bound.
QCoro::Task<> ClienteRecibosTab::elegirFechaFin() {
    ScreenGuard guard(this);
    const QDate inicial = m_filtros.fin.value_or(AppContext::instance().clock().now().toLocalTime().date());
    const std::optional<QDate> dia = co_await showCustomDatePicker(this, inicial, QDate(2021, 1, 1), QDate(2100, 1, 1));
    if (!guard || !dia) co_return;
    setFechaFin(*dia);
}

// `row` counts in the shown, filtered receipts and not in m_facturas. A click on the totals row
// arrives as shown.size() and is dropped by the range check.
void ClienteRecibosTab::abrirFactura(int row) {
    const auto& shown = m_model->recibos();
    if (row < 0 || row >= int(shown.size()) || !ScreenGuard::isShown(this)) return;
    // An unreadable receipt stays in the list but can't be opened; the message says why and no
    // screen is pushed.
    if (shown[size_t(row)].ilegible) {
        SnackBar::error(this, kReciboIlegible, 4000);
        return;
    }
    Navigator* navigator = Navigator::of(this);
    if (!navigator) return;
    navigator->push(ScreenLinks::viewFactura().create(shown[size_t(row)], QStringLiteral("cliente"), 0));
}

// Passes this tab's client to the new receipt's screen. Does nothing when the tab is not shown or
// has no navigator.
void ClienteRecibosTab::nuevaFactura() {
    if (!ScreenGuard::isShown(this)) return;
    if (Navigator* navigator = Navigator::of(this))
        navigator->push(ScreenLinks::newFactura().create(std::optional<Cliente>(m_cliente)));
}

// Tells an empty account from filters that match nothing by looking at the full set: with
// m_facturas filled and no rows shown, the filters are the cause.
QString ClienteRecibosTab::emptyText() const {
    return m_facturas.empty() ? QStringLiteral("No hay recibos registrados")
                              : QStringLiteral("No hay recibos que coincidan con los filtros");
}

// The casts hold because the constructor puts a DateBox in both members; anything else stored
// there would break them.
void ClienteRecibosTab::redrawFechas() {
    static_cast<DateBox*>(m_inicio)->setDay(m_filtros.inicio);
    static_cast<DateBox*>(m_fin)->setDay(m_filtros.fin);
}

// Order matters: the empty text is set before its page can appear, and fitList reads the page that
// showTabPage has just chosen. stateChanged goes out last, so listeners find the tab already up to
// date.
void ClienteRecibosTab::redraw() {
    if (m_model->recibos().empty()) m_empty->setText(emptyText());
    showTabPage(m_body, m_load, m_model->recibos().empty());
    fitList();
    Q_EMIT stateChanged();
}
