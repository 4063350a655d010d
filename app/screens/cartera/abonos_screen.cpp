#include "screens/cartera/abonos_screen.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "navigator.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_links.h"
#include "screens/common/screen_registry.h"
#include "services/http/service_exception.h"
#include "services/session.h"
#include "utils/log.h"
#include "utils/utils.h"
#include "widgets/app_bar.h"
#include "widgets/estado_chip.h"
#include "widgets/loading_row.h"
#include "widgets/no_connection_widget.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

namespace {

enum AbonosRole { kAbonosEsEncabezado = Qt::UserRole + 1, kAbonosIndice, kAbonosCargando };
constexpr int kAbonoCardMaxWidth = 900;

class AbonoPendienteDelegate : public QStyledItemDelegate {
public:
    AbonoPendienteDelegate(const AbonosScreen* screen, QObject* parent)
        : QStyledItemDelegate(parent), m_screen(screen) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        if (index.data(kAbonosEsEncabezado).toBool()) return QSize(0, 40);
        if (index.data(kAbonosCargando).toBool()) return QSize(0, 48);
        return QSize(0, 118);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.data(kAbonosCargando).toBool()) return;  // the view's spinner sits there
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        if (index.data(kAbonosEsEncabezado).toBool()) {
            p->setPen(Qt::NoPen);
            p->setBrush(Theme::primary());
            const int izquierda = r.left() + std::max(16, (r.width() - kAbonoCardMaxWidth) / 2);
            p->drawEllipse(QPointF(izquierda + 8, r.center().y() + 4), 4, 4);
            p->setPen(Theme::brandDark());
            p->setFont(Theme::font(11, QFont::DemiBold));
            p->drawText(QRect(izquierda + 20, r.top() + 8, r.width() - 2 * (izquierda - r.left()) - 20, r.height() - 8),
                        Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
            p->restore();
            return;
        }
        const int i = index.data(kAbonosIndice).toInt();
        const AbonoPendiente& entry = m_screen->abonos().at(size_t(i));
        // On a wide window the card keeps a readable width, centred.
        const qreal ancho = std::min<qreal>(r.width() - 32, kAbonoCardMaxWidth);
        const QRectF card(r.left() + (r.width() - ancho) / 2, r.top() + 5, ancho, r.height() - 10);
        QPainterPath path;
        path.addRoundedRect(card, 12, 12);
        p->fillPath(path.translated(0, 2), Theme::rowCardShadow());
        const bool selected = option.state & QStyle::State_Selected;
        p->fillPath(path, selected ? Theme::selectedRow() : QColor(Qt::white));
        const bool focused = selected && (option.state & QStyle::State_HasFocus);
        p->setPen(QPen(focused ? Theme::focusRing() : Theme::cardBorder(), focused ? 2 : 1));
        p->drawPath(path);

        const QString nombre = AbonosScreen::nombreCliente(entry.factura);
        const QRectF tile(card.left() + 14, card.top() + 14, 42, 42);
        QPainterPath tilePath;
        tilePath.addRoundedRect(tile, 10, 10);
        p->fillPath(tilePath, Theme::lightPink());
        p->setPen(Theme::brandDark());
        p->setFont(Theme::font(12, QFont::Bold));
        p->drawText(tile, Qt::AlignCenter, AbonosScreen::_initialsFromName(nombre));

        const qreal left = tile.right() + 12;
        const qreal right = card.right() - 34;
        // The state chip at the right of the name.
        const QString estado = entry.abono.estado.isEmpty() ? QStringLiteral("pendiente") : entry.abono.estado;
        const EstadoChip::Style style = EstadoChip::_stateStyle(estado);
        p->setFont(Theme::font(9, QFont::DemiBold));
        const int chipWidth = p->fontMetrics().horizontalAdvance(estado) + 20;
        const QRectF chip(right - chipWidth, card.top() + 14, chipWidth, 22);
        QPainterPath chipPath;
        chipPath.addRoundedRect(chip, 11, 11);
        QColor fondo = style.color;
        fondo.setAlpha(40);
        p->fillPath(chipPath, fondo);
        p->setPen(Theme::pillText());
        p->drawText(chip, Qt::AlignCenter, estado);

        p->setFont(Theme::font(11, QFont::DemiBold));
        p->setPen(Theme::text());
        const QRectF nombreRect(left, card.top() + 12, chip.left() - left - 8, 24);
        p->drawText(nombreRect, Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(Theme::displayable(nombre), Qt::ElideRight, int(nombreRect.width())));
        const QString numero = entry.factura.numero.trimmed();
        p->setFont(Theme::font(9));
        p->setPen(Theme::mutedText());
        if (!numero.isEmpty())
            p->drawText(QRectF(left, card.top() + 36, right - left, 18), Qt::AlignLeft | Qt::AlignVCenter,
                        QStringLiteral("Recibo #") + numero);
        const qreal columna = (right - left) / 2;
        const qreal y = card.top() + 62;
        p->drawText(QRectF(left, y, columna, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Valor"));
        p->drawText(QRectF(left + columna, y, columna, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Fecha"));
        p->setFont(Theme::font(11, QFont::DemiBold));
        p->setPen(Theme::text());
        p->drawText(QRectF(left, y + 16, columna, 24), Qt::AlignLeft | Qt::AlignVCenter,
                    Utils::formatCurrency(double(entry.abono.valor)));
        const QString fecha = entry.abono.fecha.isValid()
                                  ? models::calendarDate(entry.abono.fecha).toString(QStringLiteral("dd/MM/yyyy"))
                                  : QStringLiteral("Sin fecha");
        p->drawText(QRectF(left + columna, y + 16, columna, 24), Qt::AlignLeft | Qt::AlignVCenter, fecha);
        p->drawPixmap(QPointF(card.right() - 28, card.center().y() - 8).toPoint(),
                      Theme::iconPixmap(QStringLiteral("arrow_forward_ios"), Theme::purple(), 16));
        p->restore();
    }

private:
    const AbonosScreen* m_screen;
};

}  // namespace

AbonosScreen::AbonosScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AbonosScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new AppBar(QStringLiteral("Abonos Pendientes"), AppBar::Leading::None);
    auto* home = AppBar::iconButton(QStringLiteral("home"), QStringLiteral("Inicio"), Theme::brandDark());
    home->setObjectName(QStringLiteral("abonosHome"));
    static_cast<QBoxLayout*>(bar->layout())->insertWidget(0, home);
    connect(home, &QToolButton::clicked, this, [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->pushReplacement(ScreenRegistry::create(QStringLiteral("CustomHome")));
    });
    QToolButton* stats = bar->addAction(QStringLiteral("pie_chart"), QStringLiteral("Estadísticas de Cartera"));
    stats->setObjectName(QStringLiteral("abonosEstadisticas"));
    connect(stats, &QToolButton::clicked, this, [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->push(ScreenRegistry::create(QStringLiteral("EstadisticasCarteraScreen")));
    });
    layout->addWidget(bar);

    m_body = new QStackedWidget;
    auto* spinnerPage = new QWidget;
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->addWidget(new Spinner(40), 0, Qt::AlignCenter);
    m_body->addWidget(spinnerPage);
    m_noConnection = new NoConnectionWidget;
    m_noConnection->offerRetry(true);
    connect(m_noConnection, &NoConnectionWidget::retryRequested, this, [this] {
        m_loading = true;
        render();
        _cargarAbonos();
    });
    m_body->addWidget(m_noConnection);
    auto* empty = new QWidget;
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch(1);
    auto* picture = new QLabel;
    picture->setPixmap(QPixmap(QStringLiteral(":/images/placeholders/abonos.png"))
                           .scaled(250, 250, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    emptyLayout->addWidget(picture, 0, Qt::AlignHCenter);
    auto* emptyText = new QLabel(QStringLiteral("No hay cobros por realizar"));
    emptyText->setObjectName(QStringLiteral("abonosVacio"));
    emptyText->setProperty("role", "faint");
    emptyText->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyText);
    emptyLayout->addStretch(1);
    m_body->addWidget(empty);

    m_model = new QStandardItemModel(this);
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("abonosList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new AbonoPendienteDelegate(this, m_list));
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setMouseTracking(true);
    m_body->addWidget(m_list);
    layout->addWidget(m_body, 1);

    const auto abrirIndice = [this](const QModelIndex& index) {
        if (index.data(kAbonosEsEncabezado).toBool() || index.data(kAbonosCargando).toBool()) return;
        abrir(index.data(kAbonosIndice).toInt());
    };
    connect(m_list, &QListView::clicked, this, abrirIndice);
    connect(m_list, &QListView::activated, this, abrirIndice);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &AbonosScreen::_onScroll);

    render();
    QMetaObject::invokeMethod(
        this, [this] { _cargarAbonos(); }, Qt::QueuedConnection);
}

QString AbonosScreen::_initialsFromName(const QString& name) {
    const QStringList words = name.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const auto first = [](const QString& word) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
        const qsizetype end = finder.toNextBoundary();
        return word.left(end > 0 ? end : 1).toUpper();
    };
    if (words.isEmpty()) return QStringLiteral("?");
    if (words.size() == 1) return first(words[0]);
    return first(words[0]) + first(words[1]);
}

QString AbonosScreen::encabezado(const QDateTime& fecha) {
    return QLocale(QLocale::Spanish).toString(models::calendarDate(fecha), QStringLiteral("dddd, d MMMM yyyy"));
}

QString AbonosScreen::nombreCliente(const Factura& factura) {
    if (!factura.cliente) return QStringLiteral("Sin cliente");
    const QString nombre = (factura.cliente->nombres.value_or(QString()).trimmed() + QLatin1Char(' ') +
                            factura.cliente->apellidos.value_or(QString()).trimmed())
                               .trimmed();
    return nombre.isEmpty() ? QStringLiteral("Sin cliente") : nombre;
}

void AbonosScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F5) {
        refrescar();
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<> AbonosScreen::_cargarAbonos() {
    ScreenGuard guard(this);
    const quint64 generation = ++m_generation;
    try {
        const Session::Lookup session = co_await Session::lookup();
        if (!guard || generation != m_generation) co_return;
        if (!session.token) {
            m_error = Session::kNoToken;
            m_loading = false;
            render();
            co_return;
        }
        auto cargar = m_service.getAbonosPendientes(*session.token);
        std::vector<AbonoPendiente> entries = co_await std::move(cargar);
        if (!guard || generation != m_generation) co_return;
        m_abonos.clear();
        m_grupos.clear();
        m_page = 1;
        m_hasMore = true;
        m_loading = false;
        m_error.reset();
        if (entries.empty())
            m_hasMore = false;
        else
            _procesarAbonos(std::move(entries));
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "abonos pendientes:" << failureText(e);
        if (!guard || generation != m_generation) co_return;
        m_error = userMessage(e);
        m_noConnection->setFallo(NoConnectionWidget::falloDe(e));
        m_loading = false;
    }
    render();
}

QCoro::Task<> AbonosScreen::refrescar() {
    m_abonos.clear();
    m_grupos.clear();
    m_page = 1;
    m_hasMore = true;
    render();
    co_await _cargarAbonos();
}

void AbonosScreen::_procesarAbonos(std::vector<AbonoPendiente> entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const AbonoPendiente& a, const AbonoPendiente& b) {
        return models::wallClock(a.abono.fecha) < models::wallClock(b.abono.fecha);
    });
    std::set<qint64> vistos;
    for (const AbonoPendiente& shown : m_abonos)
        if (shown.abono.id) vistos.insert(*shown.abono.id);
    for (AbonoPendiente& entry : entries) {
        if (!entry.abono.id || !vistos.insert(*entry.abono.id).second) continue;
        const QString heading =
            entry.abono.fecha.isValid() ? encabezado(entry.abono.fecha) : QStringLiteral("Sin fecha");
        auto grupo = std::find_if(m_grupos.begin(), m_grupos.end(),
                                  [&heading](const QPair<QString, QList<int>>& g) { return g.first == heading; });
        if (grupo == m_grupos.end()) {
            m_grupos.append({heading, {}});
            grupo = m_grupos.end() - 1;
        }
        grupo->second.append(int(m_abonos.size()));
        m_abonos.push_back(std::move(entry));
    }
}

void AbonosScreen::_onScroll() {
    QScrollBar* bar = m_list->verticalScrollBar();
    if (bar->value() >= bar->maximum() - 200 && !m_loadingMore && m_hasMore && !m_abonos.empty()) _cargarMasAbonos();
}

QCoro::Task<> AbonosScreen::_cargarMasAbonos() {
    if (m_loadingMore || !m_hasMore) co_return;
    // The first load read every overdue instalment already: reading the
    // whole list again would add nothing, so the next page is counted only.
    if (m_abonos.empty())
        m_hasMore = false;
    else if (int(m_abonos.size()) > m_page * kPageSize)
        ++m_page;
    else
        m_hasMore = false;
    render();
}

QCoro::Task<> AbonosScreen::abrir(int entry) {
    if (entry < 0 || entry >= int(m_abonos.size())) co_return;
    ScreenGuard guard(this);
    Navigator* navigator = Navigator::of(this);
    if (!navigator) co_return;
    const AbonoPendiente& elegido = m_abonos[size_t(entry)];
    Abono abono = elegido.abono;
    abono.factura = elegido.factura.id;
    auto editor = navigator->push(ScreenLinks::editAbono().create(elegido.factura, abono, QStringLiteral("abonos")));
    const QVariant result = co_await std::move(editor);
    if (!guard) co_return;
    if (result.typeId() == QMetaType::Bool && result.toBool()) co_await _cargarAbonos();
}

void AbonosScreen::render() {
    const int page = m_loading ? 0 : m_error ? 1 : !m_abonos.empty() ? 3 : 2;
    m_body->setCurrentIndex(page);
    const QModelIndex current = m_list->currentIndex();
    const int currentEntry =
        current.isValid() && !current.data(kAbonosEsEncabezado).toBool() ? current.data(kAbonosIndice).toInt() : -1;
    m_model->clear();
    int focusRow = -1;
    for (const auto& [heading, indices] : std::as_const(m_grupos)) {
        auto* head = new QStandardItem(heading);
        head->setData(true, kAbonosEsEncabezado);
        head->setFlags(Qt::ItemIsEnabled);
        m_model->appendRow(head);
        for (int i : indices) {
            auto* item = new QStandardItem;
            item->setData(false, kAbonosEsEncabezado);
            item->setData(i, kAbonosIndice);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            const AbonoPendiente& entry = m_abonos[size_t(i)];
            item->setData(
                nombreCliente(entry.factura) + QStringLiteral(", ") + Utils::formatCurrency(double(entry.abono.valor)),
                Qt::AccessibleTextRole);
            m_model->appendRow(item);
            if (i == currentEntry || focusRow < 0) focusRow = m_model->rowCount() - 1;
        }
    }
    if (m_hasMore && m_loadingMore && !m_abonos.empty()) {
        auto* more = new QStandardItem;
        more->setData(true, kAbonosCargando);
        more->setFlags(Qt::NoItemFlags);
        m_model->appendRow(more);
        ::showLoadingRow(m_list, m_model->rowCount() - 1);
    }
    if (focusRow >= 0) m_list->setCurrentIndex(m_model->index(focusRow, 0));
    if (page == 3 && isVisible() && !focusWidget()) m_list->setFocus();
    Q_EMIT stateChanged();
}

static const bool abonosScreenRegistered =
    (ScreenRegistry::registerScreen(QStringLiteral("AbonosScreen"), [] { return new AbonosScreen; }),
     ScreenLinks::abonos().set([] { return new AbonosScreen; }), true);
