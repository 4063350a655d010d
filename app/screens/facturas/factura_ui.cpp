/*
 * Gives the receipt screens their shared text, painting, widgets and navigation helpers. Clients,
 * dates and amounts become display text here, and the card and state chip are drawn for list
 * delegates that have no child widgets. Screens are marked with a receipt id through a dynamic
 * property; the search over the navigator's stack reads that mark back, and closing a receipt's
 * screens builds on that search.
 */
#include "screens/facturas/factura_ui.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include "navigator.h"
#include "screens/common/screen_registry.h"
#include "utils/utils.h"
#include "widgets/estado_chip.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

namespace FacturaUi {

const QStringList& estados() {
    static const QStringList list = {kEstadoBorrador, kEstadoPendiente, kEstadoPagado, kEstadoAnulado};
    return list;
}

namespace {

// Takes a whole grapheme, so a letter with a combining accent or a joined emoji is not split. An
// empty word has no next boundary and gives an empty string.
QString primerGrafema(const QString& word) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    const qsizetype end = finder.toNextBoundary();
    return word.left(end > 0 ? end : 1).toUpper();
}

}  // namespace

// Uses the first and the last word of the joined name: "ana maría" with "lópez ruiz" gives "AR",
// and a single word gives one initial. Blank input gives "?", so the result is never empty.
QString iniciales(const QString& nombres, const QString& apellidos) {
    const QString junto = (nombres + QLatin1Char(' ') + apellidos).trimmed();
    if (junto.isEmpty()) return QStringLiteral("?");
    const QStringList words = junto.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (words.isEmpty()) return QStringLiteral("?");
    QString out = primerGrafema(words.first());
    if (words.size() >= 2) out += primerGrafema(words.last());
    out = out.trimmed();
    return out.isEmpty() ? QStringLiteral("?") : out;
}

QString inicialesDe(const Factura& f) {
    // Only a missing part takes the consultant's: a blank one is the client's
    // own and gives what her other part gives, or "?".
    const std::optional<QString> nombres = f.cliente ? f.cliente->nombres : std::nullopt;
    const std::optional<QString> apellidos = f.cliente ? f.cliente->apellidos : std::nullopt;
    return iniciales(nombres.value_or(f.consultora.nombres), apellidos.value_or(f.consultora.apellidos));
}

// The joining space stays when one part is missing, so the text can start or end with a space, and
// a missing client gives just a space. Testing for a blank name therefore needs a trim.
QString nombreCliente(const std::optional<Cliente>& c) {
    if (!c) return QStringLiteral(" ");
    // A relation answered as a bare id brings no names at all.
    if (!c->nombres && !c->apellidos) return kClienteNoDisponible;
    return c->nombres.value_or(QString()) + QLatin1Char(' ') + c->apellidos.value_or(QString());
}

QString acotado(const QString& texto, qsizetype maximo) {
    if (texto.size() <= maximo) return texto;
    // Never half a surrogate pair; the eliding that follows adds the "…".
    qsizetype corte = maximo;
    // With a maximum of 10 and an emoji in units 9 and 10, the cut falls back to 9 and drops the
    // emoji whole.
    if (corte > 0 && texto.at(corte - 1).isHighSurrogate()) --corte;
    return texto.left(corte);
}

QString textoFecha(const QDateTime& fecha) {
    if (!fecha.isValid()) return QStringLiteral("Sin fecha");  // an instalment whose date could not be read
    return models::calendarDate(fecha).toString(QStringLiteral("dd/MM/yyyy"));
}

// Adds up only instalments whose state is "pagado" in any letter case, the same test the
// instalment list uses. 5000 "Pagado" and 3000 "pendiente" give 5000; no instalments give 0.
qint64 totalPagado(const Factura& factura) {
    qint64 pagado = 0;
    for (const Abono& a : factura.abonos)
        if (a.estado.compare(QLatin1String("pagado"), Qt::CaseInsensitive) == 0) pagado += a.valor;
    return pagado;
}

// A double holds whole amounts exactly up to 2^53, so the conversion loses nothing below that.
QString dinero(qint64 monto) { return Utils::formatCurrency(double(monto)); }

void rechazo(QWidget* context, const QString& texto) {
    SnackBar::showCustom(context, texto, Theme::accentStrong(), Qt::white, 4000);
}

ListaRecibos::ListaRecibos(QWidget* parent) : QListView(parent) {
    setFrameShape(QFrame::NoFrame);
    // Without tracking, mouse moves arrive only while a button is held.
    setMouseTracking(true);
    // Cards are tall, so scrolling by item would jump a whole card at a time.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(24);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows are never selected, but the current index still moves with the keyboard; the delegates
    // show it through the card's border.
    setSelectionMode(QAbstractItemView::NoSelection);
}

void ListaRecibos::setMargenInferior(int px) {
    m_inferior = px;
    colocarMargenes();
}

void ListaRecibos::colocarMargenes() {
    // Centres the rows in a column of at most kAnchoMaximo: a list 200 wider gets 100 on each
    // side, a narrower one gets 0.
    const int lado = qMax(0, (width() - kAnchoMaximo) / 2);
    // Setting margins lays the viewport out again, so unchanged ones are skipped; this runs on
    // every resize.
    if (viewportMargins() != QMargins(lado, 6, lado, m_inferior)) setViewportMargins(lado, 6, lado, m_inferior);
}

void ListaRecibos::resizeEvent(QResizeEvent* event) {
    // The margins go first, so the base class handles the resize with the viewport already at its
    // new width.
    colocarMargenes();
    QListView::resizeEvent(event);
}

Progreso::Progreso(QWidget* context, const QString& texto) : ModalOverlay(context, Placement::Center) {
    setObjectName(QStringLiteral("FacturaProgreso"));
    // A click outside must not close it while the work is still running.
    setBarrierDismissible(false);
    setPanelWidth(320);
    auto* box = new QHBoxLayout;
    box->setContentsMargins(24, 22, 24, 22);
    box->setSpacing(18);
    box->addWidget(new Spinner(32));
    m_texto = new QLabel(texto);
    m_texto->setObjectName(QStringLiteral("progresoTexto"));
    m_texto->setWordWrap(true);
    m_texto->setFont(Theme::font(10.5, QFont::Medium));
    box->addWidget(m_texto, 1);
    panelLayout()->addLayout(box);
    // The spinner turns; nothing else takes the keyboard while she waits.
    setInitialFocus(this);
}

// Returns the opened dialog so the caller can change its text as the work moves on.
Progreso* Progreso::abrir(QWidget* context, const QString& texto) {
    auto* dialog = new Progreso(context, texto);
    dialog->open();
    return dialog;
}

void Progreso::setTexto(const QString& texto) { m_texto->setText(texto); }

// Renders a real EstadoChip once per state, font size and pixel ratio, then serves the stored
// image. It creates a widget, so it belongs on the GUI thread. Entries are never removed.
QImage chipEstado(const QString& estado, qreal fontSize, qreal dpr) {
    // Images, not pixmaps: the cache outlives the application object.
    static QHash<QString, QImage> cache;
    const QString key = estado + QLatin1Char('|') + QString::number(fontSize) + QLatin1Char('|') + QString::number(dpr);
    auto it = cache.constFind(key);
    if (it != cache.constEnd()) return *it;
    EstadoChip chip(estado, fontSize);
    chip.setAttribute(Qt::WA_TranslucentBackground);
    chip.resize(chip.sizeHint());
    // Allocated in device pixels, then given its ratio so that the chip still draws in logical
    // ones: 60 x 20 at 2 becomes 120 x 40.
    QImage image(chip.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    // DrawChildren without the window background leaves the area around the chip's shape
    // transparent.
    chip.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    cache.insert(key, image);
    return image;
}

// Paints the card and returns the area for its content. A rect at (12, 6) of 376 x 106 gives a
// card at (16, 8) of 368 x 100; with a padding of 16 the content is at (32, 22), 336 x 72.
QRect pintarTarjeta(QPainter* p, const QRect& rect, QStyle::State state, int padding) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the shadows: the wide one falls 3 lower and still ends inside the
    // 4 kept free at the bottom.
    const QRectF card = QRectF(rect).adjusted(4, 2, -4, -4);
    // Two soft shadows: a wide faint one and a close one.
    QPainterPath wide;
    wide.addRoundedRect(card.translated(0, 3), 14, 14);
    p->fillPath(wide, Theme::cardShadow());
    QPainterPath close;
    close.addRoundedRect(card.translated(0, 1), 14, 14);
    p->fillPath(close, Theme::rowCardShadow());
    QPainterPath path;
    path.addRoundedRect(card, 14, 14);
    const bool hover = state & QStyle::State_MouseOver;
    const bool current = state & QStyle::State_HasFocus;
    // Hover changes the fill and focus the border, so a card can show both at once.
    p->fillPath(path, hover ? Theme::lightPink() : QColor(Qt::white));
    p->setPen(current ? QPen(Theme::purple(), 2) : QPen(Theme::pinkBorder(), 1));
    p->drawPath(path);
    p->restore();
    return card.toRect().adjusted(padding, padding - 2, -padding, -padding + 2);
}

QWidget* avisoVacio(const QString& icono, const QString& texto, QLabel** label) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    auto* badge = Theme::iconLabel(icono, Theme::pinkBorder(), 120);
    badge->setAlignment(Qt::AlignCenter);
    layout->addWidget(badge, 0, Qt::AlignHCenter);
    auto* text = new QLabel(texto);
    text->setObjectName(QStringLiteral("avisoVacio"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setFont(Theme::font(11, QFont::Medium));
    Theme::setRole(text, "hint");
    layout->addWidget(text);
    // Stretches of 1 above and 2 below put the block a third of the way down the free space.
    layout->addStretch(2);
    // The page owns the label, so the pointer is good only as long as the page lives; pass null
    // when the text never changes.
    if (label) *label = text;
    return page;
}

namespace {
class FacturaDivisor : public QWidget {
public:
    FacturaDivisor() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::divider()); }
};
}  // namespace

// Has no parent yet; the layout or widget it is added to takes it over.
QWidget* divisor() { return new FacturaDivisor; }

void irAlInicio(QWidget* screen) {
    if (Navigator* navigator = Navigator::of(screen))
        navigator->pushAndRemoveUntil(ScreenRegistry::create(QStringLiteral("CustomHome")), QStringLiteral("/home"),
                                      nullptr);
}

void marcarRecibo(QWidget* screen, std::optional<qint64> facturaId) {
    // Without an id any earlier mark stays. The property name must match the one reciboDe reads.
    if (facturaId) screen->setProperty("reciboId", *facturaId);
}

// A null or unmarked screen gives nullopt, which keeps "no receipt" apart from an id of 0.
std::optional<qint64> reciboDe(const QWidget* screen) {
    const QVariant id = screen ? screen->property("reciboId") : QVariant();
    if (!id.isValid()) return std::nullopt;
    return id.toLongLong();
}

// Lists the screens marked with this receipt, the given one included if it carries the mark.
// Unmarked screens never match, as an empty optional equals no id.
QList<QWidget*> pantallasDe(QWidget* screen, qint64 facturaId) {
    QList<QWidget*> out;
    Navigator* navigator = Navigator::of(screen);
    if (!navigator) return out;
    // The stack's widgets stand in push order.
    for (int i = 0; i < navigator->count(); ++i)
        if (QWidget* w = navigator->widget(i); reciboDe(w) == facturaId) out << w;
    return out;
}

void cerrarPantallasDe(QWidget* screen, qint64 facturaId) {
    Navigator* navigator = Navigator::of(screen);
    if (!navigator) return;
    // Collected before anything is popped, because popping shifts the stack's indexes. The loop
    // then closes from the top down and spares the calling screen.
    const QList<QWidget*> pantallas = pantallasDe(screen, facturaId);
    for (auto it = pantallas.rbegin(); it != pantallas.rend(); ++it)
        if (*it != screen) navigator->popScreen(*it);
}

}  // namespace FacturaUi
