/*
 * Shows her catalogue as a paged list or grid of product cards, filtered by a name search, a
 * category chip or the no-stock chip. A change of filter asks the loader for the first page; the
 * loader fills the model and its change callback runs showState, which updates the body, the menu
 * and the notes. The menu and the money button start longer jobs that write Excel files, import a
 * template or add up totals. Work that waits runs as coroutines started with runAction, which
 * check that the screen still exists before touching it again.
 */
#include "screens/stock/inventarios_screen.h"

#include <QFile>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "navigator.h"
#include "platform/app_context.h"
#include "platform/file_picker.h"
#include "platform/file_opener.h"
#include "platform/preferences.h"
#include "providers/pais_provider.h"
#include "screens/common/screen_links.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_registry.h"
#include "widgets/stock_ui.h"
#include "screens/stock/view_inventario_screen.h"
#include "services/auth_service.h"
#include "services/catalogo_masivo.h"
#include "services/categoria_service.h"
#include "services/excel_service.h"
#include "services/http/service_exception.h"
#include "services/inventario_service.h"
#include "services/session.h"
#include "utils/log.h"
#include "utils/utils.h"
#include "widgets/app_bar.h"
#include "widgets/controls.h"
#include "widgets/currency_text.h"
#include "widgets/export_outcome_dialog.h"
#include "widgets/fab.h"
#include "widgets/list_gestures.h"
#include "widgets/modal_overlay.h"
#include "widgets/network_image.h"
#include "widgets/list_states.h"
#include "widgets/row_arrows.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/room_under_rows.h"
#include "widgets/theme.h"

namespace {
// Runs while the program starts, so the screen can be created by its name. The constant itself is
// not read, hence maybe_unused.
[[maybe_unused]] const bool inventariosScreenRegistered =
    ScreenRegistry::registerScreen(QStringLiteral("InventariosScreen"), [] { return new InventariosScreen; });

const QString kSinSesion = QStringLiteral("No se encontró el token o el ID de la consultora");

// The list scrolls on past its last card by the floating "+" (56) and its
// 24 from the edge, so that card's price can be read clear of the button.
class InventarioCardsView : public QListView {
public:
    // 56 for the button and 24 from the edge make 80; the other 8 leave a gap above the button.
    static constexpr int kInventarioRoomUnderLast = 88;

protected:
    void updateGeometries() override {
        // The base class sets the scroll range from the contents, so it goes first and the extra
        // room is added afterwards.
        QListView::updateGeometries();
        // Without rows the height passed on is 0, so an empty list counts as having no contents.
        const bool filas = model() != nullptr && model()->rowCount() > 0;
        keepRoomUnderLastRow(this, filas ? contentsSize().height() : 0, kInventarioRoomUnderLast);
    }
};

// The filters come by value: the request outlives the call that starts it, and the search text or
// the category may change while it waits.
QCoro::Task<QList<Inventario>> inventariosPage(QString nombre, std::optional<qint64> categoria, bool sinStock,
                                               int page) {
    const Session::Ids session = co_await Session::require(kSinSesion, kSinSesion);
    InventarioService service;
    // An empty search is sent as no name filter at all, not as a filter on an empty text.
    auto cargando = service.getProductosInventario(session.token, session.consultoraId, page,
                                                   nombre.isEmpty() ? std::nullopt : std::optional<QString>(nombre),
                                                   categoria, sinStock);
    std::vector<Inventario> rows = co_await std::move(cargando);
    co_return QList<Inventario>(rows.begin(), rows.end());
}

// Matches the word anywhere in the name, whatever the case. A row without a product or a name does
// not match. The model reports a matching row under OcultoRole, and abrirFila refuses to open it.
bool esFlete(const Inventario& fila) {
    const Producto* p = fila.producto.record();
    return p && p->nombre && p->nombre->contains(QStringLiteral("flete"), Qt::CaseInsensitive);
}
}  // namespace

InventarioListModel::InventarioListModel(QObject* parent)
    : PagedListModel<Inventario>(
          [](const Inventario& f) {
              const Producto* p = f.producto.record();
              return p && p->nombre ? *p->nombre : QStringLiteral("Sin nombre");
          },
          {}, parent) {}

QVariant InventarioListModel::data(const QModelIndex& index, int role) const {
    // The model can have rows that are not products. at() is meant for item rows, so the others
    // are left to the base class.
    if (!index.isValid() || !isItemRow(index.row())) return PagedListModel<Inventario>::data(index, role);
    const Inventario& fila = at(index.row());
    const Producto* p = fila.producto.record();
    switch (role) {
        case ProductoRowDelegate::FotoRole:
            return p && p->foto ? *p->foto : QString();
        case ProductoRowDelegate::PrecioRole:
            return stock::precioPais(p, m_pais, true);
        case ProductoRowDelegate::CantidadRole:
            return fila.cantidad.value_or(0);
        case ProductoRowDelegate::SinStockRole:
            // A missing quantity counts as 0 and so as out of stock.
            return fila.cantidad.value_or(0) < 1;
        case ProductoRowDelegate::OcultoRole:
            return esFlete(fila);
        default:
            return PagedListModel<Inventario>::data(index, role);
    }
}

InventariosScreen::InventariosScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("InventariosScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new AppBar(QStringLiteral("Mi Catálogo"), AppBar::Leading::Back);
    bar->leadingButton()->setIcon(Theme::icon(QStringLiteral("home"), Theme::text(), 24));
    bar->leadingButton()->setToolTip(QStringLiteral("Inicio"));
    // Goes to the home screen by replacing this one, instead of returning to whichever screen came
    // before.
    connect(bar, &AppBar::backRequested, this, [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->pushReplacement(ScreenRegistry::create(QStringLiteral("CustomHome")), QStringLiteral("/home"));
    });
    QToolButton* money = bar->addAction(QStringLiteral("attach_money"), QStringLiteral("Resumen del Inventario"));
    money->setObjectName(QStringLiteral("totalesButton"));
    connect(money, &QToolButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al calcular totales: "), _mostrarModalTotales()); });
    m_menuButton = bar->addAction(QStringLiteral("more_vert"), QStringLiteral("Más opciones"));
    m_menuButton->setObjectName(QStringLiteral("menuButton"));
    auto* menu = new QMenu(m_menuButton);
    const std::pair<QString, QString> entries[] = {
        {QStringLiteral("Descargar inventario (Excel)"), QStringLiteral("inventario")},
        {QStringLiteral("Descargar plantilla de catálogo"), QStringLiteral("plantilla")},
        {QStringLiteral("Cargar plantilla de catálogo"), QStringLiteral("cargar")},
    };
    for (const auto& [label, value] : entries) {
        QAction* action = menu->addAction(label);
        // The action keeps its own copy of the value, because entries is a local array that is
        // gone by the time the menu is used.
        connect(action, &QAction::triggered, this, [this, v = value] { onMenu(v); });
    }
    m_menuButton->setMenu(menu);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    layout->addWidget(bar);

    auto* content = new QVBoxLayout;
    content->setContentsMargins(16, 12, 16, 0);
    content->setSpacing(8);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("inventarioSearch"));
    m_search->setPlaceholderText(QStringLiteral("Buscar por nombre de producto"));
    m_search->addAction(Theme::icon(QStringLiteral("search"), Theme::iconGrey(), 20), QLineEdit::LeadingPosition);
    QAction* buscar = m_search->addAction(Theme::icon(QStringLiteral("arrow_forward"), Theme::purple(), 20),
                                          QLineEdit::TrailingPosition);
    buscar->setToolTip(QStringLiteral("Buscar"));
    // The arrow and Enter search with whatever text there is, while typing goes through
    // onSearchChanged and its rule of 3 characters.
    connect(buscar, &QAction::triggered, this, [this] { runAction(this, QString(), _cargarInventarios()); });
    connect(m_search, &QLineEdit::returnPressed, this, [this] { runAction(this, QString(), _cargarInventarios()); });
    connect(m_search, &QLineEdit::textChanged, this, &InventariosScreen::onSearchChanged);
    content->addWidget(m_search);

    // The category strip with its arrows.
    auto* stripRow = new QHBoxLayout;
    stripRow->setSpacing(0);
    m_left = AppBar::iconButton(QStringLiteral("chevron_left"), QStringLiteral("Anterior"), Theme::purple());
    m_right = AppBar::iconButton(QStringLiteral("chevron_right"), QStringLiteral("Siguiente"), Theme::purple());
    m_strip = new QScrollArea;
    m_strip->setObjectName(QStringLiteral("categoriasStrip"));
    m_strip->setFixedHeight(96);
    m_strip->setFrameShape(QFrame::NoFrame);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setWidgetResizable(true);
    auto* chipsHolder = new QWidget;
    m_chips = new QHBoxLayout(chipsHolder);
    m_chips->setContentsMargins(4, 4, 4, 4);
    m_chips->setSpacing(8);
    m_strip->setWidget(chipsHolder);
    // The widths of the chips' holder and of the viewport together decide whether there is
    // something to scroll to, so eventFilter watches both.
    chipsHolder->installEventFilter(this);
    m_strip->viewport()->installEventFilter(this);
    // The arrows sit over the strip's ends, so showing one never moves the chips.
    stripRow->addWidget(m_strip, 1);
    // With m_strip as parent and no layout the arrows have to be placed by hand, which
    // updateArrows does. They stay hidden until it has looked at the scroll range.
    for (QToolButton* arrow : {m_left, m_right}) {
        arrow->setParent(m_strip);
        arrow->setStyleSheet(arrow->styleSheet() +
                             QStringLiteral("QToolButton { background: rgba(255,255,255,0.92); }"));
        arrow->hide();
    }
    // The scroll bar keeps the value within its range, so the last step can be shorter than 100.
    connect(m_left, &QToolButton::clicked, this,
            [this] { m_strip->horizontalScrollBar()->setValue(m_strip->horizontalScrollBar()->value() - 100); });
    connect(m_right, &QToolButton::clicked, this,
            [this] { m_strip->horizontalScrollBar()->setValue(m_strip->horizontalScrollBar()->value() + 100); });
    connect(m_strip->horizontalScrollBar(), &QScrollBar::valueChanged, this, &InventariosScreen::updateArrows);
    connect(m_strip->horizontalScrollBar(), &QScrollBar::rangeChanged, this, &InventariosScreen::updateArrows);
    content->addLayout(stripRow);

    auto* switchRow = new QHBoxLayout;
    switchRow->addStretch(1);
    // The chosen half is filled, its icon white; the other stays outlined.
    auto segmentIcon = [](const QString& name) {
        QIcon icon = Theme::icon(name, QColor(0x85, 0x5A, 0x7C), 18);
        icon.addPixmap(Theme::iconPixmap(name, Qt::white, 18), QIcon::Normal, QIcon::On);
        return icon;
    };
    m_gridButton = new QPushButton(segmentIcon(QStringLiteral("grid_view")), QStringLiteral("Cuadrícula"));
    m_listButton = new QPushButton(segmentIcon(QStringLiteral("view_list")), QStringLiteral("Lista"));
    switchRow->setSpacing(0);
    for (QPushButton* b : {m_gridButton, m_listButton}) {
        b->setCheckable(true);
        Theme::setVariant(b, QStringLiteral("segment"));
        switchRow->addWidget(b);
    }
    // A click toggles a checkable button by itself. updateGrid then sets both buttons from
    // m_listView, so a click on the active half leaves it active.
    connect(m_gridButton, &QPushButton::clicked, this, [this] { _cambiarVista(false); });
    connect(m_listButton, &QPushButton::clicked, this, [this] { _cambiarVista(true); });
    switchRow->addStretch(1);
    content->addLayout(switchRow);

    m_model = new InventarioListModel(this);
    m_loader = new PagedListLoader<Inventario>(m_model, QStringLiteral("inventario"), this);
    // The filters are read when a page is asked for, not when the loader is set up, and
    // inventariosPage then works on its own copies.
    m_loader->setFetch(InventarioService::kPageSize,
                       [this](int page) { return inventariosPage(m_search->text(), m_categoriaId, m_sinStock, page); });
    m_loader->setOnChange([this] { showState(); });
    m_list = new InventarioCardsView;
    m_list->setObjectName(QStringLiteral("inventarioList"));
    prepararListaProductos(m_list);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setMovement(QListView::Static);
    // Made before the list's event filter is installed, because that filter calls updateGrid,
    // which uses the delegate.
    m_delegate = new ProductoRowDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    m_list->setModel(m_model);
    // The cells follow the list's own width: the screen is resized before its
    // children are laid out, so its width alone would size the first layout.
    m_list->installEventFilter(this);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& i) { abrirFila(i.row()); });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& i) { abrirFila(i.row()); });
    m_loader->followScroll(m_list, NextPageAt::share(0.8),
                           [this] { runAction(this, QString(), _cargarMasInventarios()); });
    auto* refresh = new RefreshAction(this);
    connect(refresh, &RefreshAction::refreshRequested, this, [this] {
        // A refresh is ignored while the body shows anything other than the list.
        if (m_body->page() == ListStates::Page::List) runAction(this, QString(), _cargarInventarios());
    });
    m_body = new ListStates(m_list, QStringLiteral("No hay productos en tu Catálogo"));
    m_body->setEmptyPicture(Theme::iconPixmap(QStringLiteral("inventory_2"), Theme::pinkBorder(), 160));
    connect(m_body, &ListStates::retryRequested, this, [this] {
        // Repeats the request that failed: the next page if it was that one, otherwise the first
        // page.
        runAction(this, QString(), m_loader->nextPageFailed() ? _cargarMasInventarios() : _cargarInventarios());
    });
    content->addWidget(m_body, 1);
    layout->addLayout(content, 1);

    QToolButton* fab =
        tileFab(this, QStringLiteral("addProductButton"), QStringLiteral("Agregar Producto al Catálogo"), 28);
    connect(fab, &QToolButton::clicked, this, [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->push(ScreenLinks::productos().create(std::nullopt, std::nullopt));
    });

    m_note = new BusyNote(this);
    rebuildChips();
    updateGrid();
    showState();
    // Queued, so the first load starts from the event loop once the constructor has ended. With
    // this as its context, the call is dropped if the screen is destroyed before then.
    QMetaObject::invokeMethod(
        this, [this] { runAction(this, QString(), _cargarDatos()); }, Qt::QueuedConnection);
}

void InventariosScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The number of columns comes from the screen's width and the right arrow's place from the
    // strip's, so a resize has to work out both again.
    updateGrid();
    updateArrows();
}

bool InventariosScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) updateGrid();
    // The strip's arrows follow its chips' width as well as its scroll position.
    if ((watched == m_strip->viewport() || watched == m_strip->widget()) && event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(this, &InventariosScreen::updateArrows, Qt::QueuedConnection);
    // The events are only observed; they go on to their widget.
    return QWidget::eventFilter(watched, event);
}

// One column for each 220 of width, held between 2 and 6: 1000 gives 4, 400 would give 1 and
// becomes 2, 1800 would give 8 and becomes 6.
int InventariosScreen::columnas() const { return std::clamp(width() / 220, 2, 6); }

void InventariosScreen::updateGrid() {
    m_gridButton->setChecked(!m_listView);
    m_listButton->setChecked(m_listView);
    m_delegate->setGrid(!m_listView);
    if (m_listView) {
        m_list->setViewMode(QListView::ListMode);
        m_list->setWrapping(false);  // rows span the view, one under the other
        m_list->setSpacing(0);
        // An empty size switches the grid off. Otherwise the cell size left from the card view
        // would stay in force for the rows.
        m_list->setGridSize(QSize());
    } else {
        m_list->setViewMode(QListView::IconMode);
        m_list->setWrapping(true);
        m_list->setMovement(QListView::Static);
        m_list->setResizeMode(QListView::Adjust);
        // Room for the scroll bar is kept whether or not it shows, so its
        // coming and going never pushes the last column to the next row.
        const int bar = m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list->verticalScrollBar());
        // At least 200, for calls made before the list has been given its real width.
        const int available = std::max(200, m_list->contentsRect().width() - bar - 2);
        // Whole division leaves the remainder unused instead of overflowing the row: 882 over 4
        // columns gives cells of 220, and 220 / 0.85 gives a height of 258.
        const int cell = available / columnas();
        const QSize size(cell, int(cell / 0.85));
        // The delegate and the grid must get the same size, or the cards would not fill their
        // cells exactly.
        m_delegate->setCellSize(size);
        m_list->setGridSize(size);
    }
    m_list->doItemsLayout();
}

// An empty Chip stands for the no-stock filter. It goes right after the category whose id is
// kCategoriaEnvios, or last when that category is not in the list: A, that one, B becomes A, that
// one, empty, B. The placed flag keeps a repeated id from adding it twice.
std::vector<InventariosScreen::Chip> InventariosScreen::chipsOrden(const std::vector<Categoria>& categorias) {
    std::vector<Chip> out;
    bool placed = false;
    for (const Categoria& c : categorias) {
        out.emplace_back(c);
        if (!placed && c.id && *c.id == InventarioService::kCategoriaEnvios) {
            out.emplace_back(std::nullopt);
            placed = true;
        }
    }
    if (!placed) out.emplace_back(std::nullopt);
    return out;
}

std::vector<InventariosScreen::Chip> InventariosScreen::categoriasChipsOrden() const {
    return chipsOrden(m_categorias);
}

void InventariosScreen::rebuildChips() {
    // This can run inside the click handler of a chip being removed, so the widget must outlive
    // the call: deleteLater keeps it until the event loop, and hide takes it off the strip
    // meanwhile. The layout item is a separate object and is deleted at once; the final stretch is
    // an item without a widget.
    while (QLayoutItem* item = m_chips->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (m_categoriasLoading) {
        m_chips->addWidget(new Spinner(24), 1, Qt::AlignCenter);
        return;
    }
    auto addChip = [this](const QString& text, const QString& icon, bool selected, bool rojo, std::function<void()> tap,
                          const QString& foto = {}) {
        auto* chip = new QToolButton;
        chip->setObjectName(QStringLiteral("chip"));
        Theme::setRole(chip, "tile");
        // As wide as its name on one line; only a very long one is cut, at its end.
        chip->ensurePolished();
        // Read after polishing, when the style's font is in place; measured earlier, the width
        // could be that of another font.
        const QFontMetrics fm = chip->fontMetrics();
        // A name 150 wide gives 178 and fits in the 154 left for text. One 300 wide is held to 220
        // and cut to 196, and the full name goes to the tool tip.
        const int ancho = std::clamp(fm.horizontalAdvance(text) + 28, 96, 220);
        chip->setText(fm.elidedText(text, Qt::ElideRight, ancho - 24));
        if (chip->text() != text) chip->setToolTip(text);
        chip->setAccessibleName(text);
        chip->setCheckable(true);
        chip->setChecked(selected);
        chip->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        chip->setIconSize(QSize(40, 40));
        chip->setFixedSize(ancho, 84);
        chip->setIcon(Theme::icon(icon, rojo && selected ? Theme::error() : Theme::purple(), 40));
        if (!foto.isEmpty()) {
            // The category's photo replaces the icon when the cache gives a pixmap for it;
            // otherwise the icon set above stays.
            const QPixmap pix = StockImageCache::instance().pixmap(foto);
            if (!pix.isNull()) chip->setIcon(QIcon(pix));
        }
        moveAlongRowWithArrows(chip);
        chip->setProperty("selected", selected);
        chip->setProperty("danger", rojo);
        // The click has already flipped the button, so it is put back: the filters decide what is
        // selected, and the strip is rebuilt from them. The chip must not be used after tap, which
        // can schedule it for deletion.
        connect(chip, &QToolButton::clicked, this, [chip, selected, tap] {
            chip->setChecked(selected);
            tap();
        });
        m_chips->addWidget(chip);
    };
    addChip(QStringLiteral("Todas"), QStringLiteral("apps"), !m_categoriaId && !m_sinStock, false,
            [this] { seleccionarTodas(); });
    for (const Chip& chip : categoriasChipsOrden()) {
        if (!chip) {
            addChip(QStringLiteral("Sin stock"), QStringLiteral("inventory"), m_sinStock, true,
                    [this] { seleccionarSinStock(); });
            continue;
        }
        // A category without an id is shown but cannot be selected, and tapping it does nothing.
        const std::optional<qint64> id = chip->id;
        const bool selected = !m_sinStock && m_categoriaId && id && *m_categoriaId == *id;
        addChip(
            chip->nombre.value_or(QStringLiteral("Sin nombre")), QStringLiteral("category"), selected, false,
            [this, id] {
                if (id) seleccionarCategoria(*id);
            },
            chip->foto.value_or(QString()));
    }
    m_chips->addStretch(1);
    // The chips are built after the rest: between the strip's arrows in the tab order.
    QWidget* previo = m_left;
    for (auto* chip :
         m_strip->widget()->findChildren<QToolButton*>(QStringLiteral("chip"), Qt::FindDirectChildrenOnly)) {
        if (chip->isHidden()) continue;  // the old chips, on their way out
        QWidget::setTabOrder(previo, chip);
        previo = chip;
    }
    QWidget::setTabOrder(previo, m_right);
    // Delayed until the layout has taken in the new chips, as the scroll range does not reflect
    // them yet.
    QTimer::singleShot(0, this, &InventariosScreen::updateArrows);
}

void InventariosScreen::updateArrows() {
    QScrollBar* bar = m_strip->horizontalScrollBar();
    const bool left = bar->value() > 0;
    // The right arrow goes one step before the end: with a maximum of 300 it is already hidden at
    // 299.
    const bool right = bar->value() < bar->maximum() - 1;
    // A shown arrow widens the strip's inner margin on its side, so the last chip can come out from under it.
    const QMargins margins(left ? 40 : 4, 4, right ? 40 : 4, 4);
    // New margins change the chips' width and so the scroll range, which calls this again through
    // rangeChanged. Setting them only when they differ lets that come to rest.
    if (m_chips->contentsMargins() != margins) m_chips->setContentsMargins(margins);
    const int y = (m_strip->height() - m_left->height()) / 2;
    m_left->move(0, y);
    m_right->move(m_strip->width() - m_right->width(), y);
    m_left->setVisible(left);
    m_right->setVisible(right);
    // The viewport is also a child of m_strip, so the arrows are raised to be drawn over it.
    m_left->raise();
    m_right->raise();
}

// Like the two methods below, it sets both filters together, so a category and the no-stock filter
// are not active at once. The chips are rebuilt before loading, which shows the choice without
// waiting for the rows.
void InventariosScreen::seleccionarTodas() {
    m_categoriaId.reset();
    m_sinStock = false;
    rebuildChips();
    runAction(this, QString(), _cargarInventarios());
}

void InventariosScreen::seleccionarCategoria(qint64 id) {
    m_categoriaId = id;
    m_sinStock = false;
    rebuildChips();
    runAction(this, QString(), _cargarInventarios());
}

void InventariosScreen::seleccionarSinStock() {
    m_categoriaId.reset();
    m_sinStock = true;
    rebuildChips();
    runAction(this, QString(), _cargarInventarios());
}

// Runs on the loader's changes and when an export or a template job starts or ends. The body, the
// menu and the notes are worked out here from the current state, so the callers only change flags.
void InventariosScreen::showState() {
    // A search that matched nothing says so, not that she has no stock.
    m_body->setEmptyText(m_search->text().isEmpty() ? QStringLiteral("No hay productos en tu Catálogo")
                                                    : QStringLiteral("Sin resultados"));
    m_body->setPageFor(*m_loader);
    // An export or a template job disables the whole menu; adding up the totals does not.
    m_menuButton->setEnabled(!m_exporting && !m_catalogoProcessing);
    updateNotes();
    Q_EMIT stateChanged();
}

void InventariosScreen::updateNotes() {
    QString text;
    // The later lines win when several jobs run together: the catalogue text over the totals, and
    // the totals over the export.
    if (m_exporting) text = QStringLiteral("Generando archivo Excel...");
    if (m_totalesComputing) text = QStringLiteral("Calculando totales...");
    if (m_catalogoProcessing) text = QStringLiteral("Procesando catálogo…");
    m_note->setText(text);
    m_note->setVisible(!text.isEmpty());
    if (!text.isEmpty()) m_note->raise();
}

// The order matters: the country goes to the model before rows arrive, because the prices shown
// depend on it, and the saved view is applied before the first page is asked for.
QCoro::Task<> InventariosScreen::_cargarDatos() {
    ScreenGuard guard(this);
    m_pais = PaisProvider::instance().pais();
    if (m_pais.isEmpty()) m_pais = QStringLiteral("CO");
    m_model->setPais(m_pais);
    co_await _cargarCategorias();
    // The screen can close while the categories load, and its members may not be used after that.
    if (!guard) co_return;
    try {
        // A preference that was not saved, or that cannot be read, gives the card view.
        m_listView = AppContext::instance().preferences().getBool(QStringLiteral("isListView")).value_or(false);
    } catch (const std::exception&) {
        m_listView = false;
    }
    updateGrid();
    co_await _cargarInventarios();
    if (guard) m_datosCargados = true;
}

// Uses the categories stored in the preferences when they hold a JSON array, without asking the
// service; otherwise it fetches them and stores them for the next time. The ways out with the
// screen still open clear m_categoriasLoading and rebuild the chips, or the spinner would stay.
QCoro::Task<> InventariosScreen::_cargarCategorias() {
    ScreenGuard guard(this);
    m_categoriasLoading = true;
    rebuildChips();
    Preferences& prefs = AppContext::instance().preferences();
    try {
        if (const std::optional<QString> cached = prefs.getString(QStringLiteral("categorias"))) {
            // A cache that cannot be read is fetched again and rewritten below.
            const auto parsed = nlohmann::ordered_json::parse(cached->toStdString(), nullptr, false);
            // The false passed to parse turns its exceptions off: unreadable text gives a
            // discarded value, which is not an array.
            if (parsed.is_array()) {
                // Filled apart and moved in when complete, so a fromJson that throws halfway
                // leaves m_categorias untouched and the fetch below goes ahead.
                std::vector<Categoria> list;
                for (const auto& item : parsed) list.push_back(Categoria::fromJson(item));
                m_categorias = std::move(list);
                m_categoriasLoading = false;
                rebuildChips();
                co_return;
            }
            qCDebug(lcUi) << "caché de categorías ilegible; se pide de nuevo";
        }
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "caché de categorías ilegible:" << e.what();
    }
    try {
        const std::optional<QString> token = co_await Session::token();
        if (!guard) co_return;
        // Without a session there is nothing to ask for; the strip is still rebuilt, with the
        // chips that need no category.
        if (!token) {
            m_categoriasLoading = false;
            rebuildChips();
            co_return;
        }
        CategoriaService service;
        auto cargando = service.getCategorias(*token);
        std::vector<Categoria> list = co_await std::move(cargando);
        if (!guard) co_return;
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (const Categoria& c : list) array.push_back(c.toJson());
        // A failed write costs the cache and not the list. Without this inner try the error would
        // reach the outer one and skip the assignment below.
        try {
            prefs.setString(QStringLiteral("categorias"), QString::fromStdString(array.dump()));
        } catch (const std::exception& e) {
            qCDebug(lcUi).noquote() << "no se guardaron las categorías:" << e.what();
        }
        m_categorias = std::move(list);
    } catch (const std::exception& e) {
        if (!guard) co_return;
        qCDebug(lcUi).noquote() << "categorías:" << failureText(e);
    }
    m_categoriasLoading = false;
    rebuildChips();
}

void InventariosScreen::_cambiarVista(bool lista) {
    // If the choice cannot be saved it still applies to this screen; it is just not remembered.
    try {
        AppContext::instance().preferences().setBool(QStringLiteral("isListView"), lista);
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "no se guardó la vista:" << e.what();
    }
    m_listView = lista;
    updateGrid();
    showState();
}

void InventariosScreen::onSearchChanged(const QString& text) {
    // An emptied field reloads without a name filter, and from 3 characters on a change of text
    // searches. With 1 or 2 nothing is asked for until she presses Enter or the arrow.
    if (text.isEmpty() || text.size() >= 3) runAction(this, QString(), _cargarInventarios());
}

QCoro::Task<> InventariosScreen::_cargarInventarios() {
    if (m_loader->isLoading()) co_return;
    auto load = m_loader->loadFirst();
    co_await std::move(load);
}

QCoro::Task<> InventariosScreen::_cargarMasInventarios() {
    // Without a first page there is no next one to ask for.
    if (m_model->items().isEmpty()) co_return;
    auto load = m_loader->loadNext();
    co_await std::move(load);
}

void InventariosScreen::abrirFila(int row) {
    // The order of the tests matters: esFlete gets its row through at(), which needs isItemRow to
    // have held.
    if (!m_model->isItemRow(row) || esFlete(m_model->at(row))) return;
    // A copy, as the model may be reloaded while the detail screen is open.
    const Inventario fila = m_model->at(row);
    // The screen and the row travel as parameters, which are kept in the coroutine's frame.
    // Captures would be lost with the lambda object when this method returns.
    runAction(this, QString(), [](QPointer<InventariosScreen> self, Inventario fila) -> QCoro::Task<> {
        Navigator* nav = Navigator::of(self);
        if (!nav) co_return;
        auto abriendo = nav->push(new ViewInventarioScreen(fila));
        const QVariant result = co_await std::move(abriendo);
        if (!ScreenGuard::isShown(self)) co_return;
        // Only an answer of true reloads the list; closing the detail screen in another way leaves
        // it as it is.
        if (result.isValid() && result.toBool()) co_await self->_cargarInventarios();
    }(QPointer<InventariosScreen>(this), fila));
}

// ---- totals and export

QCoro::Task<std::optional<stock::TotalesInventario>> InventariosScreen::_calcularTotales() {
    // Nothing of the screen after the first wait: it may close meanwhile.
    const std::vector<Categoria> categorias = m_categorias;
    const QString pais = m_pais;
    const std::optional<QString> token = co_await Session::token();
    // Without a token it answers totals with nothing added up, not an error.
    if (!token) co_return stock::TotalesInventario{};
    InventarioService service;
    auto cargando = service.getAllInventarios(*token);
    const std::vector<Inventario> rows = co_await std::move(cargando);
    co_return stock::calcularTotales(rows, categorias, pais);
}

QCoro::Task<> InventariosScreen::_mostrarModalTotales() {
    ScreenGuard guard(this);
    m_totalesComputing = true;
    updateNotes();
    // Stays empty only when _calcularTotales throws, since that coroutine answers a value on its
    // other paths. That makes it the mark of a failure below.
    std::optional<stock::TotalesInventario> totales;
    QString error;
    try {
        totales = co_await _calcularTotales();
    } catch (const std::exception& e) {
        error = userMessage(e);
    }
    if (!guard) co_return;
    m_totalesComputing = false;
    updateNotes();
    if (!totales) {
        SnackBar::error(this, QStringLiteral("No se pudieron calcular los totales: ") + error);
        co_return;
    }
    showTotales(*totales);
}

// Builds the dialog in one go. No handler captures t, so it has to live only for the call.
void InventariosScreen::showTotales(const stock::TotalesInventario& t) {
    auto* dialog = new ModalOverlay(this);
    dialog->setObjectName(QStringLiteral("totalesDialog"));
    dialog->setPanelWidth(500);
    QVBoxLayout* layout = dialog->panelLayout();
    layout->setContentsMargins(0, 0, 0, 12);
    auto* header = new QWidget;
    Theme::setSurface(header, "pink");
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->addWidget(Theme::iconLabel(QStringLiteral("inventory"), Theme::purple(), 28));
    auto* title = new QLabel(QStringLiteral("Resumen del Inventario"));
    Theme::setRole(title, "heading");
    headerLayout->addWidget(title, 1);
    QToolButton* close = AppBar::iconButton(QStringLiteral("close"), QStringLiteral("Cerrar"), Theme::text());
    connect(close, &QToolButton::clicked, dialog, [dialog] { dialog->finish(); });
    dialog->setEnterAction([dialog] { dialog->finish(); });
    headerLayout->addWidget(close);
    layout->addWidget(header);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Past this height the category blocks scroll inside the panel, while the header stays in
    // place.
    scroll->setMaximumHeight(520);
    auto* inner = new QWidget;
    auto* body = new QVBoxLayout(inner);
    body->setContentsMargins(16, 12, 16, 12);
    // The value widget is made by the caller, and adding it to the layout gives it the card as its
    // parent. That lets one helper serve plain labels and other kinds of value.
    auto card = [](const QString& titulo, QWidget* value, const QString& icon, const QColor& color) {
        auto* w = new QFrame;
        w->setObjectName(QStringLiteral("totalCard"));
        Theme::setSurface(w, "outlined");
        auto* l = new QVBoxLayout(w);
        auto* row = new QHBoxLayout;
        row->addWidget(Theme::iconLabel(icon, color, 22));
        auto* t = new QLabel(titulo);
        row->addWidget(t, 1);
        l->addLayout(row);
        value->setFont(Theme::font(16, QFont::Bold));
        l->addWidget(value, 0, Qt::AlignHCenter);
        return w;
    };
    auto* top = new QHBoxLayout;
    top->addWidget(card(QStringLiteral("Productos Únicos"), new QLabel(QString::number(t.totalProductos)),
                        QStringLiteral("category"), Theme::purple()));
    top->addWidget(card(QStringLiteral("Unidades en Stock"), new QLabel(QString::number(t.totalCantidad)),
                        QStringLiteral("inventory_2"), Theme::primary()));
    body->addLayout(top);
    body->addWidget(card(QStringLiteral("Valor Total del Catálogo"), new QLabel(Utils::formatCurrency(t.totalValor)),
                         QStringLiteral("payments"), Theme::success()));
    auto* heading = new QLabel(QStringLiteral("Detalle x Categoría"));
    Theme::setRole(heading, "heading");
    body->addWidget(heading);
    if (t.totalesPorCategoria.empty()) {
        body->addWidget(Theme::iconLabel(QStringLiteral("info"), Theme::grey(), 32), 0, Qt::AlignHCenter);
        body->addWidget(new QLabel(QStringLiteral("No hay productos en el inventario")), 0, Qt::AlignHCenter);
    }
    for (const stock::TotalCategoria& c : t.totalesPorCategoria) {
        auto* block = new QFrame;
        block->setObjectName(QStringLiteral("categoriaBlock"));
        Theme::setSurface(block, "pink");
        auto* bl = new QVBoxLayout(block);
        auto* name = new QLabel(c.nombre);
        name->setFont(Theme::font(11, QFont::DemiBold));
        bl->addWidget(name);
        auto* stats = new QHBoxLayout;
        auto stat = [](const QString& label, QWidget* value) {
            auto* col = new QVBoxLayout;
            auto* l = new QLabel(label);
            Theme::setRole(l, "hint");
            col->addWidget(l);
            col->addWidget(value);
            return col;
        };
        stats->addLayout(stat(QStringLiteral("Productos"), new QLabel(QString::number(c.productos))));
        stats->addLayout(stat(QStringLiteral("Unidades"), new QLabel(QString::number(c.cantidad))));
        stats->addLayout(stat(QStringLiteral("Valor"), new CurrencyText(c.valor, Theme::text(), 12, true)));
        bl->addLayout(stats);
        body->addWidget(block);
    }
    body->addStretch(1);
    scroll->setWidget(inner);
    layout->addWidget(scroll, 1);
    dialog->open();
}

QCoro::Task<> InventariosScreen::_exportarInventarioExcel() {
    // One export at a time. The flag goes up before the first wait, so a second call made
    // meanwhile returns here.
    if (m_exporting) co_return;
    ScreenGuard guard(this);
    m_exporting = true;
    showState();
    // Copied before the first wait, because the members go away with the screen.
    const std::vector<Categoria> categorias = m_categorias;
    const QString pais = m_pais;
    try {
        const Session::Lookup session = co_await Session::lookup();
        // A missing session is thrown so that it takes the same route as a failed service call:
        // logged and shown in the catch below.
        if (!session.token || !session.consultoraId) throw ServiceException(kSinSesion);
        InventarioService service;
        auto cargando = service.getAllInventarios(*session.token);
        std::vector<Inventario> todas = co_await std::move(cargando);
        std::vector<Inventario> rows = stock::filasConPrecioPais(std::move(todas), pais);
        ExcelService excel;
        auto escribiendo = excel.exportInventariosToExcel(std::move(rows), categorias);
        const QString path = co_await std::move(escribiendo);
        // The file has been written by now; if the screen has closed, only its opening is left
        // out.
        if (!guard) co_return;
        auto abriendo = abrirExportacion(this, path);
        co_await std::move(abriendo);
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "exportar inventario:" << failureText(e);
        if (guard) SnackBar::error(this, QStringLiteral("No se pudo exportar el inventario: ") + userMessage(e));
    }
    // Reached after success and after failure alike. With the screen still open the flag has to be
    // cleared, or the menu would stay disabled.
    if (!guard) co_return;
    m_exporting = false;
    showState();
}

// ---- bulk template

void InventariosScreen::onMenu(const QString& value) {
    // The values are those given to the menu entries in the constructor; another value does
    // nothing.
    if (value == QLatin1String("inventario"))
        runAction(this, QStringLiteral("No se pudo exportar el inventario: "), _exportarInventarioExcel());
    else if (value == QLatin1String("plantilla"))
        runAction(this, QStringLiteral("Error al generar plantilla: "), _descargarPlantillaCatalogoMasivo());
    else if (value == QLatin1String("cargar"))
        runAction(this, QStringLiteral("Error: "), _importarPlantillaCatalogoMasivo());
}

QCoro::Task<> InventariosScreen::_descargarPlantillaCatalogoMasivo() {
    // The template download and the import share this flag, so neither starts while the other
    // runs.
    if (m_catalogoProcessing) co_return;
    ScreenGuard guard(this);
    m_catalogoProcessing = true;
    showState();
    const QString pais = m_pais;
    try {
        auto cargando = catalogo_masivo::cargarFilasPlantilla(pais);
        std::vector<PlantillaCatalogoRow> rows = co_await std::move(cargando);
        ExcelService excel;
        auto escribiendo = excel.exportPlantillaCatalogoMasivo(std::move(rows), pais);
        const QString path = co_await std::move(escribiendo);
        if (guard) {
            auto abriendo = AppContext::instance().fileOpener().open(path);
            const FileOpenOutcome outcome = co_await std::move(abriendo);
            // The outcome is only logged. The message says that the template was generated, which
            // holds whether or not something opened it.
            qCDebug(lcUi) << "plantilla abierta:" << int(outcome);
            if (guard) SnackBar::show(this, QStringLiteral("Plantilla generada."));
        }
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "plantilla:" << failureText(e);
        if (guard) SnackBar::error(this, QStringLiteral("Error al generar plantilla: ") + userMessage(e));
    }
    if (!guard) co_return;
    m_catalogoProcessing = false;
    showState();
}

namespace {
// The texts come by value because the coroutine waits. It ends when the dialog is closed, so a
// caller that awaits it holds back what follows until then.
QCoro::Task<> mostrarTexto(QWidget* context, QString titulo, QString texto) {
    auto* dialog = new ModalOverlay(context);
    dialog->setObjectName(QStringLiteral("catalogoDialog"));
    dialog->setPanelWidth(520);
    QVBoxLayout* layout = dialog->panelLayout();
    layout->setContentsMargins(20, 20, 20, 14);
    auto* title = new QLabel(titulo);
    Theme::setRole(title, "heading");
    layout->addWidget(title);
    auto* text = new QPlainTextEdit(texto);
    text->setObjectName(QStringLiteral("resultadoTexto"));
    text->setReadOnly(true);
    text->setMinimumHeight(220);
    layout->addWidget(text, 1);
    auto* ok = new QPushButton(QStringLiteral("Aceptar"));
    Theme::setVariant(ok, QStringLiteral("filled"));
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog] { dialog->finish(); });
    layout->addWidget(ok, 0, Qt::AlignRight);
    dialog->open();
    co_await dialog->result();
}
}  // namespace

QCoro::Task<> InventariosScreen::_importarPlantillaCatalogoMasivo() {
    ScreenGuard guard(this);
    // Through the platform's picker, so a test can answer it. A file far
    // beyond a template's size is not read at all (no bytes).
    auto eligiendo = AppContext::instance().filePicker().pickFile(this, QStringLiteral("Cargar plantilla de catálogo"),
                                                                  QStringList{QStringLiteral("xlsx")});
    const std::optional<PickedFile> elegido = co_await std::move(eligiendo);
    // Cancelling gives no file and ends without a message. A file without bytes goes on as an
    // empty array, which importarPlantillaBytes reports as unreadable.
    if (!guard || !elegido) co_return;
    auto importando = importarPlantillaBytes(elegido->bytes.value_or(QByteArray()));
    co_await std::move(importando);
}

// Turns the file down in steps before the import starts: no bytes, no usable rows, too many rows.
// Each case has its own message and returns before the busy flag goes up.
QCoro::Task<> InventariosScreen::importarPlantillaBytes(QByteArray bytes) {
    ScreenGuard guard(this);
    if (bytes.isEmpty()) {
        SnackBar::error(this, QStringLiteral("No se pudo leer el archivo."));
        co_return;
    }
    CatalogoMasivoParseResult leido = parsePlantillaCatalogoCargaMasiva(bytes);
    // Reading errors stop the import only when no entry came out. With at least one entry, leido
    // goes on to importar together with its errors.
    if (leido.entries.empty()) {
        QStringList errores;
        for (const QString& e : leido.errors) errores << e;
        const QString texto =
            errores.isEmpty() ? QStringLiteral("No hay filas válidas para importar.") : errores.join(u'\n');
        auto mostrando = mostrarTexto(this, QStringLiteral("Importar catálogo"), texto);
        co_await std::move(mostrando);
        co_return;
    }
    if (leido.entries.size() > size_t(catalogo_masivo::kMaxFilas)) {
        const QString texto =
            QStringLiteral("El archivo tiene más de %1 filas de datos. Divídelo en archivos más pequeños.")
                .arg(catalogo_masivo::kMaxFilas);
        auto mostrando = mostrarTexto(this, QStringLiteral("Importar catálogo"), texto);
        co_await std::move(mostrando);
        co_return;
    }
    // No wait lies between this test and raising the flag, so two imports cannot both get past it.
    if (m_catalogoProcessing || !guard) co_return;
    m_catalogoProcessing = true;
    showState();
    try {
        auto importando = catalogo_masivo::importar(std::move(leido), m_pais);
        const catalogo_masivo::Resultado resultado = co_await std::move(importando);
        // The reload comes before the result text, whose wait would otherwise hold it back until
        // she closes the dialog.
        if (guard) co_await _cargarInventarios();
        if (guard) {
            updateNotes();
            auto mostrando = mostrarTexto(this, QStringLiteral("Importación de catálogo"), resultado.texto());
            co_await std::move(mostrando);
        }
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "importar plantilla:" << failureText(e);
        if (guard) SnackBar::error(this, QStringLiteral("Error: ") + userMessage(e));
    }
    if (!guard) co_return;
    // Cleared only after the result has been closed, so the menu stays disabled while it is on
    // show.
    m_catalogoProcessing = false;
    showState();
}
