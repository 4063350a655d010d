/*
 * Paints the cards of orders and of lots for item views and answers the row heights they need. In
 * each delegate, paint and sizeHint draw on the same metrics, so a change to what is painted must
 * be matched in the content sums, or cards are cut or leave a gap. paint walks down the card with
 * a running y that adds up the same terms as those sums. An order card's height depends only on
 * fonts, while a lot card's also depends on its wrapped name and optional sold row.
 */
#include "screens/orders/orden_cards.h"

#include <QPainter>
#include <cmath>

#include "providers/pais_provider.h"
#include "screens/orders/ordenes_screen.h"
#include "utils/utils.h"
#include "widgets/row_card.h"
#include "widgets/theme.h"

namespace {
constexpr int kOrdenCardSide = 16;     // margin left and right of a card
constexpr int kOrdenCardGap = 12;      // between two cards
constexpr int kOrdenCardPadding = 17;  // inside a card
constexpr int kOrdenCardTopRoom = 16;  // above the first card
constexpr int kOrdenCardFabRoom = 76;  // below the last card, so the "+" never covers it
constexpr int kLoteCardGap = 10;
constexpr int kLoteCardTopRoom = 12;

// Reads the country on each call, so a repaint after it changes uses the new one.
QString ordenDinero(double amount) { return Utils::formatCurrency(amount, 0, PaisProvider::instance().pais()); }

int ordenLineHeight(const QFont& font) { return QFontMetrics(font).height(); }

QFont ordenHintFont() {
    QFont f = Theme::font(10);
    f.setItalic(true);
    return f;
}

// A figure of the order card: its label over its value, centred in `r`.
void ordenFigura(QPainter* p, const QRect& r, const QString& label, const QString& value, const QFont& valueFont,
                 const QColor& color) {
    const QFont hint = ordenHintFont();
    p->setFont(hint);
    p->setPen(Theme::mutedText());
    const int lh = ordenLineHeight(hint);
    // Cut with an ellipsis at the column's width, so a long label can't run into the next figure.
    p->drawText(QRect(r.left(), r.top(), r.width(), lh), Qt::AlignCenter,
                QFontMetrics(hint).elidedText(label, Qt::ElideRight, r.width()));
    p->setFont(valueFont);
    p->setPen(color);
    // The 2 pixels between label and value are also counted in OrdenCardMetrics::figures(); the
    // two must change together.
    p->drawText(QRect(r.left(), r.top() + lh + 2, r.width(), ordenLineHeight(valueFont)), Qt::AlignCenter,
                QFontMetrics(valueFont).elidedText(value, Qt::ElideRight, r.width()));
}

// Painted heights (the delegate's sizeHint and paint agree on them).
struct OrdenCardMetrics {
    QFont title = Theme::font(13, QFont::Bold);
    QFont body = Theme::font(10);
    QFont figure = Theme::font(14);
    QFont figureBold = Theme::font(14, QFont::Bold);
    // The minimum heights leave room for the icons painted in these rows: 22 pixels in the title
    // row, 16 in the date row.
    int titleRow() const { return std::max(ordenLineHeight(title), 26); }
    int dateRow() const { return std::max(ordenLineHeight(body), 18); }
    int figures() const { return ordenLineHeight(ordenHintFont()) + 2 + ordenLineHeight(figureBold); }
    // Follows paint from top to bottom; the 1 + 10 is the divider and the space below it, which
    // paint adds as 11. With the rows at their minimums, 26 + 10 + 18 + 10 + 1 + 10 = 75 pixels
    // lie above the figures.
    int content() const { return titleRow() + 10 + dateRow() + 10 + 1 + 10 + figures(); }
};

// The lot card's text column: the name wraps to as many lines as it needs.
struct LoteCardMetrics {
    QFont name = Theme::font(12, QFont::DemiBold);
    QFont body = Theme::font(10);
    QFont amount = Theme::font(14);
    QFont amountBold = Theme::font(14, QFont::Bold);
    // Measures in a box 10000 high, so that only the width limits the wrapping, and treats widths
    // under 40 as 40. The font, word wrap and Theme::displayable must match those in paint, or the
    // lines would break elsewhere than measured.
    int nameHeight(const QString& text, int width) const {
        const QRect r = QFontMetrics(name).boundingRect(QRect(0, 0, std::max(width, 40), 10000),
                                                        Qt::TextWordWrap | Qt::AlignLeft, Theme::displayable(text));
        return std::max(r.height(), 26);
    }
    int amountRow() const { return std::max(ordenLineHeight(amountBold), ordenLineHeight(ordenHintFont())) + 4; }
    int soldRow() const { return std::max(ordenLineHeight(body), 18); }
};

// The width left for the name after both paddings, the quantity pill, the 18-pixel edit icon and
// 16 for gaps. A card 360 wide with a pill of 40 leaves 360 - 34 - 40 - 18 - 16 = 252. A longer
// quantity widens the pill and can make the name wrap sooner.
int loteNameWidth(int cardWidth, const Costo& lote) {
    const QFont pillFont = Theme::font(10);
    const int pill =
        QFontMetrics(pillFont).horizontalAdvance(QStringLiteral("x") + QString::number(lote.cantidad)) + 20;
    return cardWidth - 2 * kOrdenCardPadding - pill - 18 - 16;
}

// The inner height of a lot card. paint and sizeHint must pass the same card width, because it
// decides how many lines the name takes.
int loteContent(const Costo& lote, int cardWidth) {
    const LoteCardMetrics m;
    int h = m.nameHeight(lote.nombreProducto, loteNameWidth(cardWidth, lote));
    // A missing or zero sold count adds no row; paint repeats this condition and the two must stay
    // alike.
    if (lote.vendidos.value_or(0) > 0) h += 10 + m.soldRow();
    return h + 10 + 1 + 10 + 2 * m.amountRow() + 4;
}
}  // namespace

// The model is kept as a plain pointer and read for each row, so it must outlive the delegate.
OrdenCardDelegate::OrdenCardDelegate(const PagedListModel<Orden>* model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model) {}

void OrdenCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The model can hold rows that are not items; at() is reached only after this test.
    if (!m_model->isItemRow(index.row())) return;
    const Orden& orden = m_model->at(index.row());
    const OrdenCardMetrics m;
    // The first row has 16 pixels above its card. The others have 6, which the 6 below the
    // previous card completes to the gap of 12. sizeHint must choose the same value.
    const int top = index.row() == 0 ? kOrdenCardTopRoom : kOrdenCardGap / 2;
    const QRect card(option.rect.left() + kOrdenCardSide, option.rect.top() + top,
                     option.rect.width() - 2 * kOrdenCardSide, m.content() + 2 * kOrdenCardPadding);
    const QRect inner = RowCard::paint(p, option, card, kOrdenCardPadding);
    // The matching restore keeps the font, pen and render hints set here from carrying over into
    // what the view paints next.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);

    int y = inner.top();
    const int rowH = m.titleRow();
    int right = inner.right();
    p->drawPixmap(right - 22, y + (rowH - 22) / 2,
                  Theme::iconPixmap(QStringLiteral("chevron_right"), Theme::iconGrey(), 22));
    // right is the free edge of the row and moves left as things are placed: the chevron takes 22
    // and a gap of 6, then the pill. The title gets what remains, less 8, so the right side must
    // be laid out first.
    right -= 22 + 6;
    const QRect pill = RowCard::paintPill(p, OrdenesScreen::margenTexto(orden), m.body, right, y + rowH / 2);
    p->setFont(m.title);
    p->setPen(Theme::text());
    const QRect title(inner.left(), y, pill.left() - 8 - inner.left(), rowH);
    p->drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(m.title).elidedText(Theme::displayable(OrdenesScreen::tituloTarjeta(orden)),
                                                 Qt::ElideRight, title.width()));
    y += rowH + 10;

    const int dateH = m.dateRow();
    p->drawPixmap(inner.left(), y + (dateH - 16) / 2,
                  Theme::iconPixmap(QStringLiteral("calendar_today"), Theme::grey(), 16));
    p->setFont(m.body);
    p->drawText(QRect(inner.left() + 22, y, inner.width() - 22, dateH), Qt::AlignLeft | Qt::AlignVCenter,
                orden.fecha.toString(QStringLiteral("dd/MM/yyyy")));
    y += dateH + 10;

    p->setPen(Theme::divider());
    p->drawLine(inner.left(), y, inner.right(), y);
    y += 11;

    struct Figura {
        QString label;
        std::optional<double> value;
        bool accent;
    };
    const Figura figuras[] = {
        {QStringLiteral("Valor Productos"), orden.cargoPedido, false},
        {QStringLiteral("Total Invertido"), orden.valorTotalPagado, false},
        {QStringLiteral("Potencial Ganancia"), orden.importeTotal, true},
    };
    // Integer division: an inner width of 320 gives columns of 106, and the 2 spare pixels stay at
    // the right. Each figure is inset by 4 on both sides.
    const int w = inner.width() / 3;
    for (int i = 0; i < 3; ++i) {
        const Figura& f = figuras[i];
        // A refused amount shows as "--" in the smaller font without the accent. The value is
        // dereferenced only when this is true, so mostrarMonto has to refuse an empty one.
        const bool monto = OrdenesScreen::mostrarMonto(f.value);
        ordenFigura(p, QRect(inner.left() + i * w + 4, y, w - 8, m.figures()), f.label,
                    monto ? ordenDinero(*f.value) : QStringLiteral("--"), monto ? m.figure : m.body,
                    monto && f.accent ? Theme::accentStrong() : Theme::text());
    }
    p->restore();
}

// The height doesn't depend on the order, so the model is asked only for its row count, and rows
// that are not items get a card's height too.
QSize OrdenCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const OrdenCardMetrics m;
    const int top = index.row() == 0 ? kOrdenCardTopRoom : kOrdenCardGap / 2;
    const bool last = index.row() == m_model->rowCount() - 1;
    // The last row gets 76 + 12 = 88 pixels below its card instead of 6.
    const int bottom = last ? kOrdenCardFabRoom + kOrdenCardGap : kOrdenCardGap / 2;
    return QSize(option.rect.width(), top + m.content() + 2 * kOrdenCardPadding + bottom);
}

LoteCardDelegate::LoteCardDelegate(const PagedListModel<Costo>* model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model) {}

void LoteCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (!m_model->isItemRow(index.row())) return;
    const Costo& lote = m_model->at(index.row());
    const LoteCardMetrics m;
    const int top = index.row() == 0 ? kLoteCardTopRoom : kLoteCardGap / 2;
    const int width = option.rect.width();
    // The lot card spans the full row with no side margin, so this width equals the one sizeHint
    // passes to loteContent.
    const QRect card(option.rect.left(), option.rect.top() + top, width,
                     loteContent(lote, width) + 2 * kOrdenCardPadding);
    const QRect inner = RowCard::paint(p, option, card, kOrdenCardPadding);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);

    int y = inner.top();
    const int nameW = loteNameWidth(width, lote);
    const int nameH = m.nameHeight(lote.nombreProducto, nameW);
    // 13 is half the name's minimum height of 26, so the pill and the edit icon stay near the top
    // when the name wraps to more lines.
    const QRect pill =
        RowCard::paintPill(p, QStringLiteral("x") + QString::number(lote.cantidad), m.body, inner.right(), y + 13);
    p->drawPixmap(pill.left() - 6 - 18, y + 13 - 9, Theme::iconPixmap(QStringLiteral("edit"), Theme::iconGrey(), 18));
    p->setFont(m.name);
    p->setPen(Theme::text());
    p->drawText(QRect(inner.left(), y, nameW, nameH), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                Theme::displayable(lote.nombreProducto));
    y += nameH;

    if (lote.vendidos.value_or(0) > 0) {
        y += 10;
        const int soldH = m.soldRow();
        p->drawPixmap(inner.left(), y + (soldH - 16) / 2,
                      Theme::iconPixmap(QStringLiteral("local_fire_department"), Theme::primary(), 16));
        p->setFont(m.body);
        p->setPen(Theme::text());
        p->drawText(QRect(inner.left() + 22, y, inner.width() - 22, soldH), Qt::AlignLeft | Qt::AlignVCenter,
                    QStringLiteral("Vendidos: ") + QString::number(*lote.vendidos));
        y += soldH;
    }
    y += 10;
    p->setPen(Theme::divider());
    p->drawLine(inner.left(), y, inner.right(), y);
    y += 11;

    struct Monto {
        QString label;
        double value;
        bool accent;
        bool bold;
    };
    // Negative when the cost exceeds the price, and the total follows it. A price of 10, a cost of
    // 6 and a quantity of 5 give 4 per unit and 20 in total.
    const double ganancia = lote.precio - lote.costo;
    // Indexed by column first, then row: columnas[1][0] is the unit profit, at the top right.
    const Monto columnas[2][2] = {
        {{QStringLiteral("Precio venta und."), lote.precio, false, false},
         {QStringLiteral("Costo und."), lote.costo, false, false}},
        {{QStringLiteral("Ganancia und."), ganancia, true, false},
         {QStringLiteral("Ganancia total est."), ganancia * double(lote.cantidad), true, true}},
    };
    // The 24 is the space between the columns: an inner width of 324 gives two of 150, the second
    // starting at 174.
    const int colW = (inner.width() - 24) / 2;
    const QFont hint = ordenHintFont();
    for (int c = 0; c < 2; ++c) {
        const int x = inner.left() + c * (colW + 24);
        for (int r = 0; r < 2; ++r) {
            const Monto& monto = columnas[c][r];
            const QRect row(x, y + r * m.amountRow(), colW, m.amountRow());
            const QFont& font = monto.bold ? m.amountBold : m.amount;
            const QString value = ordenDinero(monto.value);
            // Measured first because the value is painted whole at the right, and the label gets
            // only what is left.
            const int valueW = QFontMetrics(font).horizontalAdvance(value);
            p->setFont(font);
            p->setPen(monto.accent ? Theme::accentStrong() : Theme::text());
            p->drawText(row, Qt::AlignRight | Qt::AlignVCenter, value);
            p->setFont(hint);
            p->setPen(Theme::mutedText());
            // The label stops 6 pixels before the value and is elided to fit; the lower bound of 0
            // covers a value wider than the column.
            p->drawText(row.adjusted(0, 0, -valueW - 6, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(hint).elidedText(monto.label, Qt::ElideRight, std::max(0, colW - valueW - 6)));
        }
    }
    p->restore();
}

QSize LoteCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Rows that are not items collapse to no height. The test must also come first because the
    // height below needs the lot itself.
    if (!m_model->isItemRow(index.row())) return QSize(option.rect.width(), 0);
    const int top = index.row() == 0 ? kLoteCardTopRoom : kLoteCardGap / 2;
    const bool last = index.row() == m_model->rowCount() - 1;
    // The last row gets 76 + 10 = 86 pixels below its card; the others get 5, half the gap, and
    // the next row adds the other half.
    const int bottom = last ? kOrdenCardFabRoom + kLoteCardGap : kLoteCardGap / 2;
    return QSize(option.rect.width(),
                 top + loteContent(m_model->at(index.row()), option.rect.width()) + 2 * kOrdenCardPadding + bottom);
}
