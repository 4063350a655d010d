/*
 * Shows the receipts as a paged list of painted cards, with filters, an Excel export and ways to
 * open, create and leave. m_filtros is the one source of the query: a filter change writes it,
 * redraws the controls from it and reloads from the first page through m_loader, which fills
 * m_model and calls showState. FacturaCardDelegate paints straight from that model. The long
 * actions are coroutines that hold a ScreenGuard and test it after waiting, before they touch the
 * screen again. m_exportando, shared by exportar, showState and resizeEvent, keeps a single export
 * running and its cover on top.
 */
#include "screens/facturas/facturas_screen.h"

#include <algorithm>

#include <QAbstractButton>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "navigator.h"
#include "platform/app_context.h"
#include "platform/file_opener.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_links.h"
#include "screens/common/screen_registry.h"
#include "screens/facturas/factura_ui.h"
#include "services/recibo_pendientes.h"
#include "services/recibo_acciones.h"
#include "services/excel_service.h"
#include "services/factura_service.h"
#include "services/http/service_exception.h"
#include "services/session.h"
#include "services/storage_service.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "widgets/aviso_pendiente.h"
#include "widgets/app_bar.h"
#include "widgets/date_pickers.h"
#include "widgets/export_outcome_dialog.h"
#include "widgets/snack_bar.h"
#include "widgets/form_field.h"
#include "widgets/list_gestures.h"
#include "widgets/list_states.h"
#include "widgets/loading_row.h"
#include "widgets/no_connection_widget.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"
#include "widgets/shadow_effect.h"

namespace {

// Runs during static initialisation for its side effect: the screen can then be created by name.
// The constant itself is not read again, hence maybe_unused.
[[maybe_unused]] const bool kFacturasScreenRegistered =
    ScreenRegistry::registerScreen(QStringLiteral("FacturasScreen"), [] { return new FacturasScreen(); });
// The comma expression fills two links, one for the plain list and one that opens it already
// filtered, and yields true only so that a constant can hold it.
[[maybe_unused]] const bool kFacturasScreenLinked =
    (ScreenLinks::facturas().set([] { return new FacturasScreen(); }),
     ScreenLinks::facturasFiltradas().set([](std::optional<QDateTime> inicio, std::optional<QDateTime> fin,
                                             std::optional<QString> estado, std::optional<QString> origen) {
         return new FacturasScreen(std::move(inicio), std::move(fin), std::move(estado), std::move(origen));
     }),
     true);

// A framed date button: its label while unset, the day once chosen.
class FacturasDateButton : public QAbstractButton {
public:
    // The label is kept apart from the button's text because setDay overwrites the text; the
    // accessible name stays the label, so the button still says which end of the range it sets.
    explicit FacturasDateButton(QString label, QWidget* parent = nullptr)
        : QAbstractButton(parent), m_label(std::move(label)) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setMinimumHeight(42);
        setAccessibleName(m_label);
        setText(m_label);
    }
    // No day brings the label back. m_set also picks the colour and weight in paintEvent, so the
    // two change together here, for instance from "Fecha Inicio" to a darker, medium "05/03/2024".
    void setDay(std::optional<QDate> day) {
        m_set = day.has_value();
        setText(day ? day->toString(QStringLiteral("dd/MM/yyyy")) : m_label);
        update();
    }
    QSize sizeHint() const override { return QSize(150, 42); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool ring = hasFocus();
        p.setPen(QPen(ring ? Theme::focusRing() : Theme::pinkBorder(), ring ? 2 : 1));
        p.setBrush(underMouse() ? Theme::lightPink() : QColor(Qt::white));
        // The one pixel inset leaves room for the pen, which is 2 wide when focused and would
        // otherwise be cut at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        const QColor color = m_set ? Theme::text() : Theme::purpleText();
        p.drawPixmap(12, height() / 2 - 9, Theme::iconPixmap(QStringLiteral("calendar_today"), Theme::purple(), 18));
        p.setFont(Theme::font(10, m_set ? QFont::Medium : QFont::Normal));
        p.setPen(color);
        // The icon spans 12 to 30, so the text starts at 38, 8 px after it, and is elided 8 px
        // short of the right edge.
        const QRect textRect = rect().adjusted(38, 0, -8, 0);
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(p.font()).elidedText(text(), Qt::ElideRight, textRect.width()));
    }

private:
    QString m_label;
    bool m_set = false;
};

// "Filtros" with its chevron; checked while the panel is open.
class FacturasPanelHeader : public QAbstractButton {
public:
    // Checkable, so a click, or Space with the keyboard, flips the state by itself; the
    // constructor of the screen ties toggled to the panel body's visibility.
    explicit FacturasPanelHeader(QWidget* parent = nullptr) : QAbstractButton(parent) {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setText(QStringLiteral("Filtros"));
        setAccessibleName(text());
        setFixedHeight(40);
    }
    QSize sizeHint() const override { return QSize(200, 40); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // At rest nothing is drawn behind the text. The pointer brings the tint alone, while focus
        // brings the tint and the ring.
        if (hasFocus() || underMouse()) {
            p.setPen(hasFocus() ? QPen(Theme::focusRing(), 2) : Qt::NoPen);
            p.setBrush(Theme::lightPink());
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        }
        p.drawPixmap(8, height() / 2 - 11, Theme::iconPixmap(QStringLiteral("filter_list"), Theme::purple(), 22));
        p.setFont(Theme::font(10.5, QFont::DemiBold));
        p.setPen(Theme::brandDark());
        p.drawText(rect().adjusted(40, 0, -40, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
        // The chevron is 22 wide and starts 32 before the right edge, inside the 40 px that the
        // text leaves free on that side.
        p.drawPixmap(width() - 32, height() / 2 - 11,
                     Theme::iconPixmap(isChecked() ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                       Theme::purple(), 22));
    }
};

// Takes the vector by value so that its receipts can be moved, not copied, into the list the model
// works with.
QList<Factura> facturasLista(std::vector<Factura> v) {
    return QList<Factura>(std::make_move_iterator(v.begin()), std::make_move_iterator(v.end()));
}

// --- Card painting --------------------------------------------------------

constexpr int kFacturaBadge = 44;

// Saves and restores the painter, so the clip of fonts, pens and hints it sets does not leak into
// the rest of the card.
void pintarIniciales(QPainter* p, const QRect& r, const QString& iniciales) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(r), 12, 12);
    QLinearGradient fondo(r.topLeft(), r.bottomRight());
    fondo.setColorAt(0, Theme::lightPink());
    fondo.setColorAt(1, Theme::selectedRow());
    p->fillPath(box, fondo);
    p->setPen(QPen(Theme::pinkBorder(), 1));
    p->drawPath(box);
    const QString text = iniciales.left(2);
    QFont f = Theme::font(16, QFont::Bold);
    f.setPixelSize(18);
    p->setFont(f);
    // A faint offset copy under the gradient letters gives them depth.
    p->setPen(Theme::faded(Theme::brandDark()));
    // Drawn before the gradient letters so that they cover it, leaving visible just the edge that
    // sticks out 1 px to the right and 1.5 px down.
    p->drawText(QRectF(r).translated(1, 1.5), Qt::AlignCenter, text);
    // Runs across the letters only: on a 44 px badge it goes from 8 to 35 px, so both colours show
    // in the text instead of being spent on the empty sides.
    QLinearGradient letras(r.left() + 8, 0, r.right() - 8, 0);
    letras.setColorAt(0, Theme::initialsInkDeep());
    letras.setColorAt(1, Theme::accentStrong());
    p->setPen(QPen(QBrush(letras), 1));
    p->drawText(QRectF(r), Qt::AlignCenter, text);
    p->restore();
}

// Label in the first 16 px, amount in the 22 px that start at 17, so it needs 39 px of height. It
// leaves its own font and pen on the painter; the caller sets them again before drawing more.
void pintarMonto(QPainter* p, const QRect& r, const QString& label, qint64 monto, const QColor& color) {
    p->setFont(Theme::font(8.5));
    p->setPen(Theme::mutedText());
    p->drawText(QRect(r.left(), r.top(), r.width(), 16), Qt::AlignHCenter | Qt::AlignTop, label);
    p->setFont(Theme::font(10.5, QFont::Bold));
    p->setPen(color);
    // An amount too long for its column is elided, with 4 px kept free, so it cannot run into the
    // neighbouring one.
    p->drawText(QRect(r.left(), r.top() + 17, r.width(), 22), Qt::AlignHCenter | Qt::AlignVCenter,
                QFontMetrics(p->font()).elidedText(FacturaUi::dinero(monto), Qt::ElideRight, r.width() - 4));
}

// The workbook holds issued receipts only (neither draft nor annulled).
const QString kExportaSoloEmitidos =
    QStringLiteral("El archivo lleva solo los recibos emitidos: los borradores y los anulados no se exportan.");

// Receipts the export read but could not understand: the file holds the rest.
QString textoRecibosFueraDelArchivo(qint64 n) {
    // One has its own wording; other counts go into the plural, so 3 gives "3 recibos no se
    // pudieron leer...".
    if (n == 1) return QStringLiteral("Un recibo no se pudo leer y no está en el archivo.");
    return QString::number(n) + QStringLiteral(" recibos no se pudieron leer y no están en el archivo.");
}

// With the filter on drafts or annulled receipts an empty export is certain, so the text gives
// that reason. An absent state compares unequal to both and gets the general text.
QString textoSinRecibosParaExportar(const std::optional<QString>& estado) {
    if (estado == FacturaUi::kEstadoBorrador || estado == FacturaUi::kEstadoAnulado)
        return QStringLiteral("No hay recibos para exportar: los borradores y los anulados no se exportan.");
    return QStringLiteral("No hay recibos para exportar");
}

}  // namespace

// The width comes from the viewport of the view that owns the delegate, so cards follow the
// window; option.rect serves only when the parent is not a list view. The loading row is a lower
// 56 px.
QSize FacturaCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* view = qobject_cast<const QListView*>(parent());
    const int width = view ? view->viewport()->width() : option.rect.width();
    if (index.data(PagedListModel<Factura>::LoadingRowRole).toBool()) return QSize(width, 56);
    return QSize(width, kCardHeight);
}

void FacturaCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (index.data(PagedListModel<Factura>::LoadingRowRole).toBool()) return;  // the view's spinner is there
    // The cast is unchecked: this delegate may only be set on a view whose model is the
    // PagedListModel<Factura> itself. A proxy model in between would make it read a wrong object.
    const auto* model = static_cast<const PagedListModel<Factura>*>(index.model());
    // at() is asked only for rows that hold a receipt, since the model can have rows that do not,
    // such as the loading one.
    if (!model->isItemRow(index.row())) return;
    const Factura& f = model->at(index.row());
    // The focus flag is worked out again from the view instead of taken from the option: the ring
    // belongs to the current row, and only while the list itself has the keyboard.
    QStyle::State state = option.state;
    if (const auto* view = qobject_cast<const QListView*>(parent());
        view && view->hasFocus() && view->currentIndex() == index)
        state |= QStyle::State_HasFocus;
    else
        state &= ~QStyle::State_HasFocus;
    // 12 px are left at the sides and 4 above and below for the gap between cards. What comes back
    // is the area inside the card's padding, and all that follows is placed relative to it.
    const QRect c = FacturaUi::pintarTarjeta(painter, option.rect.adjusted(12, 4, -12, -4), state);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    const QRect badge(c.left(), c.top(), kFacturaBadge, kFacturaBadge);
    if (f.ilegible) {
        // Kept in its place so she can find it; nothing of it is money.
        const int left = badge.left();
        painter->setFont(Theme::font(11, QFont::Bold));
        painter->setPen(Theme::brandDark());
        const QString numero = f.numero.isEmpty() ? QStringLiteral("sin número") : FacturaUi::acotado(f.numero);
        painter->drawText(QRect(left, c.top() - 2, c.width(), 22), Qt::AlignVCenter | Qt::AlignLeft,
                          QStringLiteral("Recibo #") + numero);
        painter->setFont(Theme::font(9.5));
        painter->setPen(Theme::text());
        painter->drawText(QRect(left, c.top() + 20, c.width(), 40), Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap,
                          QStringLiteral("Los datos de este recibo no se pudieron leer; no se cuentan sus valores."));
        painter->setFont(Theme::font(9));
        painter->setPen(Theme::mutedText());
        painter->drawText(QRect(left, c.top() + 60, c.width(), 20), Qt::AlignVCenter | Qt::AlignLeft,
                          FacturaUi::textoFecha(f.fecha));
        // This branch leaves early, so it must undo the save above by itself; otherwise the
        // painter's state would stay altered for the next rows.
        painter->restore();
        return;
    }
    pintarIniciales(painter, badge, FacturaUi::inicialesDe(f));

    // The chip is rendered at the device's own pixel ratio to stay sharp on dense screens; 1.0
    // stands in when the painter has no device.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QImage chip = FacturaUi::chipEstado(f.estado, 8.5, dpr);
    // The image's size is in device pixels and the layout is in logical ones: 160 x 44 at a ratio
    // of 2 takes 80 x 22 here.
    const QSize chipSize = (QSizeF(chip.size()) / chip.devicePixelRatio()).toSize();
    const int textLeft = badge.right() + 12;
    const int textWidth = c.right() - textLeft;
    // QRect::right() is the last pixel inside, left + width - 1, so the + 1 makes the chip end
    // exactly on the content's edge.
    painter->drawImage(QPoint(c.right() - chipSize.width() + 1, c.top() - 1), chip);

    painter->setFont(Theme::font(11, QFont::Bold));
    painter->setPen(Theme::brandDark());
    // The title gives up the chip's width plus 8 px, so a long number is elided before it reaches
    // the chip.
    const QRect title(textLeft, c.top() - 2, textWidth - chipSize.width() - 8, 22);
    painter->drawText(
        title, Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(painter->font())
            .elidedText(QStringLiteral("Recibo #") + FacturaUi::acotado(f.numero), Qt::ElideRight, title.width()));
    painter->setFont(Theme::font(9.5));
    painter->setPen(Theme::text());
    // Without a client the line stays blank; nombreCliente is asked only when there is one, and
    // its text is shortened before it is measured.
    const QString cliente = f.cliente ? FacturaUi::acotado(FacturaUi::nombreCliente(f.cliente)) : QString();
    const QRect nombre(textLeft, c.top() + 20, textWidth, 20);
    painter->drawText(nombre, Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetrics(painter->font()).elidedText(cliente, Qt::ElideRight, nombre.width()));
    painter->drawPixmap(textLeft, c.top() + 43,
                        Theme::iconPixmap(QStringLiteral("calendar_today"), Theme::purple(), 14));
    painter->setFont(Theme::font(9));
    painter->setPen(Theme::mutedText());
    painter->drawText(QRect(textLeft + 20, c.top() + 40, textWidth - 20, 20), Qt::AlignVCenter | Qt::AlignLeft,
                      FacturaUi::textoFecha(f.fecha));

    int y = c.top() + 66;
    painter->setPen(QPen(Theme::divider(), 1));
    painter->drawLine(c.left(), y, c.right(), y);
    y += 8;
    // What is left under the divider, so the amounts follow kCardHeight if it changes; pintarMonto
    // needs 39 px of it.
    const int bloque = c.bottom() - y;
    // A paid receipt shows its total alone, as one line; in the other states the card splits the
    // space into total, instalments and balance.
    if (f.estado == FacturaUi::kEstadoPagado) {
        const QRect row(c.left(), y, c.width(), bloque);
        painter->setFont(Theme::font(10));
        painter->setPen(Theme::mutedText());
        painter->drawText(row, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Total pagado"));
        painter->setFont(Theme::font(12, QFont::Bold));
        painter->setPen(Theme::paidGreen());
        painter->drawText(row, Qt::AlignVCenter | Qt::AlignRight, FacturaUi::dinero(f.total));
    } else {
        // Whole pixels, rounded down; the third column takes the remainder. A width of 400 gives
        // 133, 133 and 134, so the row still ends at the card's edge.
        const int third = c.width() / 3;
        pintarMonto(painter, QRect(c.left(), y, third, bloque), QStringLiteral("Total"), f.total, Theme::text());
        pintarMonto(painter, QRect(c.left() + third, y, third, bloque), QStringLiteral("Abonos"), f.totalAbonos,
                    Theme::strongPink());
        // The balance is computed here as total less instalments: 100000 with 30000 paid shows
        // 70000.
        pintarMonto(painter, QRect(c.left() + 2 * third, y, c.width() - 2 * third, bloque), QStringLiteral("Saldo"),
                    f.total - f.totalAbonos, Theme::purpleText());
        painter->setPen(QPen(Theme::divider(), 1));
        painter->drawLine(c.left() + third, y + 4, c.left() + third, c.bottom() - 2);
        painter->drawLine(c.left() + 2 * third, y + 4, c.left() + 2 * third, c.bottom() - 2);
    }
    painter->restore();
}

// --- Screen ------------------------------------------------------------------

FacturasScreen::FacturasScreen(std::optional<QDateTime> fechaInicio, std::optional<QDateTime> fechaFin,
                               std::optional<QString> estado, std::optional<QString> origen, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("FacturasScreen"));
    // The days of the given bounds, as she reads them.
    if (fechaInicio && fechaInicio->isValid()) m_filtros.inicio = models::calendarDate(*fechaInicio);
    // An absent or invalid bound leaves that end of the range open. Only the day is kept; desde
    // and hasta turn it back into the first and last moment of that day.
    if (fechaFin && fechaFin->isValid()) m_filtros.fin = models::calendarDate(*fechaFin);
    // An empty state means no filter, the same as an absent one, so that the query is not asked
    // for receipts whose state is empty.
    if (estado && !estado->isEmpty()) m_filtros.estado = estado;
    // Only logged: the way back does not depend on this argument, since volver reads the stored
    // origin when she leaves.
    qCDebug(lcUi).noquote() << "Origen:" << origen.value_or(QStringLiteral("null"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new AppBar(QStringLiteral("Recibos"), AppBar::Leading::Back);
    connect(bar, &AppBar::backRequested, this, [this] { runAction(this, QStringLiteral("Error: "), volver()); });
    m_exportButton = bar->addAction(QStringLiteral("file_download"), QStringLiteral("Exportar a Excel"));
    m_exportButton->setObjectName(QStringLiteral("exportarExcel"));
    m_limpiarButton = bar->addAction(QStringLiteral("filter_alt_off"), QStringLiteral("Limpiar filtros"));
    m_limpiarButton->setObjectName(QStringLiteral("limpiarFiltros"));
    layout->addWidget(bar);

    // Changes of receipts left half-done (a deleted one cannot be opened to
    // finish them): shown here until done.
    m_pendientes = avisoRecibosPendientes(
        this, [this] { runAction(this, QStringLiteral("Error al cargar recibos: "), cargarFacturas()); });
    layout->addWidget(m_pendientes);

    // Filters.
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("facturasFiltros"));
    panel->setMaximumWidth(FacturaUi::ListaRecibos::kAnchoMaximo + 8);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(16, 8, 16, 4);
    panelLayout->setSpacing(6);
    auto* header = new FacturasPanelHeader;
    header->setObjectName(QStringLiteral("filtrosHeader"));
    // Set before toggled is connected, so it moves nothing; the body starts visible too, and the
    // two agree from the start.
    header->setChecked(true);
    m_filtrosHeader = header;
    panelLayout->addWidget(header);
    m_filtrosBody = new QWidget;
    auto* body = new QVBoxLayout(m_filtrosBody);
    body->setContentsMargins(0, 0, 0, 6);
    body->setSpacing(8);
    auto* fila1 = new QHBoxLayout;
    fila1->setSpacing(12);
    m_estado = new QComboBox;
    m_estado->setObjectName(QStringLiteral("estadoFiltro"));
    m_estado->setPlaceholderText(QStringLiteral("Todos"));
    m_estado->setAccessibleName(QStringLiteral("Estado"));
    // Each state is stored as text and as data: redrawFiltros finds the entry by its data and the
    // activated handler reads the data back.
    for (const QString& e : FacturaUi::estados()) m_estado->addItem(e, e);
    m_estado->setMinimumWidth(150);
    fila1->addWidget(new FormField(FormField::Look::Plain, QStringLiteral("Estado"), m_estado), 1);
    m_numero = new QLineEdit;
    m_numero->setObjectName(QStringLiteral("numeroFiltro"));
    m_numero->setPlaceholderText(QStringLiteral("Número"));
    m_numero->setAccessibleName(QStringLiteral("Número"));
    m_numero->setClearButtonEnabled(true);
    m_numero->addAction(Theme::icon(QStringLiteral("search"), Theme::iconGrey(), 20), QLineEdit::LeadingPosition);
    fila1->addWidget(new FormField(FormField::Look::Plain, QStringLiteral("Número"), m_numero), 1);
    body->addLayout(fila1);
    auto* fila2 = new QHBoxLayout;
    fila2->setSpacing(12);
    m_inicio = new FacturasDateButton(QStringLiteral("Fecha Inicio"));
    m_inicio->setObjectName(QStringLiteral("fechaInicio"));
    m_fin = new FacturasDateButton(QStringLiteral("Fecha Fin"));
    m_fin->setObjectName(QStringLiteral("fechaFin"));
    fila2->addWidget(m_inicio, 1);
    fila2->addWidget(m_fin, 1);
    body->addLayout(fila2);
    panelLayout->addWidget(m_filtrosBody);
    auto* panelRow = new QHBoxLayout;
    panelRow->addWidget(panel);
    layout->addLayout(panelRow);

    m_model = new PagedListModel<Factura>(
        [](const Factura& f) { return QStringLiteral("Recibo #") + FacturaUi::acotado(f.numero); },
        [](const Factura& f) { return FacturaUi::acotado(FacturaUi::nombreCliente(f.cliente)); }, this);
    m_loader = new PagedListLoader<Factura>(m_model, QStringLiteral("recibos"), this);
    // m_filtros is read when a page is requested, not when this is set up, and passed by value: a
    // page on its way keeps the filters it was asked with.
    m_loader->setFetch(kFacturasPorPagina, [this](int page) { return pagina(m_filtros, page); });
    m_loader->setOnChange([this] { showState(); });
    auto* lista = new FacturaUi::ListaRecibos;
    // The button is 56 high and sits 24 above the bottom, 80 in all, so 84 leaves 4 px between it
    // and the last card. Change these numbers together with resizeEvent.
    lista->setMargenInferior(84);  // the last card clears the "+" button
    m_list = lista;
    m_list->setObjectName(QStringLiteral("facturasList"));
    m_list->setUniformItemSizes(true);
    m_list->setCursor(Qt::PointingHandCursor);
    m_list->setItemDelegate(new FacturaCardDelegate(m_list));
    m_list->setModel(m_model);
    m_list->setAccessibleName(QStringLiteral("Recibos"));
    // Spinner, failure page, empty page and the cards: the kit's list body.
    m_body = new ListStates(m_list, QStringLiteral("No hay recibos registrados"));
    m_body->setObjectName(QStringLiteral("facturasBody"));
    m_body->setEmptyPicture(Theme::iconPixmap(QStringLiteral("receipt_long"), Theme::pinkBorder(), 120));
    m_body->emptyLabel()->setFont(Theme::font(11, QFont::Medium));
    Theme::setRole(m_body->emptyLabel(), "hint");
    // When a later page failed, only that page is asked for again and the rows already loaded
    // stay; otherwise the list starts over.
    connect(m_body, &ListStates::retryRequested, this, [this] {
        runAction(this, QStringLiteral("Error al cargar recibos: "),
                  m_loader->nextPageFailed() ? cargarMasFacturas() : cargarFacturas());
    });
    layout->addWidget(m_body, 1);

    // Child of the screen but in no layout, so that it floats over the list; resizeEvent gives it
    // its place.
    m_nuevo = new QPushButton(this);
    m_nuevo->setObjectName(QStringLiteral("nuevoRecibo"));
    m_nuevo->setToolTip(QStringLiteral("Nuevo recibo"));
    m_nuevo->setAccessibleName(QStringLiteral("Nuevo recibo"));
    m_nuevo->setIcon(Theme::icon(QStringLiteral("add"), Qt::white, 28));
    m_nuevo->setIconSize(QSize(28, 28));
    m_nuevo->setFixedSize(56, 56);
    m_nuevo->setCursor(Qt::PointingHandCursor);
    Theme::setVariant(m_nuevo, QStringLiteral("homeFab"));
    m_nuevo->setGraphicsEffect(new ShadowEffect(16, QPointF(0, 4), Theme::floatingButtonShadow(), m_nuevo));

    // Also outside the layout: resizeEvent stretches it over the whole screen, and showState shows
    // it while an export runs. Covering the controls keeps the pointer off them meanwhile.
    m_exportCover = new QWidget(this);
    m_exportCover->setObjectName(QStringLiteral("exportandoCapa"));
    m_exportCover->setAttribute(Qt::WA_StyledBackground);
    Theme::setSurface(m_exportCover, "scrim");
    auto* coverLayout = new QVBoxLayout(m_exportCover);
    coverLayout->addStretch();
    coverLayout->addWidget(new Spinner(40), 0, Qt::AlignCenter);
    // White on the dimmed layer; the colour goes in the text (the style sheet sets labels').
    auto* coverText = new QLabel(
        QStringLiteral("<span style=\"color:%1\">Generando archivo Excel...</span>").arg(QColor(Qt::white).name()));
    coverText->setObjectName(QStringLiteral("exportandoTexto"));
    coverText->setAlignment(Qt::AlignCenter);
    coverText->setFont(Theme::font(11, QFont::Medium));
    coverLayout->addWidget(coverText);
    coverLayout->addStretch();
    m_exportCover->hide();

    connect(header, &QAbstractButton::toggled, m_filtrosBody, &QWidget::setVisible);
    // activated comes from her choice only, not from setCurrentIndex, so redrawing the filters
    // does not start a load through here.
    connect(m_estado, &QComboBox::activated, this, [this](int i) {
        const QString e = m_estado->itemData(i).toString();
        setEstado(e.isEmpty() ? std::nullopt : std::optional<QString>(e));
    });
    connect(m_numero, &QLineEdit::textEdited, this, &FacturasScreen::setNumero);
    // Covers the field being emptied without textEdited. The test on m_filtros.numero avoids a
    // second load when textEdited has already dropped the number.
    connect(m_numero, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (t.isEmpty() && m_filtros.numero) setNumero(t);  // the clear button
    });
    connect(m_inicio, &QAbstractButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al elegir la fecha: "), selectDate(true)); });
    connect(m_fin, &QAbstractButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al elegir la fecha: "), selectDate(false)); });
    connect(m_limpiarButton, &QToolButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al cargar recibos: "), limpiarFiltros()); });
    connect(m_exportButton, &QToolButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al generar el archivo: "), exportar()); });
    connect(m_nuevo, &QPushButton::clicked, this, &FacturasScreen::nuevaFactura);
    m_loader->followScroll(m_list, NextPageAt::share(0.8), [this] {
        runAction(this, QStringLiteral("Error al cargar recibos: "), cargarMasFacturas());
    });
    // Clicks on rows that hold no receipt arrive here too; abrirFactura checks the row and ignores
    // them.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& i) {
        runAction(this, QStringLiteral("Error al abrir el recibo: "), abrirFactura(i.row()));
    });
    m_list->installEventFilter(this);  // Enter opens the current card
    // While more is loading, the last row is the placeholder, and the spinner is laid over it; the
    // delegate leaves that row unpainted. Other insertions are ordinary rows and need nothing.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] {
        if (m_model->isLoadingMore()) showLoadingRow(m_list, m_model->rowCount() - 1);
    });
    auto* refresh = new RefreshAction(this);
    connect(refresh, &RefreshAction::refreshRequested, this,
            [this] { runAction(this, QStringLiteral("Error al cargar recibos: "), cargarFacturas()); });

    // Controls and page are brought into line before the first load, so filters given to the
    // constructor show at once.
    redrawFiltros();
    showState();
    // Queued, so the first load starts from the event loop once the constructor has returned, not
    // while the screen is still being built.
    QMetaObject::invokeMethod(
        this, [this] { runAction(this, QStringLiteral("Error al cargar recibos: "), cargarFacturas()); },
        Qt::QueuedConnection);
}

// The first moment of the day in local time; without a day there is no lower bound.
std::optional<QDateTime> FacturasScreen::desde(std::optional<QDate> dia) {
    if (!dia) return std::nullopt;
    return QDateTime(*dia, QTime(0, 0));
}

// The last millisecond of the day, so receipts made during the closing day are inside. With 5
// March at both ends the range is 00:00:00.000 to 23:59:59.999 of that day.
std::optional<QDateTime> FacturasScreen::hasta(std::optional<QDate> dia) {
    if (!dia) return std::nullopt;
    return QDateTime(*dia, QTime(23, 59, 59, 999));
}

// Fetches one page of the list. The filters come by value because the coroutine is suspended while
// it waits: a reference to m_filtros could change, or outlive the screen, before the query is
// built.
QCoro::Task<QList<Factura>> FacturasScreen::pagina(FiltrosFacturas filtros, int page) {
    const QString token = co_await Session::requireToken();
    FacturaService service;
    // The service is a local of the coroutine and so stays alive while the answer is awaited. The
    // token is requested anew for each page rather than kept by the screen.
    auto load =
        service.getFacturas(token, filtros.estado, desde(filtros.inicio), hasta(filtros.fin), filtros.numero, page);
    std::vector<Factura> rows = co_await std::move(load);
    co_return facturasLista(std::move(rows));
}

// Reloads from the first page: on opening, on refresh, after a filter change, on retry and once a
// pending receipt change has been dealt with.
QCoro::Task<> FacturasScreen::cargarFacturas() {
    // A newer load replaces one in flight, whose answer (for the filters as
    // they were) is dropped: the rows always belong to the filters shown.
    auto load = m_loader->loadFirst();
    co_await std::move(load);
}

// Reached by scrolling and by retrying a later page that failed; the loader keeps track of which
// page comes next.
QCoro::Task<> FacturasScreen::cargarMasFacturas() {
    auto load = m_loader->loadNext();
    co_await std::move(load);
}

// Puts given rows in place as page 1 without asking for them here; `more` says whether there are
// further pages to load after them.
void FacturasScreen::mostrarFacturas(QList<Factura> rows, bool more) { m_loader->restore(std::move(rows), 1, more); }

// The common end of the filter setters, to be called after m_filtros has changed. Writing a filter
// without it would leave controls and rows showing the former one.
void FacturasScreen::filtrosCambiados() {
    redrawFiltros();
    runAction(this, QStringLiteral("Error al cargar recibos: "), cargarFacturas());
}

void FacturasScreen::setEstado(std::optional<QString> estado) {
    m_filtros.estado = std::move(estado);
    filtrosCambiados();
}

// Empty text lifts the filter instead of searching for an empty number. There is no delay between
// keys: typing 125 starts loads for 1, 12 and 125, and the newest replaces those still in flight.
void FacturasScreen::setNumero(const QString& texto) {
    m_filtros.numero = texto.isEmpty() ? std::nullopt : std::optional<QString>(texto);
    filtrosCambiados();
}

void FacturasScreen::setFechaInicio(std::optional<QDate> dia) {
    m_filtros.inicio = dia;
    filtrosCambiados();
}

void FacturasScreen::setFechaFin(std::optional<QDate> dia) {
    m_filtros.fin = dia;
    filtrosCambiados();
}

// Resets the filters in one go and loads once; going through the individual setters would start a
// load for each. It awaits the load, so it ends only when that does.
QCoro::Task<> FacturasScreen::limpiarFiltros() {
    m_filtros = FiltrosFacturas{};
    redrawFiltros();
    co_await cargarFacturas();
}

// Serves both date buttons; `inicio` picks the end that is read and written. The picker may stay
// open for long, so the guard is tested before the members are touched again.
QCoro::Task<> FacturasScreen::selectDate(bool inicio) {
    ScreenGuard guard(this);
    const std::optional<QDate> actual = inicio ? m_filtros.inicio : m_filtros.fin;
    // Today comes from the application's clock, converted to local time first so that it is her
    // calendar day. The picker opens on it when this end has no day yet.
    const QDate hoy = models::calendarDate(AppContext::instance().clock().now().toLocalTime());
    auto picking = showCustomDatePicker(this, actual.value_or(hoy), QDate(2000, 1, 1), QDate(2100, 1, 1));
    const std::optional<QDate> dia = co_await std::move(picking);
    // No day means that the picker was closed without a choice: the filter stays as it was and
    // nothing is reloaded. Removing a date is done by limpiarFiltros.
    if (!guard || !dia) co_return;
    if (inicio)
        setFechaInicio(*dia);
    else
        setFechaFin(*dia);
}

// Copies m_filtros into the controls, never the other way round, so it can be called after any
// change without starting a load.
void FacturasScreen::redrawFiltros() {
    // Keeps the programmatic change from being taken for a choice of hers. The blocker lasts until
    // the end of the method.
    const QSignalBlocker blockEstado(m_estado);
    m_estado->setCurrentIndex(m_filtros.estado ? m_estado->findData(*m_filtros.estado) : -1);
    const QString numero = m_filtros.numero.value_or(QString());
    // Written only when it differs: while she types the text already matches, and setText would
    // throw her cursor to the end in the middle of an edit.
    if (m_numero->text() != numero) {
        const QSignalBlocker blockNumero(m_numero);
        m_numero->setText(numero);
    }
    // The members have a base class type; the cast holds because the constructor creates both as
    // FacturasDateButton and must go on doing so.
    static_cast<FacturasDateButton*>(m_inicio)->setDay(m_filtros.inicio);
    static_cast<FacturasDateButton*>(m_fin)->setDay(m_filtros.fin);
}

// Draws what the loader and m_exportando say. The loader calls it on its changes and exportar
// calls it on both sides of its work, so the flag must be set before the call. The signal goes
// last, when the widgets are already up to date.
void FacturasScreen::showState() {
    m_body->setPageFor(*m_loader);
    m_exportCover->setVisible(m_exportando);
    if (m_exportando) m_exportCover->raise();
    m_exportButton->setEnabled(!m_exportando);
    Q_EMIT stateChanged();
}

// Opens the current card with Enter, from the main keys or the keypad. Returning true consumes the
// key, so the list does not act on it as well; the rest goes on as usual.
bool FacturasScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_list->currentIndex().isValid()) {
            runAction(this, QStringLiteral("Error al abrir el recibo: "), abrirFactura(m_list->currentIndex().row()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FacturasScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // 24 px from the right and bottom edges: on a 400 x 700 screen the 56 px button goes to (320,
    // 620).
    m_nuevo->move(width() - m_nuevo->width() - 24, height() - m_nuevo->height() - 24);
    m_nuevo->raise();
    m_exportCover->setGeometry(rect());
    // Must come after raising the button, or the button would show above the cover during an
    // export.
    if (m_exportando) m_exportCover->raise();
}

// Writes the receipts that match the filters, from all pages and not just the loaded ones, to a
// workbook and opens it. The work only records how it ended, in vacio, escrito, fallo and
// omitidas; the messages wait until the cover is gone.
QCoro::Task<> FacturasScreen::exportar() {
    // A second request while one is running is dropped. Nothing is awaited between this test and
    // setting the flag, so two exports cannot both pass.
    if (m_exportando) co_return;
    ScreenGuard guard(this);
    m_exportando = true;
    showState();
    // A copy, so the query and the closing message speak of the same filters even if m_filtros
    // changes during the wait.
    const FiltrosFacturas filtros = m_filtros;
    // The list may show drafts and annulled receipts; the file never holds them.
    const bool listaSinEmitir = std::any_of(m_model->items().cbegin(), m_model->items().cend(), [](const Factura& f) {
        return f.estado == FacturaUi::kEstadoBorrador || f.estado == FacturaUi::kEstadoAnulado;
    });
    std::optional<QString> escrito;
    bool fallo = false;
    bool vacio = false;
    // One receipt that cannot be read keeps none of the others out of the file.
    const auto omitidas = std::make_shared<qint64>(0);
    try {
        const QString token = co_await Session::requireToken();
        FacturaService service;
        // Issued receipts only: the query leaves drafts and annulled ones out.
        auto fetching = service.getAllFacturas(token, filtros.estado, desde(filtros.inicio), hasta(filtros.fin),
                                               filtros.numero, omitidas);
        std::vector<Factura> facturas = co_await std::move(fetching);
        // Noted before the receipts are moved into the export, since the vector cannot be relied
        // on afterwards. With nothing to write no workbook is made.
        vacio = facturas.empty();
        if (!vacio) {
            ExcelService excel;
            auto writing = excel.exportFacturasToExcel(std::move(facturas));
            escrito = co_await std::move(writing);
        }
    } catch (const std::exception& e) {
        // The failure is kept as a flag instead of leaving the coroutine, so that the lines below
        // still run, lift the cover and enable the button again.
        qCDebug(lcUi).noquote() << "exportar recibos:" << failureText(e);
        fallo = true;
    }
    // The screen may have closed during the export; from here on its members are used, so this
    // test has to come first.
    if (!guard) co_return;
    m_exportando = false;
    showState();
    // Nothing readable, but something was skipped: with 3 unreadable receipts she is told of the 3
    // and that there is no file, not that there were no receipts.
    if (vacio && *omitidas > 0) {
        SnackBar::warning(this, textoRecibosFueraDelArchivo(*omitidas) + QStringLiteral(" No se generó el archivo."),
                          6000);
    } else if (vacio) {
        SnackBar::warning(this, textoSinRecibosParaExportar(filtros.estado), 4000);
    } else if (escrito) {
        // Skipped receipts weigh more than the note on drafts and annulled ones, so they come
        // first as a warning and the note is added to the same message. Alone, the note is an
        // ordinary one.
        if (*omitidas > 0)
            SnackBar::warning(this,
                              textoRecibosFueraDelArchivo(*omitidas) +
                                  (listaSinEmitir ? QStringLiteral(" ") + kExportaSoloEmitidos : QString()),
                              6000);
        else if (listaSinEmitir)
            SnackBar::show(this, kExportaSoloEmitidos);
        // Opened, or not, she is told where the file is.
        auto abriendo = abrirExportacion(this, *escrito);
        co_await std::move(abriendo);
    } else if (fallo) {
        // Not silent: she asked for a file and gets none.
        openExportOutcome(this, FileOpenOutcome::Other);
    }
}

// Opens the detail, waits until it closes and puts its outcome into the list without a reload: a
// receipt replaces its row, true removes it, and other results leave the list alone.
QCoro::Task<> FacturasScreen::abrirFactura(int row) {
    if (!m_model->isItemRow(row)) co_return;
    // An unreadable receipt keeps its card but has no data fit for the detail, so she gets the
    // reason instead.
    if (m_model->at(row).ilegible) {
        SnackBar::error(this, QStringLiteral("Los datos de este recibo no se pudieron leer; no se puede abrir."), 4000);
        co_return;
    }
    ScreenGuard guard(this);
    // A copy, not a reference: the model can be reloaded during the waits below, and the row
    // number would then mean another receipt.
    const Factura factura = m_model->at(row);
    auto reading = StorageService::getFacturaOrigen();
    const std::optional<QString> origen = co_await std::move(reading);
    if (!guard) co_return;
    Navigator* navigator = Navigator::of(this);
    if (!navigator || navigator->currentScreen() != this) co_return;  // a second tap while one opens
    auto opened = navigator->push(ScreenLinks::viewFactura().create(factura, origen, 0));
    const QVariant result = co_await std::move(opened);
    if (!guard) co_return;
    // Taken after the detail has closed, so the change is applied to the rows as they are now. It
    // refers to the model's own list; the changes are made on a copy that restore then puts in its
    // place.
    const QList<Factura>& rows = m_model->items();
    // canConvert also accepts types that can merely be converted; comparing the type id makes sure
    // that the result is a receipt itself.
    if (result.canConvert<Factura>() && result.userType() == qMetaTypeId<Factura>()) {
        const Factura nueva = result.value<Factura>();
        QList<Factura> copia = rows;
        for (Factura& f : copia)
            if (f.id && f.id == nueva.id) f = nueva;
        // The page reached and whether more follow are handed back unchanged: after page 3,
        // scrolling goes on from there and her loaded rows stay.
        m_loader->restore(std::move(copia), m_loader->page(), m_model->hasMore());
    } else if (result.userType() == QMetaType::Bool && result.toBool() && factura.id) {
        // Deleted: the row goes, so the stale copy cannot be opened and deleted again.
        QList<Factura> copia;
        // Rows are matched by id and not by position, which may have shifted meanwhile. factura.id
        // was checked above, so rows without an id are not swept away with it.
        for (const Factura& f : rows)
            if (f.id != factura.id) copia.push_back(f);
        m_loader->restore(std::move(copia), m_loader->page(), m_model->hasMore());
    }
}

void FacturasScreen::nuevaFactura() {
    // Ignores a tap that arrives when this screen is no longer the one shown, for instance a
    // second quick tap on the button, which would open two forms.
    if (!ScreenGuard::isShown(this)) return;
    if (Navigator* navigator = Navigator::of(this)) navigator->push(ScreenLinks::newFactura().create(std::nullopt));
}

// The system's back goes the same way as the arrow of the bar. It answers true at once, before
// volver has finished, so that nobody else handles the same step back.
bool FacturasScreen::handleBack() {
    runAction(this, QStringLiteral("Error: "), volver());
    return true;
}

// Leaves for the place she came from, as stored, not for the screen below on the navigator. The
// target replaces this screen, so going back does not return here.
QCoro::Task<> FacturasScreen::volver() {
    ScreenGuard guard(this);
    auto reading = StorageService::getFacturaOrigen();
    const std::optional<QString> origen = co_await std::move(reading);
    if (!guard) co_return;
    Navigator* navigator = Navigator::of(this);
    if (!navigator) co_return;
    // Only "ventas" leads to the monthly sales; a missing origin compares unequal and, like other
    // values, leads to the home screen, which is put under its route name.
    if (origen == QLatin1String("ventas"))
        navigator->pushReplacement(ScreenRegistry::create(QStringLiteral("VentasMensualesScreen")));
    else
        navigator->pushReplacement(ScreenRegistry::create(QStringLiteral("CustomHome")), QStringLiteral("/home"));
}
