/*
 * Loads the months' sales as JSON, from the cache when it holds a non-empty list and from the
 * service otherwise, and shows one expandable card per month that has sales. cargarDatos fills
 * m_ventas, resets the year filter and picks the open month; reconstruirTarjetas then builds the
 * cards and the foot's sums, and mostrar chooses the page to show. That order matters, because
 * mostrar reads the cards to tell an empty screen from a list. Cards and tiles decide nothing
 * themselves: they emit signals, and the screen answers by changing m_expandedId or by pushing an
 * invoice or product screen. The year dialog hands back a selection that goes through
 * aplicarFiltro, which rebuilds the cards from the same m_ventas.
 */
#include "screens/ventas/ventas_mensuales_screen.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/app_context.h"
#include "platform/preferences.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_registry.h"
#include "services/cache_service.h"
#include "services/factura_service.h"
#include "services/http/service_exception.h"
#include "services/session.h"
#include "services/storage_service.h"
#include "utils/log.h"
#include "utils/utils.h"
#include "widgets/app_bar.h"
#include "widgets/modal_overlay.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

namespace {

using models::Json;

// The registration is a side effect of initializing this constant at program start; the value
// itself is not read here, hence the attribute.
[[maybe_unused]] const bool kVentasMensualesRegistered =
    ScreenRegistry::registerScreen(QStringLiteral("VentasMensualesScreen"), [] { return new VentasMensualesScreen; });

// The values are used as indexes into m_body, so they must keep the order in which the constructor
// adds the pages.
enum VentasMensualesPagina { kVentasMensualesCargando, kVentasMensualesVacio, kVentasMensualesLista };

// Widest the column of cards may grow, in pixels; the list stops stretching with the window beyond
// it.
constexpr int kVentasMensualesAnchoMaximo = 960;

// These texts are at once the visible labels, the end of each tile's object name and the key by
// which the screen chooses what a tile opens, so two tiles must not share one.
const QString kVentasMensualesTileAbonos = QStringLiteral("Total Abonos");
const QString kVentasMensualesTileSaldo = QStringLiteral("Total Saldo");
const QString kVentasMensualesTileRecibos = QStringLiteral("Recibos");
const QString kVentasMensualesTileProductos = QStringLiteral("Productos");

// Gives 0 for a venta that is no object and for a missing or non-numeric value, so a number stored
// as text also counts as 0.
double ventasMensualesNumero(const Json& venta, const char* clave) {
    if (!venta.is_object()) return 0;
    const auto it = venta.find(clave);
    return it != venta.end() && it->is_number() ? it->get<double>() : 0;
}

// Unlike ventasMensualesNumero it tells "missing" from 0, which the callers need to refuse a month
// without a date. Fractions are cut toward zero: 3.0 gives 3 and 3.9 gives 3.
std::optional<int> ventasMensualesEntero(const Json& venta, const char* clave) {
    if (!venta.is_object()) return std::nullopt;
    const auto it = venta.find(clave);
    if (it == venta.end() || !it->is_number()) return std::nullopt;
    return it->is_number_integer() ? int(it->get<qint64>()) : int(it->get<double>());
}

// A year or month as plain decimal text.
QString ventasMensualesTexto(const Json& venta, const char* clave) {
    if (!venta.is_object()) return {};
    const auto it = venta.find(clave);
    if (it == venta.end() || it->is_null()) return {};
    if (it->is_number_integer()) return QString::number(it->get<qint64>());
    // A whole number held as a float must read the same as an integer, since ids are built from
    // this text: 2024.0 and 2024 both give "2024".
    if (it->is_number_float() && std::floor(it->get<double>()) == it->get<double>())
        return QString::number(qint64(it->get<double>()));
    if (it->is_string()) return models::toQString(it->get<std::string>());
    return models::jsonTextForm(*it);
}

// Counts the entries without looking into them; anything but an array counts as 0.
qint64 ventasMensualesItems(const Json& venta) {
    if (!venta.is_object()) return 0;
    const auto it = venta.find("items");
    return it != venta.end() && it->is_array() ? qint64(it->size()) : 0;
}

// The month's header: title on the left, the month's total and the arrow on
// the right. Enter and Space toggle it.
class VentasMensualesHeader : public QAbstractButton {
public:
    VentasMensualesHeader(QString titulo, QString total, QWidget* parent = nullptr)
        : QAbstractButton(parent), m_total(std::move(total)) {
        setText(titulo);
        // Being checkable, the button flips its own state on a click; the card puts that back
        // before the screen decides.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(titulo);
        setMinimumHeight(60);
    }
    QSize sizeHint() const override { return QSize(320, 60); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The focus ring wins over the hover fill, so a focused header under the mouse shows just
        // the ring.
        if (hasFocus()) {
            p.setPen(QPen(Theme::focusRing(), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 10, 10);
        } else if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::lightPink());
            p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 10, 10);
        }
        // Laid out from the right: arrow, total, then the title in what is left. At a width of
        // 320, r runs from 16 to 307 and the arrow starts at 283; a total 80 wide starts at 195,
        // and the title gets 292 - 24 - 20 - 80 = 168 pixels, ending 11 short of it.
        const QRect r = rect().adjusted(16, 0, -12, 0);
        const int flecha = 24;
        p.setFont(Theme::font(11.5, QFont::Bold));
        const QFontMetrics fmTotal(p.font());
        // Measured with the bold font just set on the painter; the 4 extra pixels are slack so the
        // amount is not clipped. The title gives way to it and is elided.
        const int anchoTotal = fmTotal.horizontalAdvance(m_total) + 4;
        p.setPen(Theme::purpleText());
        p.drawText(QRect(r.right() - flecha - 8 - anchoTotal, r.top(), anchoTotal, r.height()),
                   Qt::AlignVCenter | Qt::AlignRight, m_total);
        p.setFont(Theme::font(11.5, QFont::DemiBold));
        p.setPen(Theme::brandDark());
        const QRect tituloRect(r.left(), r.top(), r.width() - flecha - 20 - anchoTotal, r.height());
        p.drawText(tituloRect, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(p.font()).elidedText(text(), Qt::ElideRight, tituloRect.width()));
        p.drawPixmap(
            r.right() - flecha, r.center().y() - flecha / 2,
            Theme::iconPixmap(isChecked() ? QStringLiteral("keyboard_arrow_up") : QStringLiteral("keyboard_arrow_down"),
                              Theme::purple(), flecha));
    }

private:
    QString m_total;
};

// One tile of an open month: icon, label with a small arrow, and the value.
class VentasMensualesTile : public QAbstractButton {
public:
    VentasMensualesTile(QColor color, QString icono, const QString& label, QString valor, QWidget* parent = nullptr)
        : QAbstractButton(parent), m_color(std::move(color)), m_icono(std::move(icono)), m_valor(std::move(valor)) {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // The value is painted by hand and is not part of text(), so it is added here for screen
        // readers.
        setAccessibleName(label + QStringLiteral(": ") + m_valor);
        setMinimumHeight(76);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QString valor() const { return m_valor; }
    QSize sizeHint() const override { return QSize(160, 76); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset of 1.5 leaves room for the 2 pixel focus pen, which reaches 1 pixel outside
        // the path it follows.
        const QRectF caja = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        QColor fondo = m_color;
        // The fill is the tile's own colour at about 11% opacity (28 of 255), or 18% (46 of 255)
        // under the mouse.
        fondo.setAlpha(underMouse() ? 46 : 28);
        p.setBrush(fondo);
        QColor borde = m_color;
        borde.setAlpha(90);
        p.setPen(hasFocus() ? QPen(Theme::focusRing(), 2) : QPen(borde, 1));
        p.drawRoundedRect(caja, 12, 12);
        const int icono = 22;
        p.drawPixmap(12, 12, Theme::iconPixmap(m_icono, m_color, icono));
        p.setFont(Theme::font(9.5, QFont::Medium));
        p.setPen(Theme::mutedText());
        const QFontMetrics fm(p.font());
        const int xLabel = 12 + icono + 8;
        // The 30 pixels held back are for the small arrow that follows the text. At a width of 160
        // the label starts at 42 and gets at most 88, so the arrow starts at 132 at the latest and
        // ends at 144, inside the right margin.
        const QString label = fm.elidedText(text(), Qt::ElideRight, width() - xLabel - 30);
        p.drawText(QRect(xLabel, 12, width() - xLabel - 12, icono), Qt::AlignVCenter | Qt::AlignLeft, label);
        p.drawPixmap(xLabel + fm.horizontalAdvance(label) + 2, 12 + (icono - 16) / 2,
                     Theme::iconPixmap(QStringLiteral("arrow_forward_ios"), Theme::mutedText(), 12));
        p.setFont(Theme::font(12, QFont::Bold));
        p.setPen(Theme::text());
        const QRect valorRect(12, 40, width() - 24, 26);
        p.drawText(valorRect, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(p.font()).elidedText(m_valor, Qt::ElideRight, valorRect.width()));
    }

private:
    QColor m_color;
    QString m_icono;
    QString m_valor;
};

// "Filtrar por año": "Todos" and one box per year; "Aplicar" answers the
// selection, anything else closes it leaving the filter as it was.
class VentasMensualesFiltroAnios : public ModalOverlay {
public:
    // The dialog works on its own copies of the years and the selection, so nothing reaches the
    // screen until "Aplicar" finishes with a map.
    VentasMensualesFiltroAnios(QWidget* context, QList<int> anios, QList<int> seleccion, bool todos)
        : ModalOverlay(context, Placement::Center),
          m_anios(std::move(anios)),
          m_seleccion(std::move(seleccion)),
          m_todos(todos) {
        setObjectName(QStringLiteral("filtroAniosDialog"));
        setPanelWidth(340);
        auto* column = new QVBoxLayout;
        column->setContentsMargins(20, 14, 14, 16);
        column->setSpacing(8);
        auto* titleRow = new QHBoxLayout;
        auto* title = new QLabel(QStringLiteral("Filtrar por año"));
        title->setObjectName(QStringLiteral("filtroAniosTitulo"));
        title->setFont(Theme::font(13, QFont::Bold));
        titleRow->addWidget(title, 1);
        auto* cerrar = AppBar::iconButton(QStringLiteral("close"), QStringLiteral("Cerrar"), Theme::mutedText(), 20);
        cerrar->setObjectName(QStringLiteral("filtroAniosCerrar"));
        cerrar->setFocusPolicy(Qt::StrongFocus);
        // Finishes without a map, which mostrarDialogoFiltroAnios takes as "no change".
        connect(cerrar, &QToolButton::clicked, this, [this] { finish(); });
        titleRow->addWidget(cerrar);
        column->addLayout(titleRow);

        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* lista = new QWidget;
        auto* listaLayout = new QVBoxLayout(lista);
        listaLayout->setContentsMargins(0, 0, 0, 0);
        listaLayout->setSpacing(2);
        m_boxTodos = new QCheckBox(QStringLiteral("Todos"));
        m_boxTodos->setObjectName(QStringLiteral("filtroTodos"));
        listaLayout->addWidget(m_boxTodos);
        for (int anio : m_anios) {
            auto* box = new QCheckBox(QString::number(anio));
            box->setObjectName(QStringLiteral("filtroAnio_%1").arg(anio));
            listaLayout->addWidget(box);
            m_boxes << box;
            connect(box, &QCheckBox::toggled, this, [this, anio](bool on) {
                if (on && !m_seleccion.contains(anio)) m_seleccion << anio;
                if (!on) m_seleccion.removeAll(anio);
                m_todos = m_seleccion.size() == m_anios.size();
                redibujar();
            });
        }
        listaLayout->addStretch();
        scroll->setWidget(lista);
        scroll->setMaximumHeight(320);
        scroll->setMinimumHeight(std::min(320, 34 * int(m_anios.size() + 1)));
        column->addWidget(scroll);
        // Ticking selects all the years and unticking clears them. Applying an empty selection
        // does not empty the screen: getVentasFiltradas treats it as no filter.
        connect(m_boxTodos, &QCheckBox::toggled, this, [this](bool on) {
            m_todos = on;
            m_seleccion = on ? m_anios : QList<int>();
            redibujar();
        });

        auto* aplicar = new QPushButton(QStringLiteral("Aplicar"));
        aplicar->setObjectName(QStringLiteral("filtroAplicar"));
        Theme::setVariant(aplicar, QStringLiteral("filled"));
        aplicar->setMinimumHeight(40);
        connect(aplicar, &QPushButton::clicked, this, [this] {
            // The years are wrapped as variants because the dialog's result travels as a QVariant.
            QVariantList anios;
            for (int a : m_seleccion) anios << a;
            finish(QVariantMap{{QStringLiteral("anios"), anios}, {QStringLiteral("todos"), m_todos}});
        });
        column->addWidget(aplicar);
        panelLayout()->addLayout(column);
        setEnterAction([aplicar] { aplicar->click(); });
        setInitialFocus(m_boxTodos);
        // Sets the boxes to the filter in force; it has to wait until all of them exist.
        redibujar();
    }

private:
    void redibujar() {
        {
            const QSignalBlocker block(m_boxTodos);
            m_boxTodos->setChecked(m_todos);
        }
        for (int i = 0; i < m_boxes.size(); ++i) {
            const QSignalBlocker block(m_boxes[i]);
            // m_boxes and m_anios run in parallel: the constructor adds one box per year in the
            // same order, so index i means the same year in both.
            m_boxes[i]->setChecked(m_seleccion.contains(m_anios[i]));
        }
    }

    QList<int> m_anios;
    QList<int> m_seleccion;
    bool m_todos;
    QCheckBox* m_boxTodos = nullptr;
    QList<QCheckBox*> m_boxes;
};

// The note over saved figures, with the day of their last full refresh
// when it is known.
QString avisoDeGuardadas() {
    const std::optional<QString> sello =
        AppContext::instance().preferences().getString(CacheService::kVentasLastUpdate);
    // A missing stamp and one that cannot be parsed end the same way, in the note without a date.
    const std::optional<QDateTime> guardadas = sello ? models::parseIsoDate(*sello) : std::nullopt;
    if (!guardadas) return QStringLiteral("Son las últimas cifras guardadas: pueden no estar al día.");
    // The day is taken in local time: a stamp in another zone could otherwise show the
    // neighbouring day when it falls near midnight. It is written without padding, as in 5/3/2024.
    const QDate dia = guardadas->toLocalTime().date();
    return QStringLiteral("Son las cifras guardadas el %1/%2/%3: pueden no estar al día.")
        .arg(dia.day())
        .arg(dia.month())
        .arg(dia.year());
}

// Builds one figure of the foot, the value above its caption. The value label is handed back
// through `valor` and stays blank until reconstruirTarjetas writes to it; the returned box becomes
// its parent and has to be placed in a layout by the caller.
QWidget* ventasMensualesPie(const QString& caption, QLabel** valor, const char* nombre) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    *valor = new QLabel;
    (*valor)->setObjectName(QString::fromLatin1(nombre));
    (*valor)->setFont(Theme::font(13, QFont::Bold));
    (*valor)->setAlignment(Qt::AlignCenter);
    column->addWidget(*valor);
    auto* label = new QLabel(caption);
    label->setFont(Theme::font(9));
    label->setAlignment(Qt::AlignCenter);
    Theme::setRole(label, "hint");
    column->addWidget(label);
    return box;
}

}  // namespace

// --- Month card --------------------------------------------------------------

QString VentasMensualesCard::tituloDe(const Json& venta) {
    // The first day of the month stands in for the whole month so that QLocale can spell it in
    // Spanish: anio 2024 and mes 3 give "Marzo 2024". Without either number the title is empty.
    const std::optional<int> anio = ventasMensualesEntero(venta, "anio");
    const std::optional<int> mes = ventasMensualesEntero(venta, "mes");
    if (!anio || !mes) return QString();
    const QDate fecha(*anio, *mes, 1);
    return Utils::capitalize(QLocale(QLocale::Spanish).toString(fecha, QStringLiteral("MMMM yyyy")));
}

VentasMensualesCard::VentasMensualesCard(const Json& venta, bool expandida, QWidget* parent)
    : QWidget(parent), m_id(VentasMensualesScreen::ventaId(venta)), m_titulo(tituloDe(venta)) {
    setObjectName(
        QStringLiteral("venta_%1_%2").arg(m_id, expandida ? QStringLiteral("true") : QStringLiteral("false")));
    // A plain QWidget subclass does not paint a style sheet background unless this attribute is
    // set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("VentasMensualesCard { background: white; border: 1px solid %1; border-radius: 14px; }")
            .arg(Theme::pinkBorder().name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(0);
    const double total = ventasMensualesNumero(venta, "total");
    const double abonos = ventasMensualesNumero(venta, "totalAbonos");
    m_header = new VentasMensualesHeader(m_titulo, Utils::formatCurrency(total));
    m_header->setObjectName(QStringLiteral("ventaHeader"));
    column->addWidget(m_header);

    m_cuerpo = new QWidget;
    auto* grid = new QGridLayout(m_cuerpo);
    grid->setContentsMargins(12, 4, 12, 12);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    const qint64 recibos = ventasMensualesEntero(venta, "cantidadRecibos").value_or(0);
    struct Tile {
        QColor color;
        const char* icono;
        QString label;
        QString valor;
    };
    // The balance is worked out here from the month's two sums: a total of 1000 with 400 paid
    // shows 600.
    const Tile tiles[] = {
        {Theme::paidGreen(), "payments", kVentasMensualesTileAbonos, Utils::formatCurrency(abonos)},
        {Theme::strongPink(), "account_balance_wallet", kVentasMensualesTileSaldo,
         Utils::formatCurrency(total - abonos)},
        {Theme::purple(), "receipt_long", kVentasMensualesTileRecibos, QString::number(recibos)},
        {Theme::carteraProxima(), "inventory_2", kVentasMensualesTileProductos,
         QString::number(ventasMensualesItems(venta))},
    };
    int i = 0;
    for (const Tile& t : tiles) {
        auto* tile = new VentasMensualesTile(t.color, QString::fromLatin1(t.icono), t.label, t.valor);
        tile->setObjectName(QStringLiteral("tile_") + t.label);
        // The label is copied into the lambda because `tiles` is gone once the constructor ends.
        connect(tile, &QAbstractButton::clicked, this, [this, label = t.label] { Q_EMIT tileActivated(label); });
        // Two tiles per row: index 0 and 1 fill the first row, 2 and 3 the second.
        grid->addWidget(tile, i / 2, i % 2);
        m_tiles << tile;
        ++i;
    }
    column->addWidget(m_cuerpo);
    setExpanded(expandida);
    connect(m_header, &QAbstractButton::clicked, this, [this] {
        // The screen decides; the header shows what it decided.
        const bool abrir = !m_expandida;
        // The click has already flipped the header's checked state, so it is set back to the
        // card's real one. The arrow then changes only when setExpanded is called.
        m_header->setChecked(m_expandida);
        Q_EMIT expansionChanged(abrir);
    });
}

// Moves the flag, the object name, the arrow and the body together, so they cannot disagree.
// setChecked does not emit clicked, so calling this from the screen does not come back as another
// expansionChanged.
void VentasMensualesCard::setExpanded(bool expandida) {
    m_expandida = expandida;
    setObjectName(
        QStringLiteral("venta_%1_%2").arg(m_id, expandida ? QStringLiteral("true") : QStringLiteral("false")));
    m_header->setChecked(expandida);
    m_cuerpo->setVisible(expandida);
}

// Looks for the exact label and returns null when no tile has it.
QAbstractButton* VentasMensualesCard::tile(const QString& label) const {
    for (QAbstractButton* t : m_tiles)
        if (t->text() == label) return t;
    return nullptr;
}

QString VentasMensualesCard::tileValue(const QString& label) const {
    // The cast holds because m_tiles is filled with nothing but VentasMensualesTile, and a null
    // from tile() stays null. The class has no Q_OBJECT, so qobject_cast is not available for it.
    auto* t = static_cast<VentasMensualesTile*>(tile(label));
    return t ? t->valor() : QString();
}

// --- Screen ------------------------------------------------------------------

VentasMensualesScreen::VentasMensualesScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("VentasMensualesScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new AppBar(QStringLiteral("Ventas mensuales"), AppBar::Leading::Back);
    connect(bar, &AppBar::backRequested, this, &VentasMensualesScreen::volver);
    m_filtro = bar->addAction(QStringLiteral("filter_list"), QStringLiteral("Filtrar por año"));
    m_filtro->setObjectName(QStringLiteral("filtrarPorAnio"));
    connect(m_filtro, &QToolButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error: "), mostrarDialogoFiltroAnios()); });
    layout->addWidget(bar);

    // Pages go in as loading, empty, list; the page enum depends on this order.
    m_body = new QStackedWidget;
    m_body->setObjectName(QStringLiteral("ventasMensualesBody"));
    auto* cargando = new QWidget;
    (new QVBoxLayout(cargando))->addWidget(new Spinner(40), 0, Qt::AlignCenter);
    m_body->addWidget(cargando);

    auto* vacio = new QWidget;
    vacio->setObjectName(QStringLiteral("ventasMensualesVacio"));
    auto* vacioLayout = new QVBoxLayout(vacio);
    vacioLayout->addStretch();
    vacioLayout->addWidget(Theme::iconLabel(QStringLiteral("bar_chart"), Theme::grey(), 64), 0, Qt::AlignHCenter);
    auto* vacioTexto = new QLabel(QStringLiteral("No hay datos disponibles"));
    vacioTexto->setFont(Theme::font(12));
    vacioTexto->setAlignment(Qt::AlignCenter);
    Theme::setRole(vacioTexto, "hint");
    vacioLayout->addWidget(vacioTexto);
    vacioLayout->addStretch();
    m_body->addWidget(vacio);

    auto* lista = new QWidget;
    auto* listaLayout = new QVBoxLayout(lista);
    listaLayout->setContentsMargins(0, 0, 0, 0);
    listaLayout->setSpacing(0);
    // The notice and the foot live inside the list page, so they are not seen while the loading or
    // empty page is up, whatever their own visibility.
    m_aviso = new QLabel;
    m_aviso->setObjectName(QStringLiteral("ventasMensualesAviso"));
    m_aviso->setWordWrap(true);
    m_aviso->setAlignment(Qt::AlignCenter);
    m_aviso->setFont(Theme::font(10, QFont::DemiBold));
    m_aviso->setContentsMargins(16, 8, 16, 8);
    m_aviso->setAttribute(Qt::WA_StyledBackground);
    m_aviso->setStyleSheet(QStringLiteral("#ventasMensualesAviso { background: %1; color: %2; }")
                               .arg(Theme::lightPink().name(), Theme::brandDark().name()));
    m_aviso->hide();
    listaLayout->addWidget(m_aviso);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("ventasMensualesLista"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* contenido = new QWidget;
    auto* centro = new QHBoxLayout(contenido);
    centro->setContentsMargins(16, 12, 16, 16);
    auto* columna = new QWidget;
    columna->setMaximumWidth(kVentasMensualesAnchoMaximo);
    m_column = new QVBoxLayout(columna);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(10);
    // The trailing stretch keeps a few cards at the top instead of spread over the height; cards
    // are inserted before it by position.
    m_column->addStretch();
    centro->addWidget(columna);
    m_scroll->setWidget(contenido);
    listaLayout->addWidget(m_scroll, 1);

    m_foot = new QFrame;
    m_foot->setObjectName(QStringLiteral("ventasMensualesPie"));
    m_foot->setAttribute(Qt::WA_StyledBackground);
    m_foot->setStyleSheet(QStringLiteral("#ventasMensualesPie { background: %1; border-top: 1px solid %2; }")
                              .arg(Theme::lightPink().name(), Theme::pinkBorder().name()));
    auto* pie = new QHBoxLayout(m_foot);
    pie->setContentsMargins(16, 10, 16, 12);
    pie->addWidget(ventasMensualesPie(QStringLiteral("Recibos"), &m_footRecibos, "pieRecibos"), 1);
    auto* divisor = new QFrame;
    divisor->setFixedSize(1, 36);
    divisor->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::pinkBorder().name()));
    pie->addWidget(divisor);
    pie->addWidget(ventasMensualesPie(QStringLiteral("Total ventas"), &m_footTotal, "pieTotal"), 1);
    listaLayout->addWidget(m_foot);
    m_body->addWidget(lista);
    layout->addWidget(m_body, 1);

    // Needs the stack, the foot and the notice to exist, so it comes after the whole layout is
    // built.
    mostrar();
    // On the next turn, once the screen is on the stack: a load that fails at
    // once must find the window for its message.
    QTimer::singleShot(0, this, [this] { runAction(this, QStringLiteral("Error al cargar datos: "), cargarDatos()); });
}

// The id has no padding, as in "2024-3". It is what storage remembers as the open month, what
// card() looks up and the key of m_items, so a change of format would orphan the stored value.
QString VentasMensualesScreen::ventaId(const Json& venta) {
    return ventasMensualesTexto(venta, "anio") + QLatin1Char('-') + ventasMensualesTexto(venta, "mes");
}

// Takes the end of the same range whose start abrirFacturas uses, so both bounds come from one
// calculation.
QDateTime VentasMensualesScreen::getLastDayOfMonth(int anio, int mes) {
    return FacturaService::rangoMes(anio, mes).second;
}

// One sign of activity is enough: receipts, a total other than 0 (a negative one counts too) or
// listed items. Months that fail this get no card and do not put their year in the filter.
bool VentasMensualesScreen::tieneVentas(const Json& venta) {
    return ventasMensualesEntero(venta, "cantidadRecibos").value_or(0) > 0 ||
           ventasMensualesNumero(venta, "total") != 0 || ventasMensualesItems(venta) > 0;
}

// The pointers lead into *m_ventas and are good only while that list lives; whoever keeps one must
// also hold the shared list. Order is that of the list.
std::vector<const Json*> VentasMensualesScreen::getVentasFiltradas() const {
    std::vector<const Json*> out;
    // An empty selection means all years, the same as the flag.
    const bool todas = m_allYearsFlag || m_selectedYears.isEmpty();
    for (const Json& venta : *m_ventas) {
        if (!tieneVentas(venta)) continue;
        if (!todas) {
            const std::optional<int> anio = ventasMensualesEntero(venta, "anio");
            // Under a year filter a month without a readable year is dropped, though it shows when
            // all years do.
            if (!anio || !m_selectedYears.contains(*anio)) continue;
        }
        out.push_back(&venta);
    }
    return out;
}

// Prefers the stored month if it still exists and has sales, checked against all months and not
// just the filtered ones. Otherwise it opens the first month shown, or none when there is nothing
// to show. The stored text is trimmed before it is compared.
std::optional<QString> VentasMensualesScreen::resolveInitialExpandedId(std::optional<QString> stored) const {
    if (stored) {
        const QString id = stored->trimmed();
        if (!id.isEmpty())
            for (const Json& venta : *m_ventas)
                if (tieneVentas(venta) && ventaId(venta) == id) return id;
    }
    const auto filtradas = getVentasFiltradas();
    if (filtradas.empty()) return std::nullopt;
    return ventaId(*filtradas.front());
}

QCoro::Task<> VentasMensualesScreen::cargarDatos() {
    // The screen may be destroyed while a task is awaited, so the guard is checked after a wait
    // and before members are touched again.
    ScreenGuard guard(this);
    m_loading = true;
    mostrar();
    try {
        auto leyendoToken = Session::token();
        const std::optional<QString> token = co_await std::move(leyendoToken);
        if (!guard) co_return;
        auto leyendo = CacheService::ventas();
        std::shared_ptr<const Json> cache = co_await std::move(leyendo);
        if (!guard) co_return;
        // Clears the note of an earlier load; it is set again below only if the cached figures are
        // due for a refresh.
        m_avisoGuardadas.reset();
        if (cache->is_array() && !cache->empty()) {
            m_ventas = std::move(cache);
            // Due for a refresh that has not come (refused, failed or still
            // under way): these are figures from before, and she is told.
            auto preguntando = CacheService::shouldUpdateVentas();
            const bool vencidas = co_await std::move(preguntando);
            if (!guard) co_return;
            if (vencidas) m_avisoGuardadas = avisoDeGuardadas();
        } else {
            FacturaService service;
            auto pidiendo = service.getVentasMensuales(token.value_or(QString()));
            VentasMensuales resumen = co_await std::move(pidiendo);
            auto haciendo = FacturaService::enJson(std::move(resumen));
            // The guard is not checked between these two waits because nothing of the screen is
            // used until both are done.
            auto [json, meses] = co_await std::move(haciendo);
            if (!guard) co_return;
            // m_ventas is set before saving, and json is moved away just below. If saving throws,
            // the catch block still builds cards from these figures.
            m_ventas = json;
            // The kept item lists were taken from the previous months and are looked up by id
            // alone, so they would answer for the new ones.
            m_items.clear();
            auto guardando = CacheService::saveVentas(std::move(meses), std::move(json));
            co_await std::move(guardando);
            if (!guard) co_return;
        }
        // The set removes repeats but has no order, hence the sort: months 2024-1, 2024-2 and
        // 2023-12 give 2023, 2024.
        QSet<int> anios;
        for (const Json& venta : *m_ventas)
            if (const std::optional<int> anio = ventasMensualesEntero(venta, "anio"); anio && tieneVentas(venta))
                anios.insert(*anio);
        m_allYears = QList<int>(anios.begin(), anios.end());
        std::sort(m_allYears.begin(), m_allYears.end());
        // Each completed load puts the filter back to all years, dropping an earlier selection.
        m_selectedYears = m_allYears;
        m_allYearsFlag = true;
        auto leyendoAbierto = StorageService::getVentasMensualesLastExpanded();
        const std::optional<QString> stored = co_await std::move(leyendoAbierto);
        if (!guard) co_return;
        // Comes after the filter is reset, which the fallback month depends on, and before the
        // cards are built, which open themselves by m_expandedId.
        m_expandedId = resolveInitialExpandedId(stored);
        m_loading = false;
        reconstruirTarjetas();
        mostrar();
    } catch (const std::exception& e) {
        // A failure can also arrive after the screen is gone; the message and the members need it
        // alive.
        if (!guard) co_return;
        qCWarning(lcUi) << "Ventas mensuales:" << e.what();
        SnackBar::error(this, QStringLiteral("Error al cargar datos: ") + userMessage(e));
        m_loading = false;
        // Shows what m_ventas holds at this point, so a failure does not leave the screen on the
        // spinner.
        reconstruirTarjetas();
        mostrar();
    }
}

// The id is taken by value so the coroutine has its own copy while it waits; a reference could
// outlive the string of the caller.
QCoro::Task<> VentasMensualesScreen::cambiarExpansion(QString id, bool abierta) {
    ScreenGuard guard(this);
    if (!guard) co_return;
    if (abierta) {
        // The cards change first and the choice is stored afterwards, so the screen does not wait
        // for storage. Nothing of the screen is used after the wait, which is why the guard is not
        // asked again. Opening "2024-2" while "2024-3" is open replaces the id, and
        // marcarExpandida closes the one as it opens the other.
        m_expandedId = id;
        marcarExpandida();
        auto guardando = StorageService::setVentasMensualesLastExpanded(id);
        co_await std::move(guardando);
        co_return;
    }
    if (m_expandedId != id) {
        marcarExpandida();  // closing another card changes nothing
        co_return;
    }
    // With no month stored, a later load falls back to the first one shown.
    m_expandedId.reset();
    marcarExpandida();
    auto quitando = StorageService::removeVentasMensualesLastExpanded();
    co_await std::move(quitando);
}

void VentasMensualesScreen::marcarExpandida() {
    // Open or closed is derived from the single m_expandedId, so opening one month closes the card
    // of another. With no id, all the cards close.
    for (VentasMensualesCard* c : m_cards) c->setExpanded(m_expandedId && c->id() == *m_expandedId);
    Q_EMIT stateChanged();
}

// The open month is left as it was: if the filter hides it, its card is open again once its year
// returns.
void VentasMensualesScreen::aplicarFiltro(QList<int> anios, bool todos) {
    m_selectedYears = std::move(anios);
    m_allYearsFlag = todos;
    reconstruirTarjetas();
    mostrar();
}

QCoro::Task<> VentasMensualesScreen::mostrarDialogoFiltroAnios() {
    ScreenGuard guard(this);
    auto* dialog = new VentasMensualesFiltroAnios(this, m_allYears, m_selectedYears, m_allYearsFlag);
    dialog->open();
    auto esperando = dialog->result();
    const QVariant result = co_await std::move(esperando);
    // Closing the dialog without "Aplicar" gives something other than a map, and the filter stays
    // as it was.
    if (!guard || result.typeId() != QMetaType::QVariantMap) co_return;
    const QVariantMap map = result.toMap();
    QList<int> anios;
    for (const QVariant& v : map.value(QStringLiteral("anios")).toList()) anios << v.toInt();
    // Years ticked in the dialog are appended in the order of the clicks, so they are put back in
    // ascending order.
    std::sort(anios.begin(), anios.end());
    aplicarFiltro(std::move(anios), map.value(QStringLiteral("todos")).toBool());
}

// Copies a month's items out once and hands the same shared list to later calls with that id. A
// month without an item array gets an empty one, which is kept as well.
ScreenLinks::VentasItems VentasMensualesScreen::itemsDe(const Json& venta) {
    const QString id = ventaId(venta);
    auto it = m_items.find(id);
    if (it != m_items.end()) return *it;
    Json items = Json::array();
    if (venta.is_object())
        if (const auto found = venta.find("items"); found != venta.end() && found->is_array()) items = *found;
    auto shared = std::make_shared<Json>(std::move(items));
    m_items.insert(id, shared);
    return shared;
}

void VentasMensualesScreen::abrirFacturas(const Json& venta, std::optional<QString> estado,
                                          std::optional<QString> origen) {
    const std::optional<int> anio = ventasMensualesEntero(venta, "anio");
    const std::optional<int> mes = ventasMensualesEntero(venta, "mes");
    // Without a year and a month there is no range to ask for, so the tile does nothing.
    if (!anio || !mes) return;
    const QDateTime inicio = FacturaService::rangoMes(*anio, *mes).first;
    const QDateTime fin = getLastDayOfMonth(*anio, *mes);
    Navigator* navigator = Navigator::of(this);
    if (!navigator) return;
    navigator->push(ScreenLinks::facturasFiltradas().create(inicio, fin, std::move(estado), std::move(origen)));
}

// Passes the month's items along with its date, as a shared list, so pushing the screen again does
// not copy them again.
void VentasMensualesScreen::abrirProductos(const Json& venta) {
    const std::optional<int> anio = ventasMensualesEntero(venta, "anio");
    const std::optional<int> mes = ventasMensualesEntero(venta, "mes");
    if (!anio || !mes) return;
    Navigator* navigator = Navigator::of(this);
    if (!navigator) return;
    navigator->push(ScreenLinks::ventasDetalleMes().create(*mes, *anio, itemsDe(venta), std::nullopt));
}

void VentasMensualesScreen::volver() {
    // A fresh home in place of the one she came from: a home and a list
    // left under each new one would pile up all day.
    if (Navigator* navigator = Navigator::of(this))
        navigator->pushFresh(ScreenRegistry::create(QStringLiteral("CustomHome")), QStringLiteral("/home"));
}

bool VentasMensualesScreen::handleBack() {
    // Takes the same way as the bar's arrow, whose backRequested is also connected to volver.
    volver();
    return true;
}

// Null for a month the filter hides or one without sales, since those have no card.
VentasMensualesCard* VentasMensualesScreen::card(const QString& id) const {
    for (VentasMensualesCard* c : m_cards)
        if (c->id() == id) return c;
    return nullptr;
}

QString VentasMensualesScreen::footRecibos() const { return m_footRecibos->text(); }
QString VentasMensualesScreen::footTotal() const { return m_footTotal->text(); }
QWidget* VentasMensualesScreen::currentBody() const { return m_body->currentWidget(); }

void VentasMensualesScreen::reconstruirTarjetas() {
    for (VentasMensualesCard* c : m_cards) {
        // The old cards leave the layout at once so the new ones can take their positions, while
        // deleteLater keeps each object alive until control is back in the event loop.
        m_column->removeWidget(c);
        c->deleteLater();
    }
    m_cards.clear();
    // The foot sums just the months being shown, so it follows the year filter: 3 receipts and 100
    // in one month with 2 and 50 in another give 5 and 150.
    qint64 recibos = 0;
    double total = 0;
    int pos = 0;
    for (const Json* venta : getVentasFiltradas()) {
        recibos += ventasMensualesEntero(*venta, "cantidadRecibos").value_or(0);
        total += ventasMensualesNumero(*venta, "total");
        const QString id = ventaId(*venta);
        auto* c = new VentasMensualesCard(*venta, m_expandedId && *m_expandedId == id);
        // The card keeps the list its month is in (shared, never changed):
        // the screen's may be reloaded meanwhile.
        std::shared_ptr<const Json> lista = m_ventas;
        connect(c, &VentasMensualesCard::expansionChanged, this, [this, id](bool abierta) {
            runAction(this, QStringLiteral("Error: "), cambiarExpansion(id, abierta));
        });
        connect(c, &VentasMensualesCard::tileActivated, this, [this, lista, venta](const QString& label) {
            const Json& mes = *venta;
            // The tile is recognised by the same constants it was built with. The payments and
            // balance tiles narrow the invoices by state, while the receipts tile sets no state
            // and passes an origin instead.
            if (label == kVentasMensualesTileAbonos)
                abrirFacturas(mes, QStringLiteral("Pagado"), std::nullopt);
            else if (label == kVentasMensualesTileSaldo)
                abrirFacturas(mes, QStringLiteral("Pendiente"), std::nullopt);
            else if (label == kVentasMensualesTileRecibos)
                abrirFacturas(mes, std::nullopt, QStringLiteral("ventas"));
            else if (label == kVentasMensualesTileProductos)
                abrirProductos(mes);
        });
        // The filter goes on the buttons because they, and not the card around them, receive the
        // focus that eventFilter watches for.
        c->header()->installEventFilter(this);
        for (QAbstractButton* t : c->tiles()) t->installEventFilter(this);
        // Positions count up from 0, which keeps the list's order and leaves the stretch last.
        m_column->insertWidget(pos++, c);
        m_cards << c;
    }
    m_footRecibos->setText(QString::number(recibos));
    m_footTotal->setText(Utils::formatCurrency(total));
    Q_EMIT stateChanged();
}

// Loading takes priority over existing cards, so a reload shows the spinner even when there is a
// list. Otherwise the cards decide the page, so they must be rebuilt before this is called.
void VentasMensualesScreen::mostrar() {
    if (m_loading)
        m_body->setCurrentIndex(kVentasMensualesCargando);
    else
        m_body->setCurrentIndex(m_cards.isEmpty() ? kVentasMensualesVacio : kVentasMensualesLista);
    m_foot->setVisible(!m_cards.isEmpty());
    m_aviso->setText(m_avisoGuardadas.value_or(QString()));
    m_aviso->setVisible(m_avisoGuardadas.has_value());
    Q_EMIT stateChanged();
}

bool VentasMensualesScreen::eventFilter(QObject* watched, QEvent* event) {
    // A card or tile reached with Tab is scrolled into view.
    if (event->type() == QEvent::FocusIn)
        if (auto* w = qobject_cast<QWidget*>(watched)) m_scroll->ensureWidgetVisible(w, 8, 24);
    // The event is passed on, so the button still handles its focus; the filter only adds the
    // scrolling.
    return QWidget::eventFilter(watched, event);
}
