/*
 * Runs the product search screen: a name field and two filter boxes feed a paged list, and a
 * chosen row opens the product's detail page. The filter values live in members, and the loader's
 * fetch callback reads them anew for each page, so a handler only has to store the new value and
 * start a load. Loads are coroutines that can outlast the screen, which is why those touching
 * members after a suspension test a ScreenGuard first. Loader changes come back through showState,
 * which picks the page to show and emits stateChanged. Two namespace-scope constants register the
 * screen so others can open it by name or by link.
 */
#include "screens/products/productos_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QToolButton>
#include <QVBoxLayout>

#include "navigator.h"
#include "providers/pais_provider.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_links.h"
#include "screens/common/screen_registry.h"
#include "screens/products/producto_detail_screen.h"
#include "widgets/stock_ui.h"
#include "services/auth_service.h"
#include "services/categoria_service.h"
#include "services/http/service_exception.h"
#include "services/producto_service.h"
#include "services/session.h"
#include "services/stock_lotes.h"
#include "services/subcategoria_service.h"
#include "utils/log.h"
#include "widgets/app_bar.h"
#include "widgets/card.h"
#include "widgets/list_gestures.h"
#include "widgets/list_states.h"
#include "widgets/theme.h"

namespace {

// Serves both as the limit of each request and as the page size given to the loader, so the two
// cannot drift apart.
constexpr int kProductosPorPagina = 20;

// The arguments are taken by value because a coroutine's frame outlives the calling expression: a
// reference to a temporary such as m_search->text() would dangle after the first suspension. The
// service returns a std::vector while the loader's model works with QList, hence the copy at the
// end.
QCoro::Task<QList<Producto>> productosPage(QString pais, std::optional<QString> categoria, QString nombre,
                                           std::optional<QString> subcategoria, int page) {
    const QString token = co_await Session::requireToken();
    ProductoService service;
    auto cargando = service.getProductos(token, kProductosPorPagina, page, pais, categoria, nombre, subcategoria);
    std::vector<Producto> rows = co_await std::move(cargando);
    co_return QList<Producto>(rows.begin(), rows.end());
}
// Runs while the program's statics are initialised, before any screen is asked for. A screen
// opened by name carries neither an invoice nor an order.
[[maybe_unused]] const bool productosScreenRegistered = ScreenRegistry::registerScreen(
    QStringLiteral("ProductosScreen"), [] { return new ProductosScreen(std::nullopt, std::nullopt); });
// The comma expression makes the set call yield true, so it can initialise a constant and run at
// start-up like the registration above.
[[maybe_unused]] const bool productosLinked =
    (ScreenLinks::productos().set([](std::optional<Factura> factura, std::optional<Orden> orden) {
        return new ProductosScreen(std::move(factura), std::move(orden));
    }),
     true);
}  // namespace

ProductoListModel::ProductoListModel(QObject* parent)
    : PagedListModel<Producto>([](const Producto& p) { return p.nombre.value_or(QStringLiteral("Sin nombre")); }, {},
                               parent) {}

// Rows that are not products have no entry to read, so they go to the base class before at() is
// reached. Roles the delegate does not define fall through to it as well.
QVariant ProductoListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !isItemRow(index.row())) return PagedListModel<Producto>::data(index, role);
    const Producto& p = at(index.row());
    switch (role) {
        case ProductoRowDelegate::FotoRole:
            return p.foto.value_or(QString());
        case ProductoRowDelegate::PrecioRole:
            // The price depends on the country held by the model, so setPais has to run before
            // rows are painted.
            return stock::precioPais(&p, m_pais, false);
        case ProductoRowDelegate::DetalleRole:
            // Two lines in one string, the category above the subcategory. A product in "Labiales"
            // with no subcategory gives "Labiales", a line break and "N/A".
            return (p.categoria && p.categoria->nombre ? *p.categoria->nombre : QStringLiteral("N/A")) + u'\n' +
                   (p.subcategoria && p.subcategoria->nombre ? *p.subcategoria->nombre : QStringLiteral("N/A"));
        default:
            return PagedListModel<Producto>::data(index, role);
    }
}

// Builds the tag from the first value present: id, then codigo, then nombre. An id of 42 gives
// "prod_42". With none of them the object's address in base 16 is used, so the tag then belongs to
// that object and not to its contents.
QString ProductosScreen::heroTag(const Producto& p) {
    if (p.id) return QStringLiteral("prod_") + QString::number(*p.id);
    if (p.codigo) return QStringLiteral("prod_") + QString::number(*p.codigo);
    if (p.nombre) return QStringLiteral("prod_") + *p.nombre;
    return QStringLiteral("prod_") + QString::number(quintptr(&p), 16);
}

ProductosScreen::ProductosScreen(std::optional<Factura> factura, std::optional<Orden> orden, QWidget* parent)
    : QWidget(parent), m_factura(std::move(factura)), m_orden(std::move(orden)) {
    setObjectName(QStringLiteral("ProductosScreen"));
    m_pais = PaisProvider::instance().pais();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new AppBar(QStringLiteral("Buscador de Productos"), AppBar::Leading::Back);
    // Without an order the leading button turns into a home button that replaces this screen with
    // CustomHome. With an order the bar's button is left as AppBar made it.
    if (!m_orden) {
        bar->leadingButton()->setIcon(Theme::icon(QStringLiteral("home"), Theme::text(), 24));
        bar->leadingButton()->setToolTip(QStringLiteral("Inicio"));
        connect(bar, &AppBar::backRequested, this, [this] {
            if (Navigator* nav = Navigator::of(this))
                nav->pushReplacement(ScreenRegistry::create(QStringLiteral("CustomHome")), QStringLiteral("/home"));
        });
    }
    QToolButton* limpiar = bar->addAction(QStringLiteral("filter_alt_off"), QStringLiteral("Limpiar filtros"));
    connect(limpiar, &QToolButton::clicked, this, [this] { runAction(this, QString(), _limpiarFiltros()); });
    layout->addWidget(bar);

    auto* filters = new Card;
    QVBoxLayout* f = filters->body();
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("productoSearch"));
    m_search->setPlaceholderText(QStringLiteral("Buscar por nombre"));
    m_search->addAction(Theme::icon(QStringLiteral("search"), Theme::iconGrey(), 20), QLineEdit::LeadingPosition);
    m_search->setClearButtonEnabled(true);
    // Qt's own clear action carries no Spanish tooltip.
    if (auto* limpiarBusqueda = m_search->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction")))
        limpiarBusqueda->setToolTip(QStringLiteral("Limpiar búsqueda"));
    QAction* buscar = m_search->addAction(Theme::icon(QStringLiteral("arrow_forward"), Theme::purple(), 20),
                                          QLineEdit::TrailingPosition);
    buscar->setToolTip(QStringLiteral("Buscar"));
    connect(buscar, &QAction::triggered, this, [this] { runAction(this, QString(), _cargarProductos()); });
    connect(m_search, &QLineEdit::returnPressed, this, [this] { runAction(this, QString(), _cargarProductos()); });
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& t) {
        // One or two characters start no load: "la" does nothing, "lab" searches, and emptying the
        // field loads the unfiltered names again. Return and the arrow have no such minimum.
        if (t.isEmpty() || t.size() >= 3) runAction(this, QString(), _cargarProductos());
    });
    f->addWidget(m_search);
    auto* combos = new QHBoxLayout;
    m_categoria = new QComboBox;
    m_categoria->setObjectName(QStringLiteral("categoria"));
    m_subcategoria = new QComboBox;
    m_subcategoria->setObjectName(QStringLiteral("subcategoria"));
    // The column has no parent when it is returned; addLayout below takes ownership of it, and its
    // widgets are reparented to the card.
    auto labelled = [](const QString& label, QComboBox* box) {
        auto* col = new QVBoxLayout;
        auto* l = new QLabel(label);
        Theme::setRole(l, "hint");
        col->addWidget(l);
        col->addWidget(box);
        return col;
    };
    combos->addLayout(labelled(QStringLiteral("Categoría"), m_categoria), 1);
    combos->addLayout(labelled(QStringLiteral("Subcategoría"), m_subcategoria), 1);
    f->addLayout(combos);
    // activated fires only when the user picks an entry, so the clear and setCurrentIndex calls in
    // fillCategorias do not start loads. "Todas" carries no data, so its invalid QVariant becomes
    // nullopt, meaning no filter.
    connect(m_categoria, &QComboBox::activated, this, [this](int index) {
        const QVariant v = m_categoria->itemData(index);
        runAction(this, QString(), elegirCategoria(v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt));
    });
    connect(m_subcategoria, &QComboBox::activated, this, [this](int index) {
        const QVariant v = m_subcategoria->itemData(index);
        // Nothing depends on the subcategory, so the id is stored directly and the products are
        // loaded without refilling either box.
        m_subcategoriaId = v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
        runAction(this, QString(), _cargarProductos());
    });
    auto* filterBox = new QVBoxLayout;
    filterBox->setContentsMargins(16, 12, 16, 8);
    filterBox->addWidget(filters);
    layout->addLayout(filterBox);

    m_model = new ProductoListModel(this);
    m_model->setPais(m_pais);
    m_loader = new PagedListLoader<Producto>(m_model, QStringLiteral("productos"), this);
    // The members and the search text are read when a page is requested, not when the callback is
    // set. A filter must therefore be stored before its load is started.
    m_loader->setFetch(kProductosPorPagina, [this](int page) {
        return productosPage(m_pais, m_categoriaId, m_search->text(), m_subcategoriaId, page);
    });
    // showState uses m_body, which is created further down, so no load may start until the body
    // exists.
    m_loader->setOnChange([this] { showState(); });
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("productoList"));
    prepararListaProductos(m_list);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // The cards take the view's width, whatever it was when they were laid out.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setItemDelegate(new ProductoRowDelegate(m_list));
    m_list->setModel(m_model);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& i) { abrir(i.row()); });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& i) { abrir(i.row()); });
    m_loader->followScroll(m_list, NextPageAt::share(0.8),
                           [this] { runAction(this, QString(), _cargarMasProductos()); });
    auto* refresh = new RefreshAction(this);
    connect(refresh, &RefreshAction::refreshRequested, this,
            [this] { runAction(this, QString(), _cargarProductos()); });
    m_body = new ListStates(m_list, QStringLiteral("No se encontraron productos"), QStringLiteral("inventory_2"), 72);
    connect(m_body, &ListStates::retryRequested, this, [this] {
        // A failure on a later page retries that page and keeps the rows already shown; otherwise
        // the list is loaded from the first page.
        runAction(this, QString(), m_loader->nextPageFailed() ? _cargarMasProductos() : _cargarProductos());
    });
    auto* bodyBox = new QVBoxLayout;
    bodyBox->setContentsMargins(10, 0, 10, 0);
    bodyBox->addWidget(m_body);
    layout->addLayout(bodyBox, 1);

    // Both boxes get their starting entries here: the category box shows "Cargando..." because its
    // flag starts as true, the subcategory box only "Todas".
    fillCategorias();
    fillSubcategorias();
    showState();
    // The queued call runs from the event loop, after the constructor has returned and the caller
    // has had the chance to place the screen. Qt drops it if the screen is deleted first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            runAction(this, QString(), _cargarCategorias());
            runAction(this, QString(), _cargarProductos());
        },
        Qt::QueuedConnection);
}

void ProductosScreen::showState() {
    m_body->setPageFor(*m_loader);
    Q_EMIT stateChanged();
}

// Rebuilds the box from the loading flag, the list and the chosen id. It has to be called after
// any of the three changes, since nothing else keeps the box in step.
void ProductosScreen::fillCategorias() {
    m_categoria->clear();
    if (m_categoriasLoading) {
        // The placeholder's data is not a category id; the box is disabled with it so that it
        // cannot be picked.
        m_categoria->addItem(QStringLiteral("Cargando..."), QStringLiteral("loading"));
        m_categoria->setEnabled(false);
        return;
    }
    m_categoria->setEnabled(true);
    m_categoria->addItem(QStringLiteral("Todas"));
    for (const Categoria& c : m_categorias)
        if (c.id) m_categoria->addItem(c.nombre.value_or(QStringLiteral("Sin nombre")), QString::number(*c.id));
    // findData gives -1 for an id that is not in the list, and max turns that into 0, the "Todas"
    // entry.
    m_categoria->setCurrentIndex(m_categoriaId ? std::max(0, m_categoria->findData(*m_categoriaId)) : 0);
}

// Works as fillCategorias does, on the subcategory's own flag, list and id.
void ProductosScreen::fillSubcategorias() {
    m_subcategoria->clear();
    if (m_subcategoriasLoading) {
        m_subcategoria->addItem(QStringLiteral("Cargando..."), QStringLiteral("loading"));
        m_subcategoria->setEnabled(false);
        return;
    }
    m_subcategoria->setEnabled(true);
    m_subcategoria->addItem(QStringLiteral("Todas"));
    for (const Subcategoria& s : m_subcategorias)
        if (s.id) m_subcategoria->addItem(s.nombre.value_or(QStringLiteral("Sin nombre")), QString::number(*s.id));
    m_subcategoria->setCurrentIndex(m_subcategoriaId ? std::max(0, m_subcategoria->findData(*m_subcategoriaId)) : 0);
}

// Shows the placeholder, fetches the list and refills the box. Without a token, or when the
// request fails, the previous list stays and the box is enabled again, so it never remains stuck
// on "Cargando...".
QCoro::Task<> ProductosScreen::_cargarCategorias() {
    ScreenGuard guard(this);
    m_categoriasLoading = true;
    fillCategorias();
    const std::optional<QString> token = co_await Session::token();
    // The screen may have been destroyed during the wait, so the guard is tested after each
    // suspension and before any member is touched.
    if (!guard) co_return;
    if (token) {
        try {
            CategoriaService service;
            auto cargando = service.getCategorias(*token);
            std::vector<Categoria> list = co_await std::move(cargando);
            if (!guard) co_return;
            m_categorias = std::move(list);
        } catch (const std::exception& e) {
            // The exception comes out of an awaited call, so the screen may be gone here too.
            if (!guard) co_return;
            qCDebug(lcUi).noquote() << "categorías:" << failureText(e);
        }
    }
    m_categoriasLoading = false;
    fillCategorias();
}

QCoro::Task<> ProductosScreen::_cargarSubcategorias() {
    ScreenGuard guard(this);
    // No category means no subcategories to ask for: the list and the choice are emptied without a
    // request.
    if (!m_categoriaId) {
        m_subcategorias.clear();
        m_subcategoriaId.reset();
        m_subcategoriasLoading = false;
        fillSubcategorias();
        co_return;
    }
    // A local copy, because m_categoriaId may be changed by another choice while this coroutine is
    // suspended.
    const QString categoria = *m_categoriaId;
    m_subcategoriasLoading = true;
    fillSubcategorias();
    const std::optional<QString> token = co_await Session::token();
    if (!guard) co_return;
    if (token) {
        try {
            SubcategoriaService service;
            auto cargando = service.getSubcategoriasByCategoria(categoria, *token);
            std::vector<Subcategoria> list = co_await std::move(cargando);
            if (!guard) co_return;
            m_subcategorias = std::move(list);
        } catch (const std::exception& e) {
            if (!guard) co_return;
            qCDebug(lcUi).noquote() << "subcategorías:" << failureText(e);
            // Unlike the categories, an old list is not kept: it would belong to the category
            // chosen before.
            m_subcategorias.clear();
        }
        m_subcategoriaId.reset();
    }
    m_subcategoriasLoading = false;
    fillSubcategorias();
}

// Subcategories are refreshed first and the products after them, one at a time. The old
// subcategory is dropped before either request, because it belongs to the previous category and
// would otherwise still filter the products.
QCoro::Task<> ProductosScreen::elegirCategoria(std::optional<QString> id) {
    ScreenGuard guard(this);
    m_categoriaId = std::move(id);
    m_subcategoriaId.reset();
    co_await _cargarSubcategorias();
    if (guard) co_await _cargarProductos();
}

QCoro::Task<> ProductosScreen::_limpiarFiltros() {
    ScreenGuard guard(this);
    // clear() emits textChanged with an empty text, which would start a load while the category
    // and subcategory still hold their old values. With the signal blocked, only the load at the
    // end runs.
    m_search->blockSignals(true);
    m_search->clear();
    m_search->blockSignals(false);
    m_categoriaId.reset();
    m_subcategoriaId.reset();
    m_subcategorias.clear();
    fillCategorias();
    fillSubcategorias();
    co_await _cargarProductos();
}

QCoro::Task<> ProductosScreen::_cargarProductos() {
    // One load at a time: a call made while the loader is busy returns without queuing another.
    if (m_loader->isLoading()) co_return;
    auto load = m_loader->loadFirst();
    co_await std::move(load);
}

QCoro::Task<> ProductosScreen::_cargarMasProductos() {
    // With no rows there is no page to continue from; the first page is the task of
    // _cargarProductos.
    if (m_model->items().isEmpty()) co_return;
    auto load = m_loader->loadNext();
    co_await std::move(load);
}

void ProductosScreen::abrir(int row) {
    // Rows that are not products can be clicked as well and open nothing.
    if (!m_model->isItemRow(row)) return;
    // A copy, so the detail screen is built from a product that does not depend on the model's
    // storage.
    const Producto p = m_model->at(row);
    if (Navigator* nav = Navigator::of(this)) nav->push(new ProductoDetailScreen(p, m_factura, m_orden, heroTag(p)));
}
