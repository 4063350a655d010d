/*
 * Shows the user's stock as a grid of cards from which one row is picked for a receipt. The first
 * show starts a load; its rows are grouped into tabs, and showTab() puts the rows of the current
 * tab into the model that the delegate paints. Tab bar positions index straight into m_tabs, so
 * the two are refilled or emptied together, with the bar's signals blocked. The search text
 * narrows the first tab and leaves the others whole. Picking a card reads the receipt again before
 * the form for a new line opens, so the checks run on its stored state.
 */
#include "screens/facturas/select_inventario_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "navigator.h"
#include "providers/pais_provider.h"
#include "screens/facturas/factura_ui.h"
#include "widgets/snack_bar.h"
#include "services/recibo_acciones.h"
#include "services/factura_service.h"
#include "screens/facturas/view_factura_screen.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_links.h"
#include "widgets/list_states.h"
#include "widgets/stock_ui.h"
#include "services/http/service_exception.h"
#include "services/inventario_service.h"
#include "services/session.h"
#include "services/stock_lotes.h"
#include "utils/log.h"
#include "utils/utils.h"
#include "widgets/app_bar.h"
#include "widgets/confirm_dialog.h"
#include "widgets/fab.h"
#include "widgets/search_keys.h"
#include "widgets/theme.h"
#include "utils/busqueda.h"

namespace {

const QString kSelectTodos = QStringLiteral("Todos");
const QString kSelectSinCategoria = QStringLiteral("Sin categoría");

// Runs during static initialisation. The comma expression registers the factory first and then
// yields true, which gives the constant something to hold; ScreenLinks can then create this screen
// for callers that don't know its class.
const bool selectInventarioLinked =
    (ScreenLinks::selectInventario().set([](Factura f) { return new SelectInventarioScreen(std::move(f)); }), true);

// Null when the row carries no product record, so callers test the pointer before reading a field.
const Producto* selectProductoDe(const Inventario& fila) { return fila.producto.record(); }

}  // namespace

// ---------------------------------------------------------------------------
// Cells

InventarioCeldaModel::InventarioCeldaModel(QString pais, QObject* parent)
    : PagedListModel<Inventario>(
          [](const Inventario& i) {
              const Producto* p = selectProductoDe(i);
              return p && p->nombre ? *p->nombre : QStringLiteral("Producto sin nombre");
          },
          {}, parent),
      m_pais(std::move(pais)) {
    // The whole stock arrives in a single list, so the paged base has no further page to wait for.
    setHasMore(false);
}

QVariant InventarioCeldaModel::data(const QModelIndex& index, int role) const {
    // Rows that aren't stock rows belong to the base model. They must be turned away before at(),
    // which is used here for stock rows alone.
    if (!index.isValid() || !isItemRow(index.row())) return PagedListModel<Inventario>::data(index, role);
    const Inventario& fila = at(index.row());
    switch (role) {
        case FotoRole: {
            const Producto* p = selectProductoDe(fila);
            return p && p->foto ? *p->foto : QString();
        }
        case StockRole:
            return fila.cantidad.value_or(0);
        case PrecioRole:
            return SelectInventarioScreen::precioDe(fila, m_pais);
        case FleteRole:
            return SelectInventarioScreen::esFlete(fila);
        case Qt::AccessibleTextRole: {
            // The delegate draws nothing for such a row, so it has no text to announce either.
            if (SelectInventarioScreen::esFlete(fila)) return QString();
            return data(index, Qt::DisplayRole).toString() + QStringLiteral(", Stock: ") +
                   QString::number(fila.cantidad.value_or(0));
        }
        default:
            return PagedListModel<Inventario>::data(index, role);
    }
}

// A flete row stays in the model, so row numbers still match the list given to setItems(), but it
// can't be selected or enabled. elegir() turns it away as well.
Qt::ItemFlags InventarioCeldaModel::flags(const QModelIndex& index) const {
    if (index.isValid() && isItemRow(index.row()) && SelectInventarioScreen::esFlete(at(index.row())))
        return Qt::NoItemFlags;
    return PagedListModel<Inventario>::flags(index);
}

// Paints one card: picture on top, then up to two lines of name, the stock and the price. A flete
// row keeps its cell in the grid and the cell stays blank.
void InventarioCeldaDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (index.data(InventarioCeldaModel::FleteRole).toBool()) return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect card = option.rect.adjusted(6, 6, -6, -6);
    const bool focused = option.state & QStyle::State_HasFocus;
    p->setPen(focused ? QPen(Theme::focusRing(), 2) : QPen(Theme::pinkBorder(), 1));
    p->setBrush((option.state & QStyle::State_MouseOver) ? Theme::lightPink() : QColor(Qt::white));
    p->drawRoundedRect(card, 12, 12);

    const QFont nameFont = Theme::font(10, QFont::Bold);
    const QFont lineFont = Theme::font(9);
    const QFontMetrics nameFm(nameFont);
    const QFontMetrics lineFm(lineFont);
    // Room is set aside for two name lines, two detail lines and 18 pixels of gaps, and the
    // picture gets what remains, never under 40. With lines of 16 and 14 pixels the text takes 32
    // + 28 + 18 = 78, so a card 241 high leaves 241 - 78 - 2 = 161 for the picture.
    const int textHeight = nameFm.height() * 2 + lineFm.height() * 2 + 18;
    const QRect image(card.left() + 1, card.top() + 1, card.width() - 2, std::max(40, card.height() - textHeight - 2));

    // The picture sits one pixel inside the card, hence a radius of 11 within the card's 12. The
    // inner save() and restore() end the clip before the text is drawn; without them the text
    // below the picture would be cut away.
    QPainterPath clip;
    clip.addRoundedRect(image, 11, 11);
    p->save();
    p->setClipPath(clip);
    const QPixmap pix = StockImageCache::instance().pixmap(index.data(InventarioCeldaModel::FotoRole).toString());
    if (!pix.isNull()) {
        // Scaled to cover the area and then cropped evenly around the centre, so no bare strip
        // shows and the proportions hold. A 400×200 picture in a 200×160 area becomes 320×160, and
        // the crop starts at x = (320 - 200) / 2 = 60.
        const QPixmap scaled = pix.scaled(image.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        p->drawPixmap(image, scaled,
                      QRect((scaled.width() - image.width()) / 2, (scaled.height() - image.height()) / 2, image.width(),
                            image.height()));
    } else {
        p->fillRect(image, Theme::lightPink());
        const int size = std::min(image.width(), image.height()) / 3;
        p->drawPixmap(image.center() - QPoint(size / 2, size / 2),
                      Theme::iconPixmap(QStringLiteral("image_not_supported"), Theme::purple(), size));
    }
    p->restore();

    const QRect text(card.left() + 8, image.bottom() + 6, card.width() - 16, card.bottom() - image.bottom() - 10);
    p->setPen(Theme::text());
    p->setFont(nameFont);
    const QString nombre = index.data(Qt::DisplayRole).toString();
    // Two centred lines at most, the second cut with an ellipsis.
    QString primera = nombre;
    QString segunda;
    if (nameFm.horizontalAdvance(nombre) > text.width()) {
        // Shortens the name one character at a time until it fits, then steps back to the last
        // blank so that a word stays whole. If "Crema hidratante fa" is what fits of "Crema
        // hidratante facial", the blank at 16 gives "Crema hidratante" and "facial". A first word
        // too long for the line has no blank to step back to and is split where it stops fitting.
        int corte = nombre.size();
        while (corte > 1 && nameFm.horizontalAdvance(nombre.left(corte)) > text.width()) --corte;
        const int blanco = nombre.left(corte).lastIndexOf(u' ');
        if (blanco > 0) corte = blanco;
        primera = nombre.left(corte).trimmed();
        segunda = nameFm.elidedText(nombre.mid(corte).trimmed(), Qt::ElideRight, text.width());
    }
    p->drawText(QRect(text.left(), text.top(), text.width(), nameFm.height()), Qt::AlignHCenter, primera);
    p->drawText(QRect(text.left(), text.top() + nameFm.height(), text.width(), nameFm.height()), Qt::AlignHCenter,
                segunda);
    p->setFont(lineFont);
    p->setPen(Theme::mutedText());
    // Measured from two name lines even when the name needs one, so stock and price sit at the
    // same height on neighbouring cards.
    const int y = text.top() + nameFm.height() * 2 + 4;
    p->drawText(QRect(text.left(), y, text.width(), lineFm.height()), Qt::AlignHCenter,
                QStringLiteral("Stock: ") + QString::number(index.data(InventarioCeldaModel::StockRole).toLongLong()));
    p->setPen(Theme::brandDark());
    p->drawText(
        QRect(text.left(), y + lineFm.height() + 2, text.width(), lineFm.height()), Qt::AlignHCenter,
        QStringLiteral("Precio: ") + Utils::formatCurrency(index.data(InventarioCeldaModel::PrecioRole).toDouble()));
    p->restore();
}

// One size for all cells, set by updateGrid(). The grid's uniform item sizes depend on this: a
// size that varied by row would break its layout.
QSize InventarioCeldaDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return m_cell; }

// ---------------------------------------------------------------------------
// Rules

QString SelectInventarioScreen::tabDe(const Inventario& fila) {
    const Producto* p = selectProductoDe(fila);
    // -1 stands for a row without product or category. It lands in the default branch together
    // with ids that have no tab of their own.
    switch (p && p->categoriaId ? *p->categoriaId : -1) {
        case 1:
            return QStringLiteral("Cuidado de la piel");
        case 2:
            return QStringLiteral("Maquillaje");
        case 3:
            return QStringLiteral("Fragancias");
        case 37:
            return QStringLiteral("Lanzamientos");
        case 38:
            return QStringLiteral("Envíos");
        default:
            return kSelectSinCategoria;
    }
}

// Decided by the product's name alone, in upper or lower case and anywhere in it: "Flete local"
// and "costo de FLETE" both count. A row without product or name does not.
bool SelectInventarioScreen::esFlete(const Inventario& fila) {
    const Producto* p = selectProductoDe(fila);
    return p && p->nombre && p->nombre->contains(QLatin1String("flete"), Qt::CaseInsensitive);
}

SelectInventarioScreen::Tabs SelectInventarioScreen::agrupar(const QList<Inventario>& filas) {
    Tabs tabs;
    // Added even for an empty stock, because showTab() and the search take index 0 to be this tab.
    tabs.emplace_back(kSelectTodos, filas);
    QList<Inventario> sinCategoria;
    for (const Inventario& fila : filas) {
        const QString tab = tabDe(fila);
        // Held back until the end so that this tab comes last wherever its rows stood in the list.
        // It is decided before the flete test, so flete rows without a category are kept here,
        // while those of a named category are left out of its tab.
        if (tab == kSelectSinCategoria) {
            sinCategoria.append(fila);
            continue;
        }
        if (esFlete(fila)) continue;
        auto it = std::find_if(tabs.begin(), tabs.end(), [&tab](const auto& t) { return t.first == tab; });
        if (it == tabs.end())
            tabs.emplace_back(tab, QList<Inventario>{fila});
        else
            it->second.append(fila);
    }
    if (!sinCategoria.isEmpty()) tabs.emplace_back(kSelectSinCategoria, sinCategoria);
    return tabs;
}

QList<Inventario> SelectInventarioScreen::filtrar(const QList<Inventario>& filas, const QString& texto) {
    // One or two characters don't filter yet: the full list comes back. showSinResultados() uses
    // the same limit of 3, so the two must change together.
    if (texto.size() < 3) return filas;
    const QString buscado = Busqueda::plegar(texto);
    QList<Inventario> out;
    for (const Inventario& fila : filas) {
        const Producto* p = selectProductoDe(fila);
        // From three characters on, a row without a product name can't match and drops out.
        if (p && p->nombre && Busqueda::contiene(*p->nombre, buscado)) out.append(fila);
    }
    return out;
}

double SelectInventarioScreen::precioDe(const Inventario& fila, const QString& pais) {
    return stock::precioPais(selectProductoDe(fila), pais, true);
}

// One column for each 220 pixels, kept between 2 and 6: 1100 gives 5, 400 gives 1 and is raised to
// 2, 2000 gives 9 and is lowered to 6.
int SelectInventarioScreen::columnasPara(int width) { return std::clamp(width / 220, 2, 6); }

// ---------------------------------------------------------------------------
// Screen

SelectInventarioScreen::SelectInventarioScreen(Factura factura, QWidget* parent)
    : QWidget(parent), m_factura(std::move(factura)) {
    setObjectName(QStringLiteral("SelectInventarioScreen"));
    FacturaUi::marcarRecibo(this, m_factura.id);
    // Must be set before buildLayout(), which hands it to the model for working out prices.
    m_pais = PaisProvider::instance().pais();
    buildLayout();
    showState();
}

void SelectInventarioScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The one load, when she first sees the screen.
    if (m_cargaIniciada) return;
    // Set before the call is queued, so a second show event that comes before the load runs
    // doesn't queue another. mostrarFilas() sets it too: a screen already given its rows doesn't
    // load on show.
    m_cargaIniciada = true;
    // Queued, so the load begins once the show event has been handled and not in the middle of it.
    QMetaObject::invokeMethod(
        this, [this] { runAction(this, QString(), cargarInventarios()); }, Qt::QueuedConnection);
}

void SelectInventarioScreen::buildLayout() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new AppBar(QStringLiteral("Seleccionar Producto"));
    connect(bar, &AppBar::backRequested, this, &SelectInventarioScreen::volver);
    layout->addWidget(bar);

    m_tabBar = new QTabBar;
    m_tabBar->setObjectName(QStringLiteral("selectInventarioTabs"));
    m_tabBar->setExpanding(false);
    m_tabBar->setUsesScrollButtons(true);
    m_tabBar->setDrawBase(false);
    m_tabBar->setFocusPolicy(Qt::StrongFocus);
    // A change of tab, by hand or through setCurrentTab(), reaches the grid by this signal. Code
    // that refills the bar blocks it and calls showState() afterwards.
    connect(m_tabBar, &QTabBar::currentChanged, this, [this] { showTab(); });
    layout->addWidget(m_tabBar);

    m_gridPage = new QWidget;
    auto* gridLayout = new QVBoxLayout(m_gridPage);
    gridLayout->setContentsMargins(12, 10, 12, 0);
    gridLayout->setSpacing(8);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("selectInventarioSearch"));
    m_search->setPlaceholderText(QStringLiteral("Buscar producto..."));
    m_search->addAction(Theme::icon(QStringLiteral("search"), Theme::iconGrey(), 20), QLineEdit::LeadingPosition);
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumHeight(40);
    connect(m_search, &QLineEdit::textChanged, this, &SelectInventarioScreen::onSearchChanged);
    gridLayout->addWidget(m_search);

    m_model = new InventarioCeldaModel(m_pais, this);
    m_grid = new QListView;
    m_grid->setObjectName(QStringLiteral("selectInventarioGrid"));
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setMovement(QListView::Static);
    m_grid->setWrapping(true);
    m_grid->setUniformItemSizes(true);
    prepararListaProductos(m_grid);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setAccessibleName(QStringLiteral("Productos"));
    // A view doesn't take ownership of its delegate; having the grid as parent is what frees it.
    m_delegate = new InventarioCeldaDelegate(m_grid);
    m_grid->setItemDelegate(m_delegate);
    m_grid->setModel(m_model);
    // The grid can change width when its page is laid out, apart from any resize of the screen, so
    // its own resize events are watched in eventFilter().
    m_grid->installEventFilter(this);
    connect(m_grid, &QListView::clicked, this,
            [this](const QModelIndex& i) { runAction(this, QString(), elegir(i.row())); });
    connect(m_grid, &QListView::activated, this, [this](const QModelIndex& i) {
        // A click already opened it; Enter comes here alone.
        if (m_grid->hasFocus()) runAction(this, QString(), elegir(i.row()));
    });
    gridLayout->addWidget(m_grid, 1);
    // A search that matches nothing says so, and the field stays to change it.
    m_sinResultados = new QLabel(QStringLiteral("Sin resultados"));
    m_sinResultados->setObjectName(QStringLiteral("selectInventarioSinResultados"));
    m_sinResultados->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_sinResultados->setContentsMargins(0, 40, 0, 0);
    Theme::setRole(m_sinResultados, "hint");
    m_sinResultados->hide();
    gridLayout->addWidget(m_sinResultados, 1);

    // A failed load keeps to the empty page, which says what failed.
    m_body = new ListStates(m_gridPage, QString());
    m_body->setEmptyPicture(Theme::iconPixmap(QStringLiteral("inventory_2"), Theme::pinkBorder(), 160));
    m_emptyText = m_body->emptyLabel();
    m_emptyText->setObjectName(QStringLiteral("selectInventarioEmpty"));
    Theme::setRole(m_emptyText, "hint");
    layout->addWidget(m_body, 1);

    // The round "+" of the other screens: a pale square was lost over the
    // cards at 800×600.
    m_fab = new Fab(this, QStringLiteral("add"));
    m_fab->makeRound();
    m_fab->setObjectName(QStringLiteral("irAlBuscadorButton"));
    m_fab->setToolTip(QStringLiteral("Ir al buscador de productos"));
    m_fab->setAccessibleName(QStringLiteral("Ir al buscador de productos"));
    m_fab->setFocusPolicy(Qt::StrongFocus);
    connect(m_fab, &QPushButton::clicked, this, &SelectInventarioScreen::irAlBuscador);
    downEntersList(m_search, m_grid);

    // Comes last because setTabOrder() needs both widgets in the same window, and by now the
    // layouts have given them their parents. Focus goes from tabs to search, grid and round
    // button.
    setTabOrder(m_tabBar, m_search);
    setTabOrder(m_search, m_grid);
    setTabOrder(m_grid, m_fab);
}

void SelectInventarioScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateGrid();
}

bool SelectInventarioScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_grid && event->type() == QEvent::Resize) updateGrid();
    return QWidget::eventFilter(watched, event);
}

// Counted from the screen's width and not the grid's, so the scroll bar and margins don't alter
// the number of columns.
int SelectInventarioScreen::columnas() const { return columnasPara(width()); }

// Shares the grid's width among the columns. Until the grid has a real width, taken as over 100,
// the screen's width less 24 for the page's side margins stands in. On a screen 1000 wide with a
// grid of 976 and a scroll bar of 14, 956 pixels over 4 columns give cells 239 wide and 274 high.
void SelectInventarioScreen::updateGrid() {
    // Room for the scroll bar is kept whether it shows or not, so a row
    // always holds the columns the width asks for.
    const int available =
        (m_grid->width() > 100 ? m_grid->width() : width() - 24) - m_grid->verticalScrollBar()->sizeHint().width() - 6;
    const int cell = std::max(110, available / columnas());
    const QSize size(cell, std::max(220, int(cell * 1.15)));
    // Resizes of the screen and of the grid, and each tab shown, end up here, so an unchanged size
    // returns before the costly new layout.
    if (size == m_delegate->cellSize() && m_grid->gridSize() == size) return;
    m_delegate->setCellSize(size);
    m_grid->setGridSize(size);
    m_grid->doItemsLayout();
}

int SelectInventarioScreen::currentTab() const { return m_tabBar->currentIndex(); }

void SelectInventarioScreen::setCurrentTab(int index) { m_tabBar->setCurrentIndex(index); }

QCoro::Task<> SelectInventarioScreen::cargarInventarios() {
    // The screen may be closed while a request is pending. The guard is tested after the wait,
    // before any member is touched, on success and on failure alike.
    ScreenGuard guard(this);
    // Repeated here for a direct call made before the first show, which then counts as the one
    // load.
    m_cargaIniciada = true;
    m_loading = true;
    m_error.reset();
    showState();
    try {
        const QString token =
            co_await Session::requireToken(QStringLiteral("No se encontró la información de autenticación"));
        InventarioService service;
        auto cargando = service.getAllProductosInventario(token);
        const std::vector<Inventario> filas = co_await std::move(cargando);
        if (!guard) co_return;
        // Clears the loading state and draws the rows, so the success path returns without
        // reaching the lines after the catch.
        mostrarFilas(QList<Inventario>(filas.begin(), filas.end()));
        co_return;
    } catch (const std::exception& e) {
        if (!guard) co_return;
        qCDebug(lcUi).noquote() << "stock del recibo:" << failureText(e);
        m_error = userMessage(e);
    }
    // Reached after a failure only. Tabs and bar are emptied together, and the signals are blocked
    // because each removal could otherwise call showTab() halfway through.
    m_loading = false;
    m_tabs.clear();
    const QSignalBlocker block(m_tabBar);
    while (m_tabBar->count() > 0) m_tabBar->removeTab(0);
    showState();
}

// Takes a full set of rows, replaces what was shown and returns to the first tab.
void SelectInventarioScreen::mostrarFilas(QList<Inventario> filas) {
    m_cargaIniciada = true;
    m_todos = std::move(filas);
    // Text typed before the rows arrived is applied at once. The tabs are grouped from the
    // unfiltered rows, so the search never thins out a category.
    m_shown = filtrar(m_todos, m_search->text());
    m_tabs = agrupar(m_todos);
    m_error.reset();
    m_loading = false;
    // Adding the first tab would emit currentChanged while the bar is half filled. With signals
    // blocked, the one refresh comes from showState() at the end.
    const QSignalBlocker block(m_tabBar);
    while (m_tabBar->count() > 0) m_tabBar->removeTab(0);
    for (const auto& tab : m_tabs) m_tabBar->addTab(tab.first);
    m_tabBar->setCurrentIndex(0);
    showState();
}

// Picks the page from m_loading and m_error, with loading winning over an error. Callers set both
// before the call.
void SelectInventarioScreen::showState() {
    m_tabBar->setVisible(!m_loading && !m_error);
    if (m_loading) {
        m_body->setPage(ListStates::Page::Loading);
    } else if (m_error) {
        // What failed, not an empty stock: her products are still there.
        m_emptyText->setText(QStringLiteral("No se pudo cargar tu inventario.\n") + *m_error);
        m_body->setPage(ListStates::Page::Empty);
    } else {
        m_body->setPage(ListStates::Page::List);
        showTab();
    }
    m_fab->raise();
}

void SelectInventarioScreen::showTab() {
    const int tab = m_tabBar->currentIndex();
    // The index is -1 while the bar has no tabs, which would otherwise read outside m_tabs.
    if (tab < 0 || size_t(tab) >= m_tabs.size()) {
        m_model->clear();
        return;
    }
    m_search->setVisible(tab == 0);
    m_model->setItems(tab == 0 ? m_shown : m_tabs[size_t(tab)].second);
    // Must run on a change of tab as well: a search without matches hides the grid in the first
    // tab, and the other tabs need it back.
    showSinResultados();
    updateGrid();
    if (m_model->rowCount() > 0) m_grid->setCurrentIndex(m_model->index(0));
}

void SelectInventarioScreen::onSearchChanged() {
    // Worked out whichever tab is open, so the first tab is right when she returns to it; the
    // model changes at once only if that tab is showing.
    m_shown = filtrar(m_todos, m_search->text());
    if (m_tabBar->currentIndex() == 0) m_model->setItems(m_shown);
    showSinResultados();
}

void SelectInventarioScreen::showSinResultados() {
    // The length test keeps an empty stock from being reported as a search without matches, since
    // shorter text filters nothing.
    const bool sinResultados = m_tabBar->currentIndex() == 0 && m_shown.isEmpty() && m_search->text().size() >= 3;
    m_sinResultados->setVisible(sinResultados);
    m_grid->setVisible(!sinResultados);
}

// Opens the form for the chosen row after three checks: the row can be picked, the stored receipt
// still takes lines, and the product isn't on it yet.
QCoro::Task<> SelectInventarioScreen::elegir(int row) {
    if (!m_model->isItemRow(row)) co_return;
    // A copy, because the model can be refilled by a search or a change of tab while the receipt
    // is being read.
    const Inventario fila = m_model->at(row);
    if (esFlete(fila)) co_return;
    ScreenGuard guard(this);
    const std::optional<qint64> productoId = fila.productoId();
    // The receipt as stored, not as this picker was given it: a line added
    // meanwhile counts, and a receipt deleted or annulled takes no more.
    try {
        const QString token = co_await Session::requireToken();
        FacturaService service;
        auto reading = service.getFactura(m_factura.id.value_or(0), token);
        Factura guardada = co_await std::move(reading);
        if (!guard) co_return;
        // Kept in the member, so the form, the product finder and the way back also get the
        // receipt as just read.
        m_factura = std::move(guardada);
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "releer recibo:" << failureText(e);
        if (guard) SnackBar::error(this, QStringLiteral("Error al cargar la factura: ") + userMessage(e), 4000);
        co_return;
    }
    if (m_factura.borrador || m_factura.estado == FacturaUi::kEstadoAnulado) {
        SnackBar::error(this, m_factura.borrador ? ReciboAcciones::kEliminado : ReciboAcciones::kAnulado, 4000);
        co_return;
    }
    // A row without a product id skips this check, as there is nothing to compare; with an id, one
    // line of the same product is enough to refuse it.
    const bool existe = productoId && std::any_of(m_factura.items.begin(), m_factura.items.end(),
                                                  [&](const ItemFactura& i) { return i.idProducto == productoId; });
    if (existe) {
        auto avisando = ConfirmDialog::show(this, ConfirmDialog::Segura, QStringLiteral("Producto Existente"),
                                            QStringLiteral("Este producto ya existe en el recibo. Por favor, edítalo "
                                                           "desde la lista de items."),
                                            QStringLiteral("Aceptar"));
        // Waits until the notice is closed and then ends, leaving her on the picker to choose
        // another product.
        co_await std::move(avisando);
        co_return;
    }
    if (Navigator* nav = Navigator::of(this)) nav->push(ScreenLinks::newItemFactura().create(m_factura, fila));
}

void SelectInventarioScreen::irAlBuscador() {
    // The receipt goes along, so the product list opens for this receipt.
    if (Navigator* nav = Navigator::of(this)) nav->push(ScreenLinks::productos().create(m_factura, std::nullopt));
}

void SelectInventarioScreen::volver() {
    // Back to the receipt's own detail on its lines; opened without one, a
    // detail opens above the picker.
    if (ViewFacturaScreen::volverA(this, m_factura.id.value_or(0), std::nullopt, ViewFacturaScreen::kItems)) return;
    if (Navigator* nav = Navigator::of(this)) nav->push(ScreenLinks::viewFactura().create(m_factura, std::nullopt, 1));
}
