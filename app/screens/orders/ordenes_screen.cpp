/*
 * Lists the orders as cards and opens, creates or reloads them. _cargarOrdenes checks for a
 * session token, asks the service for the orders and fills both m_ordenes and the list model;
 * showState then picks the page from the loading, empty and failed flags. The first load is queued
 * by the constructor, and "Reintentar" or a newly created order runs the same load again.
 */
#include "screens/orders/ordenes_screen.h"

#include <QLabel>
#include <cmath>
#include <QToolButton>
#include <QVBoxLayout>

#include "navigator.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_registry.h"
#include "screens/orders/crear_orden_dialog.h"
#include "screens/orders/orden_detalle_screen.h"
#include "widgets/stock_ui.h"
#include "providers/pais_provider.h"
#include "screens/orders/orden_cards.h"
#include "services/auth_service.h"
#include "services/orden_service.h"
#include "services/session.h"
#include "services/stock_lotes.h"
#include "utils/log.h"
#include "widgets/app_bar.h"
#include "widgets/card_list_view.h"
#include "widgets/fab.h"
#include "services/http/readable_failure.h"
#include "widgets/list_states.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

namespace {
// The registration happens while this constant is initialised, so the screen can be created by
// name without its class being included. Nothing reads the value, hence maybe_unused.
[[maybe_unused]] const bool ordenesScreenRegistered =
    ScreenRegistry::registerScreen(QStringLiteral("OrdenesScreen"), [] { return new OrdenesScreen; });

}  // namespace

// A number made only of spaces counts as missing and gives plain "Orden"; " 12 " gives "Orden
// #12".
QString OrdenesScreen::tituloTarjeta(const Orden& orden) {
    const QString numero = orden.numero.value_or(QString()).trimmed();
    return numero.isEmpty() ? QStringLiteral("Orden") : QStringLiteral("Orden #") + numero;
}

// A missing descuento is read as 0. The cast to an integer after rounding keeps decimals out of
// the text.
QString OrdenesScreen::margenTexto(const Orden& orden) {
    return QString::number(qint64(stock::redondear(orden.descuento.value_or(0)))) + u'%';
}

// Accepts just finite amounts above zero. The isfinite test is what stops infinity, which would
// pass the comparison; zero, negatives, NaN and a missing value are refused as well.
bool OrdenesScreen::mostrarMonto(std::optional<double> value) { return value && std::isfinite(*value) && *value > 0; }

OrdenesScreen::OrdenesScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("OrdenesScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new AppBar(QStringLiteral("Mis Órdenes"), AppBar::Leading::Back);
    bar->leadingButton()->setIcon(Theme::icon(QStringLiteral("home"), Theme::text(), 24));
    bar->leadingButton()->setToolTip(QStringLiteral("Inicio"));
    connect(bar, &AppBar::backRequested, this, [this] {
        // Back leads to the home screen by replacing this one, wherever the user came from. The
        // home screen is created by its registered name, so its class is not needed here.
        if (Navigator* nav = Navigator::of(this))
            nav->pushReplacement(ScreenRegistry::create(QStringLiteral("CustomHome")), QStringLiteral("/home"));
    });
    layout->addWidget(bar);

    m_model = new PagedListModel<Orden>([](const Orden& o) { return tituloTarjeta(o); }, {}, this);
    m_model->setHasMore(false);
    m_list = new CardListView;
    m_list->setRoomUnderLastRow(88);  // the "+" (56) and its 24 from the edge
    m_list->setObjectName(QStringLiteral("ordenList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new OrdenCardDelegate(m_model, m_list));
    m_list->setCursor(Qt::PointingHandCursor);
    connect(&PaisProvider::instance(), &PaisProvider::changed, m_list->viewport(), qOverload<>(&QWidget::update));
    connect(m_list, &CardListView::opened, this, [this](int row) {
        // The row is checked first because at() must only be asked for a row that holds an order.
        if (m_model->isItemRow(row)) abrir(m_model->at(row));
    });
    m_body = new ListStates(m_list, QStringLiteral("No hay órdenes registradas"));
    connect(m_body, &ListStates::retryRequested, this, [this] { runAction(this, QString(), _cargarOrdenes()); });
    layout->addWidget(m_body, 1);

    QToolButton* fab = tileFab(this, QStringLiteral("crearOrdenFab"), QStringLiteral("Crear nueva orden"));
    connect(fab, &QToolButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al crear la orden: "), _mostrarDialogoCrearOrden()); });
    showState();
    QMetaObject::invokeMethod(
        this, [this] { runAction(this, QString(), _cargarOrdenes()); }, Qt::QueuedConnection);
}

// Has to be called after a change to m_loading, m_ordenes or m_failed, as nothing else passes them
// to the page.
void OrdenesScreen::showState() {
    // A failed load is the failure page with "Reintentar", never "no orders".
    m_body->setPageFor(m_loading, m_ordenes.empty(), m_failed);
    Q_EMIT stateChanged();
}

void OrdenesScreen::abrir(const Orden& orden) {
    if (Navigator* nav = Navigator::of(this)) nav->push(new OrdenDetalleScreen(orden));
}

// Loads the full list. A failure leaves m_ordenes and the model with the orders of the last good
// load, and m_failed tells the two cases apart.
QCoro::Task<> OrdenesScreen::_cargarOrdenes() {
    ScreenGuard guard(this);
    m_loading = true;
    showState();
    // A null string stands for "no error": it is set only on the failure branches, and the end of
    // the method tests isNull to choose between the list and the failure page.
    QString error;
    bool ilegible = false;
    const std::optional<QString> token = co_await Session::token();
    if (!guard) co_return;
    if (!token) {
        error = QStringLiteral("No se encontró el token");
    } else {
        OrdenService service;
        auto listando = service.listarOrdenes();
        const auto result = co_await std::move(listando);
        if (!guard) co_return;
        if (result.success && result.data) {
            m_ordenes = *result.data;
            m_model->setItems(QList<Orden>(m_ordenes.begin(), m_ordenes.end()));
        } else {
            error = stock::textoFalla(result);
            ilegible = esRespuestaIlegible(result.errorMessage);
        }
    }
    if (!error.isNull()) SnackBar::error(this, QStringLiteral("Error al cargar órdenes: ") + error);
    m_failed = !error.isNull();
    // Set before showState, so the failure page is chosen with the kind of failure already known.
    // It is passed on success too, as false, which clears the mark of an earlier failure.
    m_body->setFailureUnreadable(ilegible);
    m_loading = false;
    showState();
}

QCoro::Task<> OrdenesScreen::_mostrarDialogoCrearOrden() {
    ScreenGuard guard(this);
    const bool creada = co_await crear_orden::mostrarDialogoLista(this);
    // The guard comes first because the screen may have gone while the dialog was open. A
    // cancelled dialog changes nothing, so it causes no reload.
    if (guard && creada) co_await _cargarOrdenes();
}
