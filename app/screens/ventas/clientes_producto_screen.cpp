/*
 * Builds the list of a product's buyers from the clients and product name handed to the
 * constructor. Repeated clients are merged before they enter the model, and a delegate that reads
 * the model directly measures and paints the cards. The WhatsApp button is painted, not a child
 * widget, so the event filter works out from the pointer position whether it was hit and passes
 * the row to abrirWhatsApp. Painting and hit testing must go on sharing one rectangle helper. The
 * Excel export is a coroutine that works on local copies, since the screen can close while it
 * waits.
 */
#include "screens/ventas/clientes_producto_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QToolTip>
#include <QHelpEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/app_context.h"
#include "platform/file_opener.h"
#include "providers/pais_provider.h"
#include "screens/common/open_link.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_links.h"
#include "services/empresa_service.h"
#include "services/excel_service.h"
#include "services/http/service_exception.h"
#include "utils/contact_links.h"
#include "utils/log.h"
#include "utils/pais.h"
#include "utils/pais_formato.h"
#include "widgets/app_bar.h"
#include "widgets/export_outcome_dialog.h"
#include "widgets/paged_list_model.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

namespace {

// Initialising this constant registers the factory with ScreenLinks, which lets a caller open the
// screen without naming its class. The new screen has no parent, so whoever runs the factory takes
// over its ownership.
const bool kClientesProductoLinked = [] {
    ScreenLinks::clientesProducto().set([](std::vector<Cliente> clientes, QString producto) {
        return new ClientesProductoScreen(std::move(clientes), std::move(producto));
    });
    return true;
}();

constexpr int kClientesProductoCardHeight = 80;
constexpr int kClientesProductoWhatsApp = 30;

// A missing value and one made only of spaces both come out empty, so a single isEmpty() test
// decides whether a line is shown. sizeHint and paint both read the fields through here and so
// count the same lines.
QString clientesProductoTexto(const std::optional<QString>& value) { return value.value_or(QString()).trimmed(); }

// The trim drops the joining space when one part is missing: no first name and "López" gives
// "López". With both missing the result is empty, and the callers put "Sin nombre" or "?" in its
// place.
QString clientesProductoNombre(const Cliente& c) {
    return (c.nombres.value_or(QString()) + QLatin1Char(' ') + c.apellidos.value_or(QString())).trimmed();
}

// Cuts at a grapheme boundary, so a letter followed by a combining accent stays whole where
// left(1) would drop the accent. The fallback to 1 covers a finder that reports no boundary; an
// empty word gives an empty string.
QString clientesProductoPrimerGrafema(const QString& word) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    const qsizetype end = finder.toNextBoundary();
    return word.left(end > 0 ? end : 1).toUpper();
}

// Where the WhatsApp button sits inside a card's rectangle.
QRect clientesProductoBotonRect(const QRect& card) {
    // The argument is the whole item rectangle, margins included, because the card margins are
    // taken off here; passing the inset card would shift the button. For an item at 0,0 of 400 by
    // 80, inner runs to x 387 with its centre at y 39, so the button is 30 by 30 at 341,24.
    const QRect inner = card.adjusted(12, 6, -12, -6);
    return QRect(inner.right() - 16 - kClientesProductoWhatsApp, inner.center().y() - kClientesProductoWhatsApp / 2,
                 kClientesProductoWhatsApp, kClientesProductoWhatsApp);
}

// One client card: initials tile, name and contact lines, WhatsApp logo.
class ClientesProductoDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Set by the screen right after construction and not owned. While it is null, rows get the
    // base height and nothing is painted.
    const PagedListModel<Cliente>* model = nullptr;

    // The height has to follow what paint draws: the same fields, fonts and gaps. A line added to
    // one and not the other makes the text overflow the card or leaves a gap.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!model || !model->isItemRow(index.row())) return QSize(option.rect.width(), kClientesProductoCardHeight);
        const Cliente& c = model->at(index.row());
        const int linea = QFontMetrics(Theme::font(9.5)).height();
        int lineas = 0;
        if (!clientesProductoTexto(c.celular).isEmpty()) ++lineas;
        if (!clientesProductoTexto(c.ciudad).isEmpty()) ++lineas;
        if (const QString dir = clientesProductoTexto(c.direccion); !dir.isEmpty()) {
            // Subtracts the card margins, the tile with its gaps and the button with its gaps. The
            // result is 12 pixels less than the width paint has: at an item width of 400 this
            // gives 234 against 246. An address near the limit therefore reserves a second line
            // early rather than too late.
            const int ancho = option.rect.width() - 24 - 14 - 44 - 14 - 12 - 16 - kClientesProductoWhatsApp - 12;
            lineas += ancho > 0 && QFontMetrics(Theme::font(9.5)).horizontalAdvance(dir) > ancho ? 2 : 1;
        }
        // Here 12 is the card's outer margin above and below, 20 the text inset above and below,
        // and 2 the gap under the name. With a name line of 18 and detail lines of 15, three
        // details give 12 + 20 + 18 + 2 + 45 = 97, while one gives 67 and is raised to the minimum
        // of 80.
        const int alto = 12 + 20 + QFontMetrics(Theme::font(11, QFont::DemiBold)).height() + 2 + lineas * linea;
        return QSize(option.rect.width(), std::max(kClientesProductoCardHeight, alto));
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!model || !model->isItemRow(index.row())) return;
        const Cliente& c = model->at(index.row());
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect card = option.rect.adjusted(12, 6, -12, -6);
        const bool focused = option.state & QStyle::State_HasFocus;
        const bool hover = option.state & QStyle::State_MouseOver;
        const bool selected = option.state & QStyle::State_Selected;
        p->setPen(QPen(focused ? Theme::focusRing() : Theme::pinkBorder(), focused ? 2 : 1));
        p->setBrush(selected || hover ? Theme::lightPink() : QColor(Qt::white));
        // The half-pixel inset puts a 1-pixel border on pixel centres, which keeps it sharp under
        // antialiasing.
        p->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);

        // The initials tile: a light gradient, the letters in a pink gradient over a faint shadow.
        const QRect tile(card.left() + 14, card.center().y() - 22, 44, 44);
        QLinearGradient fondo(tile.topLeft(), tile.bottomRight());
        fondo.setColorAt(0, Qt::white);
        fondo.setColorAt(1, Theme::lightPink());
        p->setPen(QPen(Theme::pinkBorder(), 1));
        p->setBrush(fondo);
        p->drawRoundedRect(tile, 12, 12);
        const QString iniciales = ClientesProductoScreen::initialsFor(c).left(2);
        p->setFont(Theme::font(14, QFont::Bold));
        p->setPen(Theme::faded(Theme::purple()));
        p->drawText(tile.translated(1, 2), Qt::AlignCenter, iniciales);
        // Both ends have the same y, so the colour changes only from left to right. Gradient
        // points are in the painter's coordinates, not the tile's, and so must be derived from the
        // tile's position.
        QLinearGradient letras(tile.left() + 8, 0, tile.right() - 8, 0);
        letras.setColorAt(0, Theme::accentStrong());
        letras.setColorAt(1, Theme::initialsInkDeep());
        p->setPen(QPen(QBrush(letras), 1));
        p->drawText(tile, Qt::AlignCenter, iniciales);

        const QRect boton = clientesProductoBotonRect(option.rect);
        p->drawPixmap(boton, QPixmap(QStringLiteral(":/images/icons/whatsapp.png")));

        const int left = tile.right() + 14;
        // Ends 12 pixels before the button, so long texts are elided instead of running under the
        // logo.
        const QRect texto(left, card.top() + 10, boton.left() - 12 - left, card.height() - 20);
        QString nombre = clientesProductoNombre(c);
        if (nombre.isEmpty()) nombre = QStringLiteral("Sin nombre");
        QFont fuerte = Theme::font(11, QFont::DemiBold);
        p->setFont(fuerte);
        p->setPen(Theme::text());
        QFontMetrics fm(fuerte);
        int y = texto.top();
        p->drawText(QRect(texto.left(), y, texto.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    fm.elidedText(Theme::displayable(nombre), Qt::ElideRight, texto.width()));
        y += fm.height() + 2;
        QFont normal = Theme::font(9.5);
        p->setFont(normal);
        p->setPen(Theme::mutedText());
        QFontMetrics fn(normal);
        QStringList lineas;
        if (const QString cel = clientesProductoTexto(c.celular); !cel.isEmpty())
            lineas << QStringLiteral("Celular: ") + cel;
        if (const QString ciudad = clientesProductoTexto(c.ciudad); !ciudad.isEmpty()) lineas << ciudad;
        for (const QString& l : lineas) {
            p->drawText(QRect(texto.left(), y, texto.width(), fn.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        fn.elidedText(l, Qt::ElideRight, texto.width()));
            y += fn.height();
        }
        if (const QString dir = clientesProductoTexto(c.direccion); !dir.isEmpty()) {
            // At most two lines, the second cut with an ellipsis.
            const int lineasDir = 2;
            QString primera = dir;
            QString segunda;
            if (lineasDir == 2 && fn.horizontalAdvance(dir) > texto.width()) {
                // Shortens the address one character at a time until the prefix fits the first
                // line.
                int corte = dir.size();
                while (corte > 0 && fn.horizontalAdvance(dir.left(corte)) > texto.width()) --corte;
                // Moves the cut back to a space so that words stay whole. The search starts at the
                // cut itself, so a space right after the fitting prefix counts: if "Calle 10" just
                // fits from "Calle 10 Norte", the cut stays at 8 and "Norte" goes below. Without a
                // space the word is split where the width ends.
                const int blanco = dir.lastIndexOf(u' ', corte);
                if (blanco > 0) corte = blanco;
                primera = dir.left(corte);
                segunda = dir.mid(corte).trimmed();
            }
            p->drawText(QRect(texto.left(), y, texto.width(), fn.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        fn.elidedText(primera, Qt::ElideRight, texto.width()));
            y += fn.height();
            if (!segunda.isEmpty())
                p->drawText(QRect(texto.left(), y, texto.width(), fn.height()), Qt::AlignLeft | Qt::AlignVCenter,
                            fn.elidedText(segunda, Qt::ElideRight, texto.width()));
        }
        p->restore();
    }
};

}  // namespace

// The list must exist before the event filters are installed, since eventFilter compares against
// m_list, and the delegate needs the model before the view asks it for sizes.
ClientesProductoScreen::ClientesProductoScreen(std::vector<Cliente> clientes, QString producto, QWidget* parent)
    : QWidget(parent), m_clientes(std::move(clientes)), m_producto(std::move(producto)) {
    (void)kClientesProductoLinked;
    setObjectName(QStringLiteral("ClientesProductoScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The width is not final before the screen is laid out; resizeEvent sets the title again with
    // the real one. The tooltip keeps the full product name when the title is cut.
    m_bar = new AppBar(tituloPara(m_producto, width()), AppBar::Leading::Back);
    m_bar->setToolTip(m_producto);
    m_export = m_bar->addAction(QStringLiteral("file_download"), QStringLiteral("Exportar a Excel"));
    m_export->setObjectName(QStringLiteral("exportarExcel"));
    layout->addWidget(m_bar);

    auto* strip = new QWidget;
    strip->setObjectName(QStringLiteral("totalClientes"));
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(20, 12, 20, 8);
    auto* label = new QLabel(QStringLiteral("Total de clientes únicos"));
    label->setFont(Theme::font(11, QFont::DemiBold));
    stripLayout->addWidget(label, 1);
    m_total = new QLabel;
    m_total->setObjectName(QStringLiteral("totalClientesPill"));
    Theme::setSurface(m_total, "pink");
    m_total->setContentsMargins(12, 3, 12, 3);
    m_total->setFont(Theme::font(11, QFont::Bold));
    stripLayout->addWidget(m_total);
    layout->addWidget(strip);

    m_model = new PagedListModel<Cliente>(
        [](const Cliente& c) {
            const QString n = clientesProductoNombre(c);
            return n.isEmpty() ? QStringLiteral("Sin nombre") : n;
        },
        {}, this);
    // The total is taken from the merged list, so it agrees with the rows on show and not with the
    // raw list received.
    const std::vector<Cliente> unicos = clientesUnicos();
    m_model->setItems(QList<Cliente>(unicos.begin(), unicos.end()));
    m_total->setText(QString::number(unicos.size()));

    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("clientesList"));
    m_list->setAccessibleName(QStringLiteral("Clientes"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    auto* delegate = new ClientesProductoDelegate(m_list);
    delegate->model = m_model;
    m_list->setItemDelegate(delegate);
    m_list->setModel(m_model);
    // Mouse and tooltip events reach the viewport, while key presses reach the list itself, so
    // both need the filter.
    m_list->viewport()->installEventFilter(this);
    m_list->installEventFilter(this);
    // Gives the list a current row from the start, so Enter or Space works without choosing a
    // client first.
    if (m_model->rowCount() > 0) m_list->setCurrentIndex(m_model->index(0));
    layout->addWidget(m_list, 1);

    connect(m_export, &QToolButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al exportar a Excel: "), exportClientesToExcel()); });
}

// The hash maps an id to its index in the output; indexes stay valid as the vector grows because
// nothing is erased. For ids 5, 7, 5 the third record overwrites index 0, and the result is the
// later 5 followed by 7.
std::vector<Cliente> ClientesProductoScreen::clientesUnicos(const std::vector<Cliente>& clientes) {
    std::vector<Cliente> out;
    QHash<qint64, size_t> posicion;
    for (const Cliente& c : clientes) {
        if (!c.id) continue;
        const auto it = posicion.constFind(*c.id);
        if (it != posicion.constEnd()) {
            out[*it] = c;
        } else {
            posicion.insert(*c.id, out.size());
            out.push_back(c);
        }
    }
    return out;
}

// Takes the first and last words and ignores those between: "Ana María López" gives "AL", "Ana"
// gives "A", and a client without a name gives "?".
QString ClientesProductoScreen::initialsFor(const Cliente& cliente) {
    const QString junto = clientesProductoNombre(cliente);
    if (junto.isEmpty()) return QStringLiteral("?");
    static const QRegularExpression blancos(QStringLiteral("\\s+"));
    const QStringList partes = junto.split(blancos, Qt::SkipEmptyParts);
    if (partes.isEmpty()) return QStringLiteral("?");
    QString out = clientesProductoPrimerGrafema(partes.first());
    if (partes.size() >= 2) out += clientesProductoPrimerGrafema(partes.last());
    return out.isEmpty() ? QStringLiteral("?") : out;
}

// Both limits are inclusive: 30 characters stay whole at any width, and 31 are cut at a width of
// 850 but not at 851.
QString ClientesProductoScreen::tituloPara(const QString& producto, int ancho) {
    if (ancho <= 850 && producto.size() > 30) return producto.left(30) + QStringLiteral("...");
    return producto;
}

std::optional<QUrl> ClientesProductoScreen::enlaceWhatsApp(const Cliente& cliente, const QString& pais) {
    const QString celular = cliente.celular.value_or(QString()).trimmed();
    if (PaisFormato::digitsOf(celular).isEmpty()) return std::nullopt;
    // A number stored with its own "+", or with her country's code before a
    // whole national number ("573001234567"), already names its country.
    const Pais& p = Pais::de(pais);
    const QString digitos = PaisFormato::digitsOf(celular);
    const QString codigo = PaisFormato::digitsOf(p.prefijo);
    // Length and prefix must both match. With code 57 and ten national digits, "573001234567" has
    // 2 + 10 digits and gets no prefix, while "5712345678" has only ten and still gets it. When
    // digitosTelefono is 0 the length can't be checked, and only a leading "+" counts.
    const bool conCodigo =
        celular.startsWith(u'+') ||
        (p.digitosTelefono > 0 && digitos.size() == codigo.size() + p.digitosTelefono && digitos.startsWith(codigo));
    return ContactLinks::whatsApp(conCodigo ? QString() : p.prefijo, celular);
}

QString ClientesProductoScreen::totalText() const { return m_total->text(); }

// Reached from the mouse and from the keyboard. The row is checked first because the model can
// hold rows that are not clients, and the country is read at each call, so a change of country
// applies to the next link.
void ClientesProductoScreen::abrirWhatsApp(int row) {
    if (!m_model->isItemRow(row)) return;
    const Cliente& c = m_model->at(row);
    const std::optional<QUrl> url = enlaceWhatsApp(c, PaisProvider::instance().pais());
    if (!url) {
        SnackBar::warning(this, QStringLiteral("Este cliente no tiene un celular registrado"));
        return;
    }
    openContactOrCopy(this, *url, clientesProductoTexto(c.celular), QStringLiteral("No se pudo abrir WhatsApp"));
}

// The guard is tested before the screen is used again after a wait, as it may have been closed
// meanwhile.
QCoro::Task<> ClientesProductoScreen::exportClientesToExcel() {
    ScreenGuard guard(this);
    // These copies live in the coroutine, so the export can finish writing without reading members
    // of a closed screen.
    const std::vector<Cliente> unicos = clientesUnicos();
    const QString producto = m_producto;
    QString path;
    try {
        EmpresaService empresas;
        auto loading = empresas.obtenerEmpresas();
        const ServiceResultOf<std::vector<Empresa>> answer = co_await std::move(loading);
        std::vector<Empresa> lista;
        // An unsuccessful answer leaves the company list empty and the export goes on; only an
        // exception stops it.
        if (answer.success && answer.data) lista = *answer.data;
        ExcelService excel;
        auto writing = excel.exportClientesxProductoToExcel(unicos, producto, std::move(lista));
        path = co_await std::move(writing);
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "exportar clientes del producto:" << failureText(e);
        if (guard) SnackBar::show(this, QStringLiteral("Error al exportar a Excel"));
        co_return;
    }
    // If the screen has closed, the written file is not opened. The opening is outside the try
    // block, so an exception from it goes to whoever awaits the task.
    if (!guard) co_return;
    auto abriendo = abrirExportacion(this, path);
    co_await std::move(abriendo);
}

void ClientesProductoScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_bar->setTitle(tituloPara(m_producto, width()));
}

// Returning true consumes the event, so the list does not handle it as well; events not matched
// here go on as usual. The pointer position and visualRect are both in viewport coordinates and
// can be compared directly.
bool ClientesProductoScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list->viewport() && event->type() == QEvent::ToolTip) {
        auto* he = static_cast<QHelpEvent*>(event);
        const QModelIndex index = m_list->indexAt(he->pos());
        if (index.isValid() && clientesProductoBotonRect(m_list->visualRect(index)).contains(he->pos())) {
            QToolTip::showText(he->globalPos(), QStringLiteral("Abrir WhatsApp"), m_list->viewport());
            return true;
        }
    }
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        const QModelIndex index = m_list->indexAt(me->position().toPoint());
        if (index.isValid() &&
            clientesProductoBotonRect(m_list->visualRect(index)).contains(me->position().toPoint())) {
            abrirWhatsApp(index.row());
            return true;
        }
    }
    // Keys act on the current row, wherever the pointer is, which makes the painted button usable
    // without a mouse.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
            m_list->currentIndex().isValid()) {
            abrirWhatsApp(m_list->currentIndex().row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
