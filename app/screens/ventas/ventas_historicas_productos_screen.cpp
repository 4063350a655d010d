/*
 * Merges months of sales into one row per product and shows the rows in a table that can be
 * searched, sorted, exported and opened on a product's buyers. consolidarProductos takes the rows
 * from the cache or builds them on a worker, then hands them to the model. The full list and the
 * shown list are one object until a search puts a filtered copy in the shown one's place. Sorting
 * changes the shown list in place, so a model reset has to follow it. State flags are set first,
 * and redraw then turns them into what is visible. Coroutines check their ScreenGuard after a
 * wait, before touching members again.
 */
#include "screens/ventas/ventas_historicas_productos_screen.h"

#include <QAbstractTableModel>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "navigator.h"
#include "platform/app_context.h"
#include "platform/file_opener.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_links.h"
#include "services/cache_service.h"
#include "services/ranking_productos.h"
#include "services/excel_service.h"
#include "services/http/service_exception.h"
#include "services/session.h"
#include "utils/log.h"
#include "utils/utils.h"
#include "utils/ventas_clientes_parser.h"
#include "widgets/app_bar.h"
#include "widgets/export_outcome_dialog.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"
#include "utils/busqueda.h"
#include "utils/segundo_plano.h"

namespace HistoricoProductos {

namespace {

// Numbers added as they are: whole while both are whole.
Json historicoSumar(const Json& a, const Json* b) {
    // A missing or null amount leaves the running sum as it is, while a text amount throws and so
    // stops the whole consolidation. With a at 2, adding 3 gives the integer 5, and adding 1.5
    // gives the double 3.5; once a sum is a double it stays one.
    if (!b || b->is_null()) return a;
    if (!b->is_number()) throw std::runtime_error("cantidad o subtotal no numérico");
    if (a.is_number_integer() && b->is_number_integer()) return a.get<qint64>() + b->get<qint64>();
    return a.get<double>() + b->get<double>();
}

// Null means the key is absent, which differs from a key holding JSON null, so callers test both.
// The pointer leads into `o` itself and is good only while that object is left unchanged.
const Json* historicoCampo(const Json& o, const char* key) {
    const auto it = o.find(key);
    return it == o.end() ? nullptr : &*it;
}

// Lenient where historicoSumar is strict: a missing, null or non-numeric value counts as 0, so a
// malformed cached row can still be sorted.
double historicoNumero(const Json& o, const char* key) {
    if (!o.is_object()) return 0;
    const Json* v = historicoCampo(o, key);
    return v && v->is_number() ? v->get<double>() : 0;
}

QString historicoNombre(const Json& o) {
    if (!o.is_object()) return QString();
    const Json* v = historicoCampo(o, "producto");
    return v && !v->is_null() ? models::jsonTextForm(*v) : QString();
}

}  // namespace

// Works on its own copy of the months, since it moves parts out of them. Two passes: entries are
// first grouped by id, then the groups by name. Ids 12 and 40, both named "Jabón", with quantities
// 5 and 2, end as one row of 7. Malformed structure throws instead of being skipped, so a partial
// total is not returned.
Json consolidar(Json meses) {
    if (!meses.is_array()) throw std::runtime_error("la lista de meses no es una lista");
    // By product id, as text ("12" and 12 alike; entries without one together).
    QHash<QString, size_t> porId;
    // The hash keeps positions in this vector, not pointers, because push_back may move the groups
    // to new storage.
    std::vector<Json> grupos;
    for (Json& mes : meses) {
        if (!mes.is_object()) throw std::runtime_error("un mes no es un mapa");
        const auto items = mes.find("items");
        if (items == mes.end() || !items->is_array()) throw std::runtime_error("un mes sin lista de items");
        for (Json& entry : *items) {
            if (!entry.is_object()) throw std::runtime_error("un item no es un mapa");
            const Json* id = historicoCampo(entry, "idProducto");
            // Entries with a missing or null id share the empty key, so they fall into one group
            // under the name of the first such entry.
            const QString key = id && !id->is_null() ? models::jsonTextForm(*id) : QString();
            auto found = porId.constFind(key);
            if (found == porId.constEnd()) {
                // The first entry met for an id gives the group its name and price; later entries
                // add to the sums and lists but do not change those two. The sums start at integer
                // 0 so that whole quantities stay whole.
                Json g = Json::object();
                g["idProducto"] = key.toStdString();
                const Json* producto = historicoCampo(entry, "producto");
                g["producto"] = producto ? *producto : Json();
                g["cantidad"] = 0;
                const Json* precio = historicoCampo(entry, "precio");
                g["precio"] = precio ? *precio : Json();
                g["subtotal"] = 0;
                g["facturas"] = Json::array();
                g["clientes"] = Json::array();
                // The size before push_back is the position the new group is about to take, so
                // this insert has to come first.
                found = porId.insert(key, grupos.size());
                grupos.push_back(std::move(g));
            }
            // Taken after the possible push_back, which could have invalidated an earlier
            // reference into the vector.
            Json& g = grupos[*found];
            g["cantidad"] = historicoSumar(g["cantidad"], historicoCampo(entry, "cantidad"));
            g["subtotal"] = historicoSumar(g["subtotal"], historicoCampo(entry, "subtotal"));
            const Json* factura = historicoCampo(entry, "factura");
            // A missing invoice is stored as null, not skipped. The branches below likewise add
            // exactly one element to "clientes", so position i in both lists belongs to the same
            // sale entry.
            g["facturas"].push_back(factura ? *factura : Json());
            // The month keeps each buyer once; an item, their places in it.
            const auto clientes = entry.find("clientes");
            if (clientes == entry.end())
                g["clientes"].push_back(Json());
            else if (clientes->is_array())
                g["clientes"].push_back(VentasMensuales::clientesDelItem(mes, entry));
            else
                g["clientes"].push_back(std::move(*clientes));
        }
    }
    // Then by exact name, in the order the groups were first met.
    QHash<QString, size_t> porNombre;
    Json productos = Json::array();
    for (Json& g : grupos) {
        const Json& producto = g["producto"];
        // Checked per group, on the name its first entry gave. A single group whose name is
        // missing or not text makes the whole call throw.
        if (!producto.is_string()) throw std::runtime_error("un producto sin nombre");
        const QString nombre = models::toQString(producto.get_ref<const std::string&>());
        auto found = porNombre.constFind(nombre);
        if (found == porNombre.constEnd()) {
            Json p = Json::object();
            p["producto"] = producto;
            p["cantidad"] = 0;
            p["precio"] = g["precio"];
            p["subtotal"] = 0;
            p["facturas"] = Json::array();
            p["clientes"] = Json::array();
            found = porNombre.insert(nombre, productos.size());
            productos.push_back(std::move(p));
        }
        Json& p = productos[*found];
        // The group sums started at 0 and passed through historicoSumar, so they are numbers here
        // and this addition cannot hit its throw.
        p["cantidad"] = historicoSumar(p["cantidad"], &g["cantidad"]);
        p["subtotal"] = historicoSumar(p["subtotal"], &g["subtotal"]);
        // Both lists are appended in group order, which keeps invoices and buyers aligned by
        // position. The elements are moved out, so the groups are spent after this loop.
        for (Json& f : g["facturas"]) p["facturas"].push_back(std::move(f));
        for (Json& c : g["clientes"]) p["clientes"].push_back(std::move(c));
    }
    return productos;
}

// Sorts a list of positions and then rebuilds the array from it, so the JSON entries are moved
// once instead of at each swap. Subtotals 5, 9, 5 in descending order give positions 1, 0, 2. The
// result goes back into the same object, so whoever shares it sees the new order. A key other than
// "nombre", "cantidad" or "total" leaves the list untouched.
void ordenar(Json& productos, const QString& clave, bool ascendente) {
    if (!productos.is_array()) return;
    const int n = int(productos.size());
    std::vector<int> orden(n);
    for (int i = 0; i < n; ++i) orden[i] = i;
    if (clave == QLatin1String("nombre")) {
        std::vector<QString> nombres(n);
        for (int i = 0; i < n; ++i) nombres[i] = historicoNombre(productos[i]);
        std::stable_sort(orden.begin(), orden.end(), [&](int a, int b) {
            // Each direction has its own strict comparison, in place of negating one: equal names
            // compare false both ways, which std::stable_sort requires, and they keep their
            // previous relative order.
            const int c = QString::compare(nombres[a], nombres[b], Qt::CaseSensitive);
            return ascendente ? c < 0 : c > 0;
        });
    } else if (clave == QLatin1String("cantidad") || clave == QLatin1String("total")) {
        const bool enteros = clave == QLatin1String("cantidad");
        std::vector<double> valores(n);
        for (int i = 0; i < n; ++i) {
            const double v = historicoNumero(productos[i], enteros ? "cantidad" : "subtotal");
            // Quantities are compared without their fraction, as the table shows them: 2.9 and 2.1
            // both count as 2 and keep the order they had. Totals are compared in full.
            valores[i] = enteros ? double(qint64(v)) : v;
        }
        std::stable_sort(orden.begin(), orden.end(),
                         [&](int a, int b) { return ascendente ? valores[a] < valores[b] : valores[a] > valores[b]; });
    } else {
        return;
    }
    Json sorted = Json::array();
    // Each position occurs once in `orden`, so no entry is moved from twice.
    for (const int i : orden) sorted.push_back(std::move(productos[i]));
    productos = std::move(sorted);
}

// Returns copies of the matching products in their current order, leaving the source list intact
// so that clearing the search can go back to it. The search text is folded once, ahead of the
// loop.
Json filtrar(const Json& productos, const QString& texto) {
    Json out = Json::array();
    if (!productos.is_array()) return out;
    const QString buscado = Busqueda::plegar(texto);
    for (const Json& p : productos)
        if (Busqueda::contiene(historicoNombre(p), buscado)) out.push_back(p);
    return out;
}

// A name of exactly 35 characters is left whole; one of 36 is cut to 35 plus three dots. In the
// wide layout the text passes unchanged and the table does its own eliding.
QString nombreCorto(const QString& nombre, bool ancho) {
    if (!ancho && nombre.size() > 35) return nombre.left(35) + QStringLiteral("...");
    return nombre;
}

}  // namespace HistoricoProductos

namespace {

// Registers how to build this screen while the program's statics are initialised, so the link is
// set without anyone calling into this code. The constructor mentions the constant so that it
// counts as used.
const bool kVentasHistoricasLinked = [] {
    ScreenLinks::ventasHistoricasProductos().set(
        [](ScreenLinks::VentasCompartidas ventas) { return new VentasHistoricasProductosScreen(std::move(ventas)); });
    return true;
}();

}  // namespace

// The shown list as a table: "#", "Producto", "Cantidad", "Ingresos", "Clientes".
class HistoricoProductosModel : public QAbstractTableModel {
public:
    using Json = models::Json;
    using QAbstractTableModel::QAbstractTableModel;

    // Shares the list with the screen instead of copying it. The screen also calls this with the
    // pointer already held, after sorting in place: the reset is what makes the view read the rows
    // again. It also clears the table's current cell and selection.
    void setProductos(std::shared_ptr<Json> productos) {
        beginResetModel();
        m_productos = std::move(productos);
        endResetModel();
    }
    void setAncho(bool ancho) {
        if (ancho == m_ancho) return;
        m_ancho = ancho;
        // Only the name column depends on the width. With no rows there is no last index to name,
        // hence the check.
        if (rowCount() > 0) Q_EMIT dataChanged(index(0, 1), index(rowCount() - 1, 1));
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        // Rows have no children, so a valid parent gives 0, as Qt expects of a table model. A null
        // or non-array list also counts as empty, and data() relies on this before it indexes the
        // array.
        return parent.isValid() || !m_productos || !m_productos->is_array() ? 0 : int(m_productos->size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 5; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal) return {};
        static const char* const titulos[] = {"#", "Producto", "Cantidad", "Ingresos", "Clientes"};
        if (role == Qt::DisplayRole && section >= 0 && section < 5) return QString::fromUtf8(titulos[section]);
        if (role == Qt::TextAlignmentRole)
            return section == 2 ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
        return {};
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const Json& p = (*m_productos)[index.row()];
        const QString nombre = p.is_object() && p.contains("producto") && !p["producto"].is_null()
                                   ? models::jsonTextForm(p["producto"])
                                   : QString();
        const int col = index.column();
        if (role == Qt::DisplayRole) {
            switch (col) {
                case 0:
                    // The number is the place in the shown list, not a product id, so it changes
                    // with sorting and searching.
                    return QString::number(index.row() + 1);
                case 1:
                    return HistoricoProductos::nombreCorto(nombre, m_ancho);
                case 2:
                    // The fraction is dropped, not rounded, and thousands are grouped the
                    // Colombian way: 12500.8 shows as "12.500".
                    return QLocale(QLocale::Spanish, QLocale::Colombia).toString(qint64(numero(p, "cantidad")));
                case 3:
                    return Utils::formatCurrency(numero(p, "subtotal"));
                default:
                    return {};
            }
        }
        // Carries the full name, since the cell itself may show a shortened one. The last column
        // has an icon and no text, so its tooltip and accessible text say what pressing it does.
        if (role == Qt::ToolTipRole) return col == 4 ? QStringLiteral("Ver clientes") : nombre;
        if (role == Qt::AccessibleTextRole && col == 4) return QStringLiteral("Ver clientes de ") + nombre;
        if (role == Qt::DecorationRole && col == 4) return Theme::icon(QStringLiteral("person"), Theme::purple(), 22);
        if (role == Qt::TextAlignmentRole)
            return col == 2 || col == 4 ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
        if (role == Qt::BackgroundRole) return index.row() % 2 ? QColor(0xF5, 0xF5, 0xF5) : QColor(Qt::white);
        return {};
    }

private:
    static double numero(const Json& p, const char* key) {
        if (!p.is_object()) return 0;
        const auto it = p.find(key);
        return it != p.end() && it->is_number() ? it->get<double>() : 0;
    }

    // The same array the screen holds as its shown list; a row number here is an index there,
    // which abrirClientes depends on.
    std::shared_ptr<Json> m_productos;
    bool m_ancho = false;
};

namespace {

// Builds a hidden cover with a spinner and a text. It comes back without a parent, so the caller
// has to give it one. The style rule selects by object name to keep the background off the label
// and spinner inside.
QWidget* historicoVeil(const QString& name, const QString& text, bool dark) {
    auto* veil = new QWidget;
    veil->setObjectName(name);
    veil->setAttribute(Qt::WA_StyledBackground);
    veil->setStyleSheet(dark ? QStringLiteral("QWidget#%1 { background: rgba(0,0,0,128); }").arg(name)
                             : QStringLiteral("QWidget#%1 { background: rgba(255,255,255,235); }").arg(name));
    auto* l = new QVBoxLayout(veil);
    l->addStretch();
    l->addWidget(new Spinner(40), 0, Qt::AlignCenter);
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(Theme::font(11, QFont::Medium));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                             .arg(dark ? QStringLiteral("white") : Theme::brandDark().name()));
    l->addWidget(label);
    l->addStretch();
    veil->hide();
    return veil;
}

}  // namespace

VentasHistoricasProductosScreen::VentasHistoricasProductosScreen(Json ventas, QWidget* parent)
    : VentasHistoricasProductosScreen(std::make_shared<const Json>(std::move(ventas)), parent) {}

// Shares the months with the caller without copying them. The lists start as empty arrays, not
// null, so redraw and the model can read them before anything has loaded.
VentasHistoricasProductosScreen::VentasHistoricasProductosScreen(std::shared_ptr<const Json> ventas, QWidget* parent)
    : QWidget(parent),
      m_ventas(std::move(ventas)),
      m_full(std::make_shared<Json>(Json::array())),
      m_shown(std::make_shared<Json>(Json::array())) {
    (void)kVentasHistoricasLinked;
    setObjectName(QStringLiteral("VentasHistoricasProductosScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new AppBar(QStringLiteral("Histórico de Productos"), AppBar::Leading::Back);
    m_export = m_bar->addAction(QStringLiteral("file_download"), QStringLiteral("Exportar a Excel"));
    m_export->setObjectName(QStringLiteral("exportarExcel"));
    m_exportSpinner = new Spinner(18, m_export);
    m_exportSpinner->hide();
    layout->addWidget(m_bar);

    m_body = new QWidget;
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(16, 10, 16, 8);
    body->setSpacing(8);
    auto* searchRow = new QHBoxLayout;
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("buscarProducto"));
    m_search->setPlaceholderText(QStringLiteral("Buscar producto..."));
    m_search->setAccessibleName(QStringLiteral("Buscar producto"));
    m_search->addAction(Theme::icon(QStringLiteral("search"), Theme::iconGrey(), 20), QLineEdit::LeadingPosition);
    m_search->setMinimumHeight(40);
    searchRow->addWidget(m_search, 1);
    m_sort = AppBar::iconButton(QStringLiteral("sort"), QStringLiteral("Ordenar por"), Theme::purple(), 24);
    m_sort->setObjectName(QStringLiteral("ordenarPor"));
    m_sort->setFocusPolicy(Qt::StrongFocus);
    auto* menu = new QMenu(m_sort);
    // The second text of each pair is the key ordenar understands. It is also stored in the
    // action, where redraw compares it with m_sortKey to mark the active order.
    const std::pair<QString, QString> claves[] = {{QStringLiteral("Por cantidad"), QStringLiteral("cantidad")},
                                                  {QStringLiteral("Por total"), QStringLiteral("total")},
                                                  {QStringLiteral("Por nombre"), QStringLiteral("nombre")}};
    for (const auto& [texto, clave] : claves) {
        QAction* a = menu->addAction(texto);
        a->setData(clave);
        connect(a, &QAction::triggered, this, [this, clave = clave] { elegirOrden(clave); });
    }
    m_sort->setMenu(menu);
    m_sort->setPopupMode(QToolButton::InstantPopup);
    searchRow->addWidget(m_sort);
    body->addLayout(searchRow);

    auto* totalRow = new QHBoxLayout;
    auto* totalLabel = new QLabel(QStringLiteral("Total de productos únicos:"));
    totalLabel->setFont(Theme::font(10.5, QFont::DemiBold));
    totalRow->addWidget(totalLabel);
    m_total = new QLabel(QStringLiteral("0"));
    m_total->setObjectName(QStringLiteral("totalProductos"));
    m_total->setFont(Theme::font(10.5, QFont::Bold));
    totalRow->addWidget(m_total);
    totalRow->addStretch(1);
    body->addLayout(totalRow);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::divider().name()));
    body->addWidget(divider);

    m_model = new HistoricoProductosModel(this);
    m_model->setProductos(m_shown);
    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("tablaHistorico"));
    m_table->setAccessibleName(QStringLiteral("Productos vendidos"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->setCursor(Qt::PointingHandCursor);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setStyleSheet(
        QStringLiteral(
            "QHeaderView::section { background: %1; color: %2; font-weight: 600; border: none; padding: 8px; }")
            .arg(Theme::lightPink().name(), Theme::brandDark().name()));
    m_table->verticalHeader()->setDefaultSectionSize(40);
    // Two objects are watched for different reasons: the table for the Enter key, its viewport for
    // the resizes that recompute the column widths.
    m_table->installEventFilter(this);
    m_table->viewport()->installEventFilter(this);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    body->addWidget(m_table, 1);
    // In the table's place when the history could not be read: an empty
    // table would read as "she sold nothing".
    m_fallo = new QWidget;
    m_fallo->setObjectName(QStringLiteral("falloHistorico"));
    auto* fallo = new QVBoxLayout(m_fallo);
    fallo->addStretch(1);
    fallo->addWidget(Theme::iconLabel(QStringLiteral("error_outline"), Theme::error(), 56), 0, Qt::AlignHCenter);
    auto* falloTexto = new QLabel(QStringLiteral("No se pudo cargar el histórico de productos."));
    falloTexto->setObjectName(QStringLiteral("falloHistoricoTexto"));
    falloTexto->setAlignment(Qt::AlignCenter);
    falloTexto->setWordWrap(true);
    falloTexto->setFont(Theme::font(11, QFont::Medium));
    fallo->addWidget(falloTexto);
    m_reintentar = new QPushButton(QStringLiteral("Reintentar"));
    m_reintentar->setObjectName(QStringLiteral("reintentarHistorico"));
    m_reintentar->setCursor(Qt::PointingHandCursor);
    fallo->addWidget(m_reintentar, 0, Qt::AlignHCenter);
    fallo->addStretch(2);
    m_fallo->hide();
    body->addWidget(m_fallo, 1);
    m_sinResultados = new QLabel(QStringLiteral("Sin resultados"));
    m_sinResultados->setObjectName(QStringLiteral("sinResultadosHistorico"));
    m_sinResultados->setAlignment(Qt::AlignCenter);
    Theme::setRole(m_sinResultados, "hint");
    m_sinResultados->hide();
    body->addWidget(m_sinResultados, 1);
    auto* nota =
        new QLabel(QStringLiteral("* El ingreso corresponde a la suma del precio de venta al momento de generar el "
                                  "recibo y varía de acuerdo a los "
                                  "descuentos aplicados u obsequios."));
    nota->setObjectName(QStringLiteral("notaHistorico"));
    nota->setWordWrap(true);
    QFont f = Theme::font(8.5);
    f.setItalic(true);
    nota->setFont(f);
    nota->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::mutedText().name()));
    body->addWidget(nota);
    layout->addWidget(m_body, 1);

    // Both covers are children of the screen but outside its layout, so they can lie over the
    // body; resizeEvent gives them their place.
    m_loadingVeil =
        historicoVeil(QStringLiteral("cargandoHistorico"), QStringLiteral("Cargando histórico de productos..."), false);
    m_loadingVeil->setParent(this);
    m_clientsVeil =
        historicoVeil(QStringLiteral("consultandoClientes"), QStringLiteral("Consultando clientes..."), true);
    m_clientsVeil->setParent(this);

    connect(m_reintentar, &QPushButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al cargar el histórico: "), consolidarProductos()); });
    connect(m_search, &QLineEdit::textChanged, this, &VentasHistoricasProductosScreen::filtrarProductos);
    connect(m_export, &QToolButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al exportar el archivo: "), exportToExcel()); });
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex& i) {
        runAction(this, QStringLiteral("Error al consultar clientes: "), abrirClientes(i.row()));
    });

    // Has to come after all the widgets are built, since redraw reaches into nearly all of them.
    // The load below also calls redraw before its first wait.
    redraw();
    runAction(this, QStringLiteral("Error al cargar el histórico: "), consolidarProductos());
}

VentasHistoricasProductosScreen::~VentasHistoricasProductosScreen() = default;

// Fills the lists from the first source that has rows: the compact cache, a cached plain list, or
// the months themselves. A failure swaps the table for the retry panel, whose button runs this
// again. If the screen is destroyed during a wait, it returns without touching any member.
QCoro::Task<> VentasHistoricasProductosScreen::consolidarProductos() {
    // A second call during a load ends here, so two loads cannot overwrite each other's lists.
    if (m_cargaEnCurso) co_return;
    ScreenGuard guard(this);
    m_cargaEnCurso = true;
    m_cargando = true;
    m_fallida = false;
    redraw();
    try {
        auto reading = CacheService::getProductosHistoricosGuardados();
        Json cache = co_await std::move(reading);
        if (!guard) co_return;
        Json productos;
        // Stays null unless the compact form is read below; abrirClientes takes null to mean that
        // each product carries its own buyers.
        m_clientesRanking.reset();
        if (RankingProductos::esCompacto(cache) && !cache["productos"].empty()) {
            // Kept as stored: each buyer once, looked up when a row is opened.
            m_clientesRanking = std::make_shared<const Json>(std::move(cache["clientes"]));
            productos = std::move(cache["productos"]);
        } else if (cache.is_array() && !cache.empty()) {
            productos = std::move(cache);
        } else {
            // Two years of months take a few hundred milliseconds: on a
            // worker, which only reads the shared list.
            auto consolidando = enSegundoPlano<Json>(
                [ventas = m_ventas] { return HistoricoProductos::consolidar(ventas ? *ventas : Json()); });
            // The worker holds its own share of the months, so they outlive the screen if it
            // closes meanwhile, and consolidar changes a copy. Without months it receives JSON
            // null and throws, which leads to the retry panel.
            productos = co_await std::move(consolidando);
            if (!guard) co_return;
            // An inner try of its own, so that a failed save does not reach the outer handler and
            // mark the load as failed.
            try {
                auto saving = CacheService::saveProductosHistoricos(productos);
                co_await std::move(saving);
            } catch (const std::exception& e) {
                // Only the shortcut for next time is lost; the rows are good.
                qCDebug(lcUi).noquote() << "VentasHistoricasProductos (caché): " << failureText(e);
            }
            if (!guard) co_return;
        }
        // Released only once rows are in hand: after a failure the months are still here for the
        // retry.
        m_ventas.reset();  // the rows are read: the list is no longer needed here
        m_full = std::make_shared<Json>(std::move(productos));
        // The full list itself takes the sort order, as after a search is cleared.
        m_shown = m_full;
        HistoricoProductos::ordenar(*m_shown, m_sortKey, m_ascendente);
        m_model->setProductos(m_shown);
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "VentasHistoricasProductos: \n" << failureText(e);
        // The guard is checked because the exception may arrive after the screen is gone. The
        // loading flags are cleared further down, on success and failure alike.
        if (guard) m_fallida = true;
    }
    if (!guard) co_return;
    m_cargaEnCurso = false;
    m_cargando = false;
    redraw();
}

// Without a search the shown list is the full one, so this reorders that too; during a search it
// reorders just the filtered copy. The model must be told afterwards, as it reads the same array.
void VentasHistoricasProductosScreen::ordenarProductos() {
    HistoricoProductos::ordenar(*m_shown, m_sortKey, m_ascendente);
    m_model->setProductos(m_shown);
}

void VentasHistoricasProductosScreen::filtrarProductos(const QString& texto) {
    // Empty: the full list itself, which then takes the sort order.
    m_shown = texto.isEmpty() ? m_full : std::make_shared<Json>(HistoricoProductos::filtrar(*m_full, texto));
    // Needed in both cases: if the order was changed during a search, the full list still has the
    // older one when the text is cleared.
    ordenarProductos();
    redraw();
}

// Choosing the active key again flips the direction, while a new key starts descending. From
// "cantidad", picking "Por nombre" gives Z to A, and picking it again gives A to Z.
void VentasHistoricasProductosScreen::elegirOrden(const QString& clave) {
    if (clave == m_sortKey) {
        m_ascendente = !m_ascendente;
    } else {
        m_sortKey = clave;
        m_ascendente = false;
    }
    ordenarProductos();
    redraw();
}

QString VentasHistoricasProductosScreen::totalText() const { return m_total->text(); }

// Derives the whole visible state from the flags and lists, so callers change those first and then
// call this. stateChanged goes out last, when the widgets already agree.
void VentasHistoricasProductosScreen::redraw() {
    m_total->setText(QString::number(m_shown->size()));
    m_export->setEnabled(!m_cargando && !m_exportando);
    // The icon is removed during an export because the spinner sits in the same spot on the
    // button.
    m_export->setIcon(m_exportando ? QIcon() : Theme::icon(QStringLiteral("file_download"), Theme::purple(), 24));
    m_exportSpinner->setVisible(m_exportando);
    for (QAction* a : m_sort->menu()->actions()) {
        const bool actual = a->data().toString() == m_sortKey;
        a->setIcon(actual
                       ? Theme::icon(m_ascendente ? QStringLiteral("arrow_upward") : QStringLiteral("arrow_downward"),
                                     Theme::purple(), 16)
                       : QIcon());
    }
    // Requires text in the search box: an empty list without a search is no failed search. As a
    // load failure also rules it out, exactly one of table, retry panel and this label is set
    // visible.
    const bool sinResultados = !m_fallida && m_shown->empty() && !m_search->text().isEmpty();
    m_table->setVisible(!m_fallida && !sinResultados);
    m_fallo->setVisible(m_fallida);
    m_sinResultados->setVisible(sinResultados);
    m_loadingVeil->setVisible(m_cargando);
    m_clientsVeil->setVisible(m_consultandoClientes);
    if (m_cargando) m_loadingVeil->raise();
    if (m_consultandoClientes) m_clientsVeil->raise();
    Q_EMIT stateChanged();
}

void VentasHistoricasProductosScreen::setColumnWidths() {
    // The columns' shares (10, 40, 15, 25, 15) of the width the table has, so
    // all five fit without a sideways scroll.
    const int w = m_table->viewport()->width();
    // The shares add up to 105, which is why the division uses 105 and not 100. A width of 500
    // gives 47, 190, 71 and 119, together 427, and the last column takes the remaining 73, so
    // rounding leaves no gap. Its floor of 40 keeps room for the icon.
    const int shares[] = {10, 40, 15, 25, 15};
    int used = 0;
    for (int c = 0; c < 4; ++c) {
        const int cw = w * shares[c] / 105;
        m_table->setColumnWidth(c, cw);
        used += cw;
    }
    m_table->setColumnWidth(4, std::max(40, w - used));
}

void VentasHistoricasProductosScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_model->setAncho(width() > 850);
    // The covers start under the bar, which leaves the Back button visible and usable while
    // something loads.
    const QRect below(0, m_bar->height(), width(), height() - m_bar->height());
    m_loadingVeil->setGeometry(below);
    m_clientsVeil->setGeometry(below);
    // The spinner is 18 wide and has no layout, so it is centred by hand: in a button 40 wide it
    // starts at 11.
    m_exportSpinner->move((m_export->width() - 18) / 2, (m_export->height() - 18) / 2);
}

bool VentasHistoricasProductosScreen::eventFilter(QObject* watched, QEvent* event) {
    // Follows the viewport and not the screen, because its width also changes when the vertical
    // scroll bar comes or goes.
    if (watched == m_table->viewport() && event->type() == QEvent::Resize) setColumnWidths();
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_table->currentIndex().isValid()) {
            runAction(this, QStringLiteral("Error al consultar clientes: "),
                      abrirClientes(m_table->currentIndex().row()));
            // Consumes the key so the table does not handle it as well. Other events go on to the
            // base class.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Opens the buyers of the product at a row of the shown list. The row is checked against the
// current list, and a call made while another is waiting does nothing, so a double click does not
// open the screen twice.
QCoro::Task<> VentasHistoricasProductosScreen::abrirClientes(int row) {
    if (row < 0 || row >= int(m_shown->size()) || m_consultandoClientes) co_return;
    ScreenGuard guard(this);
    // Copied before the wait: a search or a sort meanwhile may replace or reorder the shown list,
    // and the row would then point at another product.
    const Json producto = (*m_shown)[row];
    m_consultandoClientes = true;
    redraw();
    auto reading = Session::token();
    const std::optional<QString> token = co_await std::move(reading);
    if (!guard) co_return;
    // The token is only required to exist; the buyers are read from the product already in memory.
    if (!token || token->isEmpty()) {
        SnackBar::error(this, QStringLiteral("No hay token de autenticación"));
        m_consultandoClientes = false;
        redraw();
        co_return;
    }
    // A product from the compact cache is first completed with the separate buyers list; one from
    // the other sources already has its "clientes".
    const Json entero = m_clientesRanking ? RankingProductos::entradaEntera(producto, *m_clientesRanking) : producto;
    const Json raw = entero.is_object() && entero.contains("clientes") ? entero["clientes"] : Json();
    std::vector<Cliente> clientes = clientesFromVentasItemRaw(raw);
    // Cleared before the result is examined, so the cover is gone whether a warning or the next
    // screen follows.
    m_consultandoClientes = false;
    redraw();
    if (clientes.empty()) {
        SnackBar::warning(this, QStringLiteral("No hay clientes para este producto"));
        co_return;
    }
    const QString nombre = producto.is_object() && producto.contains("producto") && !producto["producto"].is_null()
                               ? models::jsonTextForm(producto["producto"])
                               : QString();
    if (Navigator* nav = Navigator::of(this))
        nav->push(ScreenLinks::clientesProducto().create(std::move(clientes), nombre));
}

// Exports the full list whatever the search shows, in the order it was last sorted. It refuses to
// start during a load or another export, matching the disabled button.
QCoro::Task<> VentasHistoricasProductosScreen::exportToExcel() {
    if (m_exportando || m_cargando) co_return;
    ScreenGuard guard(this);
    m_exportando = true;
    redraw();
    // A separate copy of the rows goes to the service, so sorting the table while the file is
    // written does not affect it.
    std::vector<Json> filas(m_full->begin(), m_full->end());
    QString escrito;
    bool fallo = false;
    try {
        ExcelService excel;
        auto writing = excel.exportProductosPorMesToExcel(std::move(filas), 0, 0);
        escrito = co_await std::move(writing);
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "exportar histórico de productos:" << failureText(e);
        // Only noted here; the message waits until the guard confirms that there is still a screen
        // to show it on.
        fallo = true;
    }
    if (!guard) co_return;
    // The export state ends before the file is opened, so the button is usable again during that
    // second wait.
    m_exportando = false;
    redraw();
    if (fallo) {
        SnackBar::error(this, QStringLiteral("Error al exportar el archivo"));
    } else {
        auto abriendo = abrirExportacion(this, escrito);
        co_await std::move(abriendo);
    }
}
