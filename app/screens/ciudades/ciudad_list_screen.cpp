#include "screens/ciudades/ciudad_list_screen.h"

#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <chrono>

#include "navigator.h"
#include "platform/app_context.h"
#include "utils/clock.h"
#include "widgets/app_bar.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

CiudadListScreen::CiudadListScreen(QString token, std::optional<QString> pais, QWidget* parent)
    : QWidget(parent), m_token(std::move(token)), m_pais(std::move(pais)) {
    setObjectName(QStringLiteral("CiudadListScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(QStringLiteral("Seleccionar Ciudad")));

    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("ciudadSearch"));
    m_search->setPlaceholderText(QStringLiteral("Buscar ciudad..."));
    m_search->addAction(Theme::icon(QStringLiteral("search"), Theme::grey(), 20), QLineEdit::LeadingPosition);
    m_search->setClearButtonEnabled(true);
    auto* searchBox = new QVBoxLayout;
    searchBox->setContentsMargins(16, 16, 16, 16);
    searchBox->addWidget(m_search);
    layout->addLayout(searchBox);

    m_body = new QStackedWidget;
    auto* spinnerPage = new QWidget;
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->addWidget(new Spinner(36), 0, Qt::AlignCenter);
    m_empty = new QLabel(QStringLiteral("No se encontraron ciudades"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setProperty("role", "muted");
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("ciudadList"));
    m_list->setCursor(Qt::PointingHandCursor);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_body->addWidget(spinnerPage);
    m_body->addWidget(m_empty);
    m_body->addWidget(m_list);
    layout->addWidget(m_body, 1);

    connect(m_search, &QLineEdit::textChanged, this, &CiudadListScreen::_onSearchChanged);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &CiudadListScreen::_scrollListener);
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { elegir(m_list->row(item)); });
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { elegir(m_list->row(item)); });

    redraw();
    QMetaObject::invokeMethod(this, [this] { _cargarCiudades(); }, Qt::QueuedConnection);
}

void CiudadListScreen::redraw() {
    if (m_isLoading) {
        m_body->setCurrentIndex(0);
    } else if (m_ciudades.isEmpty()) {
        m_body->setCurrentIndex(1);
    } else {
        m_body->setCurrentIndex(2);
        const QSignalBlocker blocker(m_list->verticalScrollBar());
        const int keep = m_list->verticalScrollBar()->value();
        // Rows are rebuilt only as far as they changed; the spinner row last.
        while (m_list->count() > 0 && m_list->item(m_list->count() - 1)->data(Qt::UserRole).toBool())
            delete m_list->takeItem(m_list->count() - 1);
        if (m_list->count() > m_ciudades.size()) m_list->clear();
        for (int i = 0; i < m_list->count(); ++i)
            if (m_list->item(i)->text() != m_ciudades.at(i).nombre) {
                m_list->clear();
                break;
            }
        for (int i = m_list->count(); i < m_ciudades.size(); ++i) m_list->addItem(m_ciudades.at(i).nombre);
        if (m_isLoadingMore) {
            auto* item = new QListWidgetItem;
            item->setData(Qt::UserRole, true);
            item->setFlags(Qt::NoItemFlags);
            item->setSizeHint(QSize(0, 48));
            m_list->addItem(item);
            auto* spinner = new Spinner(20);
            auto* holder = new QWidget;
            auto* holderLayout = new QVBoxLayout(holder);
            holderLayout->setContentsMargins(8, 8, 8, 8);
            holderLayout->addWidget(spinner, 0, Qt::AlignCenter);
            m_list->setItemWidget(item, holder);
        }
        m_list->verticalScrollBar()->setValue(keep);
    }
    Q_EMIT stateChanged();
}

QCoro::Task<> CiudadListScreen::_cargarCiudades() {
    QPointer<CiudadListScreen> self(this);
    const quint64 generation = ++m_generation;
    m_isLoading = true;
    m_isLoadingMore = false;
    m_page = 1;
    m_hasMore = true;
    m_ciudades.clear();
    m_list->clear();
    redraw();
    const QString text = m_searchText;
    try {
        QList<Ciudad> result = co_await m_service.getCiudades(m_token, 1, m_pais, text);
        if (!self || generation != m_generation) co_return;
        m_ciudades = std::move(result);
        m_isLoading = false;
        m_hasMore = m_ciudades.size() >= CiudadService::kPageSize;
        redraw();
    } catch (const std::exception& e) {
        if (!self || generation != m_generation) co_return;
        qDebug().noquote() << "[Ciudades] error al cargar:" << e.what();
        m_isLoading = false;
        redraw();
        SnackBar::show(this, QStringLiteral("Error al cargar ciudades."));
    }
}

QCoro::Task<> CiudadListScreen::_cargarMasCiudades() {
    if (m_isLoadingMore || !m_hasMore || m_isLoading) co_return;
    QPointer<CiudadListScreen> self(this);
    const quint64 generation = m_generation;
    m_isLoadingMore = true;
    redraw();
    const int next = m_page + 1;
    const QString text = m_searchText;
    try {
        QList<Ciudad> result = co_await m_service.getCiudades(m_token, next, m_pais, text);
        if (!self || generation != m_generation) co_return;
        if (result.isEmpty()) {
            m_hasMore = false;
        } else {
            m_page = next;
            m_ciudades.append(result);
        }
        m_isLoadingMore = false;
        redraw();
    } catch (const std::exception& e) {
        if (!self || generation != m_generation) co_return;
        qDebug().noquote() << "[Ciudades] error al cargar más:" << e.what();
        m_isLoadingMore = false;
        redraw();
        SnackBar::show(this, QStringLiteral("Error al cargar más ciudades."));
    }
}

void CiudadListScreen::_onSearchChanged(const QString& text) {
    m_searchText = text;
    const quint64 ticket = ++m_debounce;
    QPointer<CiudadListScreen> self(this);
    [](QPointer<CiudadListScreen> self, quint64 ticket) -> QCoro::Task<> {
        co_await AppContext::instance().clock().sleep(std::chrono::milliseconds(kDebounceMs));
        if (!self || ticket != self->m_debounce) co_return;
        co_await self->_cargarCiudades();
    }(self, ticket);
}

void CiudadListScreen::_scrollListener() {
    QScrollBar* bar = m_list->verticalScrollBar();
    if (bar->maximum() <= 0) return;
    if (bar->value() >= 0.8 * bar->maximum() && !m_isLoadingMore && m_hasMore) _cargarMasCiudades();
}

void CiudadListScreen::elegir(int row) {
    if (row < 0 || row >= m_ciudades.size()) return;
    const QVariant result = QVariant::fromValue(m_ciudades.at(row));
    if (Navigator* navigator = Navigator::of(this)) navigator->popScreen(this, result);
}

std::optional<Ciudad> CiudadListScreen::ciudadFrom(const QVariant& result) {
    if (!result.isValid() || !result.canConvert<Ciudad>()) return std::nullopt;
    return result.value<Ciudad>();
}

QCoro::Task<std::optional<Ciudad>> CiudadListScreen::pick(QWidget* context, QString token,
                                                         std::optional<QString> pais) {
    Navigator* navigator = Navigator::of(context);
    if (!navigator) co_return std::nullopt;
    const QVariant result = co_await navigator->push(new CiudadListScreen(std::move(token), std::move(pais)));
    co_return ciudadFrom(result);
}
