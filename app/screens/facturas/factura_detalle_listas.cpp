/*
 * Holds the rows of a receipt's two lists and paints each row as a card, without a widget per row.
 * A setter swaps in a whole list under a model reset; the view then asks the delegate for a row's
 * height and has it painted inside that height. Measuring and painting walk the same optional
 * parts separately, so a part added to one must be added to the other. The drop gap and dragged
 * row live in the lines model, and the delegate reads them while painting.
 */
#include "screens/facturas/factura_detalle_listas.h"

#include <QListView>
#include <QPainter>
#include <QPainterPath>

#include "screens/common/screen_links.h"
#include "screens/facturas/factura_ui.h"
#include "widgets/theme.h"

namespace {

// Used whole at the left and right but halved above and below, so two neighbouring cards stand 6 +
// 6 = 12 apart.
constexpr int kDetalleMargin = 12;   // around each card, inside the row
constexpr int kDetallePadding = 16;  // inside the card
constexpr int kDetalleLine = 22;
constexpr int kDetalleIcon = 36;  // the delete icon's square

// Notes wrap, so a row's height depends on its width. The viewport's width already leaves out the
// list's side margins; option.rect is the fallback when the delegate's parent is not a QListView.
int detalleRowWidth(const QObject* delegateParent, const QStyleOptionViewItem& option) {
    if (const auto* view = qobject_cast<const QListView*>(delegateParent)) return view->viewport()->width();
    return option.rect.width();
}

// Replaces the option's focus flag with one worked out here: it is set only when the list has the
// keyboard and this row is current. With a parent that is not a QListView the flag is always
// cleared. The other state bits, hover among them, pass through.
QStyle::State detalleState(const QObject* delegateParent, const QStyleOptionViewItem& option,
                           const QModelIndex& index) {
    QStyle::State state = option.state;
    const auto* view = qobject_cast<const QListView*>(delegateParent);
    if (view && view->hasFocus() && view->currentIndex() == index)
        state |= QStyle::State_HasFocus;
    else
        state &= ~QStyle::State_HasFocus;
    return state;
}

void pintarBadge(QPainter* p, QPoint topLeft, const QString& text, const QColor& color, const QString& icon) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setFont(Theme::font(8.5, QFont::DemiBold));
    // The 36 is what surrounds the text: 8 before the icon, 16 of icon, 4 of gap and 8 at the end.
    // The text rect below starts at 28 for the same reason.
    const int w = QFontMetrics(p->font()).horizontalAdvance(text) + 36;
    // 22 high with a radius of 11 gives fully round ends. Rows reserve 28 for a badge and draw it
    // 3 down, which leaves 3 below.
    const QRectF box(topLeft, QSizeF(w, 22));
    QColor fill = color;
    fill.setAlphaF(0.14);
    QPainterPath path;
    path.addRoundedRect(box, 11, 11);
    p->fillPath(path, fill);
    p->drawPixmap(QPointF(box.left() + 8, box.top() + 3), Theme::iconPixmap(icon, color, 16));
    p->setPen(color);
    p->drawText(box.adjusted(28, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    p->restore();
}

// Draws the label at its full width and elides the value into what is left of r. The painter's
// font and pen stay changed afterwards, so whatever is drawn next has to set its own.
void pintarEtiquetaValor(QPainter* p, const QRect& r, const QString& label, const QString& value,
                         const QColor& valueColor = Theme::text()) {
    p->setFont(Theme::font(9.5));
    p->setPen(Theme::mutedText());
    const int lw = QFontMetrics(p->font()).horizontalAdvance(label);
    p->drawText(QRect(r.left(), r.top(), lw, r.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    p->setFont(Theme::font(9.5, QFont::DemiBold));
    p->setPen(valueColor);
    const QRect vr(r.left() + lw, r.top(), r.width() - lw, r.height());
    p->drawText(vr, Qt::AlignVCenter | Qt::AlignLeft,
                QFontMetrics(p->font()).elidedText(value, Qt::ElideRight, vr.width()));
}

// Notes of nothing but spaces become empty here, so both the height and the painting treat them as
// no notes.
QString notasDe(const std::optional<QString>& notas) { return notas ? notas->trimmed() : QString(); }

// Gives 0 without notes, otherwise the wrapped height capped at three lines, plus 6. With a line
// spacing of 15, five lines measure 75, are capped to 45 and give 51.
int notasHeight(const QString& notas, int width) {
    if (notas.isEmpty()) return 0;
    const QFontMetrics fm(Theme::font(9));
    // The "Notas: " prefix is measured too because it takes room on the first line. The 2000 is
    // only a height generous enough for wrapping, and the width never falls below 40.
    const QRect r =
        fm.boundingRect(QRect(0, 0, qMax(40, width), 2000), Qt::TextWordWrap, QStringLiteral("Notas: ") + notas);
    return qMin(r.height(), 3 * fm.lineSpacing()) + 6;
}

void pintarBorrar(QPainter* p, const QRect& r) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QColor fill = Theme::error();
    fill.setAlphaF(0.08);
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    p->drawEllipse(QRectF(r).adjusted(2, 2, -2, -2));
    // Centres the 22 pixel icon: in a square of 36 that leaves (36 - 22) / 2 = 7 on each side.
    p->drawPixmap(r.left() + (r.width() - 22) / 2, r.top() + (r.height() - 22) / 2,
                  Theme::iconPixmap(QStringLiteral("delete_outline"), Theme::error(), 22));
    p->restore();
}

}  // namespace

// --- Lines -------------------------------------------------------------------

void FacturaItemsModel::setItems(std::vector<ItemFactura> items, bool editable) {
    beginResetModel();
    m_items = std::move(items);
    m_editable = editable;
    // Gap and dragged row are positions in the old list, so they are dropped with it; otherwise a
    // mark could show on an unrelated line.
    m_dropGap = -1;
    m_dragRow = -1;
    endResetModel();
}

void FacturaItemsModel::setDropGap(int gap) {
    // Repeated calls with the same gap, as during a drag inside one row, cost no repaint.
    if (gap == m_dropGap) return;
    m_dropGap = gap;
    // Announces every row, since the old mark has to vanish from one card and the new one appear
    // on another. An empty list has no valid first or last index to announce.
    if (!m_items.empty()) Q_EMIT dataChanged(index(0), index(int(m_items.size()) - 1));
}

void FacturaItemsModel::setDragRow(int row) {
    // The row keeps its hover look until another value arrives; -1 matches no row and so clears
    // it.
    m_dragRow = row;
    if (!m_items.empty()) Q_EMIT dataChanged(index(0), index(int(m_items.size()) - 1));
}

// A flat list: only the invisible root has rows.
int FacturaItemsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_items.size()); }

QVariant FacturaItemsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(m_items.size())) return {};
    const ItemFactura& item = m_items[size_t(index.row())];
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        const QString nombre = item.producto.value_or(QString());
        return nombre.isEmpty() ? QStringLiteral("Producto no especificado") : nombre;
    }
    // Hands out a copy of the whole line, which sizeHint unpacks; paint reads the model's vector
    // directly instead.
    if (role == Qt::UserRole) return QVariant::fromValue(item);
    return {};
}

// A plain line takes 2 * 16 + 3 * 22 + 4 = 102 inside, plus 2 * 6 + 4 = 16 around it: 118. A
// discount adds 22 and a gift badge 28, so a line with both takes 168 before notes. These steps
// mirror the y advances in paint.
int FacturaItemDelegate::heightFor(const ItemFactura& item, int width) {
    int h = 2 * kDetallePadding + 3 * kDetalleLine + 4;
    if (item.descuento.value_or(0) > 0) h += kDetalleLine;
    if (item.isObsequio.value_or(false)) h += 28;
    h += notasHeight(notasDe(item.notas), width - 2 * kDetalleMargin - 2 * kDetallePadding);
    return h + 2 * (kDetalleMargin / 2) + 4;
}

QSize FacturaItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int width = detalleRowWidth(parent(), option);
    const ItemFactura item = index.data(Qt::UserRole).value<ItemFactura>();
    return QSize(width, heightFor(item, width));
}

// Computed from the row alone, whether or not the lines are editable, so a click handler has to
// check editable() as well. For a row starting at 0 and 400 wide, right() is 399 and the square
// starts at 399 - 60 = 339.
QRect FacturaItemDelegate::deleteRect(const QRect& row) {
    return QRect(row.right() - kDetalleMargin - kDetallePadding - kDetalleIcon + 4, row.top() + kDetalleMargin / 2 + 10,
                 kDetalleIcon, kDetalleIcon);
}

QRect FacturaItemDelegate::handleRect(const QRect& row) {
    return QRect(row.left() + kDetalleMargin + 6, row.top() + kDetalleMargin / 2 + 12, 28, 28);
}

void FacturaItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Needs the concrete model for the vector and the drag state. With a proxy model in between
    // the cast fails and nothing is painted.
    const auto* model = qobject_cast<const FacturaItemsModel*>(index.model());
    if (!model) return;
    const ItemFactura& item = model->items()[size_t(index.row())];
    const bool editable = model->editable();
    const QRect row = option.rect;
    QStyle::State state = detalleState(parent(), option, index);
    // The dragged line borrows the hover look, wherever the pointer is.
    if (model->dragRow() == index.row()) state |= QStyle::State_MouseOver;
    const QRect c = FacturaUi::pintarTarjeta(
        painter, row.adjusted(kDetalleMargin, kDetalleMargin / 2, -kDetalleMargin, -kDetalleMargin / 2), state,
        kDetallePadding);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    int left = c.left();
    if (editable) {
        painter->drawPixmap(handleRect(row).topLeft() + QPoint(2, 2),
                            Theme::iconPixmap(QStringLiteral("drag_indicator"), Theme::iconGrey(), 24));
        left = handleRect(row).right() + 8;
    }
    // The title ends 8 before the delete icon, or at the card's inner edge when there is none.
    const int right = editable ? deleteRect(row).left() - 8 : c.right();
    const QString nombre = index.data(Qt::DisplayRole).toString();
    painter->setFont(Theme::font(11, QFont::Bold));
    // The display text is never empty, as it falls back to a placeholder; the raw name decides
    // whether to mute the colour.
    painter->setPen(item.producto.value_or(QString()).isEmpty() ? Theme::mutedText() : Theme::brandDark());
    painter->drawText(QRect(left, c.top(), right - left, kDetalleLine + 4), Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetrics(painter->font()).elidedText(nombre, Qt::ElideRight, right - left));
    if (editable) pintarBorrar(painter, deleteRect(row));

    // The title row takes 22 + 8 = 30; from here y moves down by what each part drawn has used.
    int y = c.top() + kDetalleLine + 8;
    pintarEtiquetaValor(painter, QRect(c.left(), y, c.width(), kDetalleLine), QStringLiteral("Precio: "),
                        FacturaUi::dinero(item.precio.value_or(0)));
    y += kDetalleLine;
    const int half = c.width() / 2;
    pintarEtiquetaValor(painter, QRect(c.left(), y, half, kDetalleLine), QStringLiteral("Cantidad: "),
                        QString::number(item.cantidad.value_or(0)));
    // The second column takes the remainder, so an odd width loses no pixel: 301 splits into 150
    // and 151.
    pintarEtiquetaValor(painter, QRect(c.left() + half, y, c.width() - half, kDetalleLine),
                        QStringLiteral("Subtotal: "), FacturaUi::dinero(item.subtotal.value_or(0)),
                        Theme::purpleText());
    y += kDetalleLine;
    // A value above 0 also proves the optional is set, which is what makes the dereference below
    // valid. A missing or zero discount takes no space.
    if (item.descuento.value_or(0) > 0) {
        pintarEtiquetaValor(painter, QRect(c.left(), y, c.width(), kDetalleLine), QStringLiteral("Descuento: "),
                            QString::number(*item.descuento) + QStringLiteral("%"), Theme::strongPink());
        y += kDetalleLine;
    }
    if (item.isObsequio.value_or(false)) {
        pintarBadge(painter, QPoint(c.left(), y + 3), QStringLiteral("Obsequio"), Theme::paidGreen(),
                    QStringLiteral("card_giftcard"));
        y += 28;
    }
    const QString notas = notasDe(item.notas);
    if (!notas.isEmpty()) {
        painter->setFont(Theme::font(9));
        painter->setPen(Theme::mutedText());
        // The rect is three lines high, matching the cap in notasHeight; longer notes are cut
        // there.
        painter->drawText(QRect(c.left(), y + 4, c.width(), 3 * QFontMetrics(painter->font()).lineSpacing()),
                          Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Notas: ") + notas);
    }
    // Where a dragged line would go: a line above this card (or below the last).
    const int gap = model->dropGap();
    // Each gap is drawn by one card only. With three lines, gap 1 is the top edge of row 1, while
    // gap 3 has no row of its own and goes to the bottom of row 2.
    if (gap >= 0 && (gap == index.row() || (gap == index.row() + 1 && gap == model->rowCount()))) {
        // One pixel inside the row, so the 3 pixel stroke is not cut by the row's edge.
        const int gy = gap == index.row() ? row.top() + 1 : row.bottom() - 1;
        painter->setPen(QPen(Theme::strongPink(), 3, Qt::SolidLine, Qt::RoundCap));
        painter->drawLine(row.left() + kDetalleMargin + 6, gy, row.right() - kDetalleMargin - 6, gy);
    }
    painter->restore();
}

// --- Instalments ----------------------------------------------------------------

void FacturaAbonosModel::setAbonos(std::vector<Abono> abonos, bool borrables) {
    beginResetModel();
    m_abonos = std::move(abonos);
    m_borrables = borrables;
    endResetModel();
}

int FacturaAbonosModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_abonos.size());
}

QVariant FacturaAbonosModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(m_abonos.size())) return {};
    const Abono& a = m_abonos[size_t(index.row())];
    // The state is painted as an image, so it is spelled out here after the amount for screen
    // readers.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return QStringLiteral("Valor: ") + FacturaUi::dinero(a.valor) + QStringLiteral(", ") + a.estado;
    if (role == Qt::UserRole) return QVariant::fromValue(a);
    return {};
}

namespace {
bool abonoPagado(const Abono& a) { return a.estado.compare(QLatin1String("pagado"), Qt::CaseInsensitive) == 0; }
// A paid instalment shows no reminder, even with its flag still on. Both the height and the
// painting ask here, so they agree on the badge.
bool abonoConRecordatorio(const Abono& a) { return a.recordatorio && !abonoPagado(a); }
}  // namespace

QSize FacturaAbonoDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int width = detalleRowWidth(parent(), option);
    const Abono a = index.data(Qt::UserRole).value<Abono>();
    // Amount and date give 2 * 16 + 2 * 22 + 8 = 84; with the 16 added at the end a plain
    // instalment is 100 high, or 128 with a reminder.
    int h = 2 * kDetallePadding + 2 * kDetalleLine + 8;
    if (abonoConRecordatorio(a)) h += 28;
    h += notasHeight(notasDe(a.notas), width - 2 * kDetalleMargin - 2 * kDetallePadding);
    return QSize(width, h + kDetalleMargin + 4);
}

// The same geometry as for the lines, and likewise returned even when borrables() is false.
QRect FacturaAbonoDelegate::deleteRect(const QRect& row) {
    return QRect(row.right() - kDetalleMargin - kDetallePadding - kDetalleIcon + 4, row.top() + kDetalleMargin / 2 + 10,
                 kDetalleIcon, kDetalleIcon);
}

void FacturaAbonoDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const auto* model = qobject_cast<const FacturaAbonosModel*>(index.model());
    if (!model) return;
    const Abono& a = model->abonos()[size_t(index.row())];
    const QRect row = option.rect;
    const QRect c = FacturaUi::pintarTarjeta(
        painter, row.adjusted(kDetalleMargin, kDetalleMargin / 2, -kDetalleMargin, -kDetalleMargin / 2),
        detalleState(parent(), option, index), kDetallePadding);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const int right = model->borrables() ? deleteRect(row).left() - 8 : c.right();
    if (model->borrables()) pintarBorrar(painter, deleteRect(row));

    painter->setFont(Theme::font(11, QFont::Bold));
    painter->setPen(Theme::brandDark());
    const QString valor = QStringLiteral("Valor: ") + FacturaUi::dinero(a.valor);
    const int vw = QFontMetrics(painter->font()).horizontalAdvance(valor);
    painter->drawText(QRect(c.left(), c.top(), vw + 2, kDetalleLine + 4), Qt::AlignVCenter | Qt::AlignLeft, valor);
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QImage chip = FacturaUi::chipEstado(a.estado, 8.5, dpr);
    // The image is in device pixels while the layout is in logical ones: 120 x 40 at a ratio of 2
    // counts as 60 x 20.
    const QSize chipSize = (QSizeF(chip.size()) / chip.devicePixelRatio()).toSize();
    // On a narrow row the chip is left out rather than painted over the delete icon; the amount
    // keeps its full width.
    if (c.left() + vw + 12 + chipSize.width() <= right)
        painter->drawImage(QPoint(c.left() + vw + 12, c.top() - 1), chip);

    int y = c.top() + kDetalleLine + 8;
    // The icon is 16 high in a line of 22, hence the 3 above it; the text starts at 22 to leave a
    // gap of 6.
    painter->drawPixmap(c.left(), y + 3, Theme::iconPixmap(QStringLiteral("calendar_today"), Theme::purple(), 16));
    pintarEtiquetaValor(painter, QRect(c.left() + 22, y, c.width() - 22, kDetalleLine), QStringLiteral("Fecha: "),
                        FacturaUi::textoFecha(a.fecha));
    y += kDetalleLine;
    if (abonoConRecordatorio(a)) {
        pintarBadge(painter, QPoint(c.left(), y + 3), QStringLiteral("Recordatorio activado"), Theme::purpleText(),
                    QStringLiteral("notifications_active"));
        y += 28;
    }
    const QString notas = notasDe(a.notas);
    if (!notas.isEmpty()) {
        painter->setFont(Theme::font(9));
        painter->setPen(Theme::mutedText());
        painter->drawText(QRect(c.left(), y + 4, c.width(), 3 * QFontMetrics(painter->font()).lineSpacing()),
                          Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Notas: ") + notas);
    }
    painter->restore();
}
