#include "screens/orders/ordenes_screen.h"

#include <QKeyEvent>
#include <QLabel>
#include <cmath>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "navigator.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_registry.h"
#include "screens/orders/crear_orden_dialog.h"
#include "screens/orders/orden_detalle_screen.h"
#include "screens/stock/stock_ui.h"
#include "services/auth_service.h"
#include "services/orden_service.h"
#include "services/session.h"
#include "services/stock_lotes.h"
#include "utils/log.h"
#include "widgets/app_bar.h"
#include "widgets/card.h"
#include "widgets/currency_text.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

namespace {
const bool ordenesScreenRegistered =
    (ScreenRegistry::registerScreen(QStringLiteral("OrdenesScreen"), [] { return new OrdenesScreen; }), true);

QWidget* figura(const QString& label, std::optional<double> value, bool accent) {
    if (OrdenesScreen::mostrarMonto(value))
        return cifra(label, new CurrencyText(*value, accent ? Theme::primary() : Theme::text(), 14, false));
    return cifra(label, new QLabel(QStringLiteral("--")));
}
}  // namespace

QString OrdenesScreen::tituloTarjeta(const Orden& orden) {
    const QString numero = orden.numero.value_or(QString()).trimmed();
    return numero.isEmpty() ? QStringLiteral("Orden") : QStringLiteral("Orden #") + numero;
}

QString OrdenesScreen::margenTexto(const Orden& orden) {
    return QString::number(qint64(stock::redondear(orden.descuento.value_or(0)))) + u'%';
}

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
        if (Navigator* nav = Navigator::of(this))
            nav->pushReplacement(ScreenRegistry::create(QStringLiteral("CustomHome")), QStringLiteral("/home"));
    });
    layout->addWidget(bar);

    m_body = new ListaTarjetas(QStringLiteral("No hay órdenes registradas"), QMargins(16, 16, 16, 88), 12);
    layout->addWidget(m_body, 1);

    QToolButton* fab = botonFlotante(this, QStringLiteral("crearOrdenFab"), QStringLiteral("Crear nueva orden"));
    connect(fab, &QToolButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al crear la orden: "), _mostrarDialogoCrearOrden()); });
    showState();
    QMetaObject::invokeMethod(this, [this] { _cargarOrdenes(); }, Qt::QueuedConnection);
}

void OrdenesScreen::showState() {
    std::vector<QWidget*> cards;
    for (const Orden& o : m_ordenes) cards.push_back(tarjeta(o));
    m_body->mostrar(m_loading, cards);
    Q_EMIT stateChanged();
}

QWidget* OrdenesScreen::tarjeta(const Orden& orden) {
    auto* card = new TarjetaAccionable;
    card->setObjectName(QStringLiteral("ordenCard"));
    card->onTap = [this, orden] { abrir(orden); };
    QVBoxLayout* l = card->body();
    auto* top = new QHBoxLayout;
    auto* title = new QLabel(tituloTarjeta(orden));
    title->setObjectName(QStringLiteral("titulo"));
    title->setFont(Theme::font(13, QFont::Bold));
    top->addWidget(title, 1);
    auto* pill = new QLabel(margenTexto(orden));
    pill->setObjectName(QStringLiteral("margen"));
    Theme::setSurface(pill, "pink");
    pill->setContentsMargins(10, 2, 10, 2);
    top->addWidget(pill);
    top->addWidget(Theme::iconLabel(QStringLiteral("chevron_right"), Theme::grey(), 22));
    l->addLayout(top);
    auto* date = new QHBoxLayout;
    date->addWidget(Theme::iconLabel(QStringLiteral("calendar_today"), Theme::grey(), 16));
    date->addWidget(new QLabel(orden.fecha.toString(QStringLiteral("dd/MM/yyyy"))), 1);
    l->addLayout(date);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    l->addWidget(line);
    auto* figures = new QHBoxLayout;
    figures->addWidget(figura(QStringLiteral("Valor Productos"), orden.cargoPedido, false), 1);
    figures->addWidget(figura(QStringLiteral("Total Invertido"), orden.valorTotalPagado, false), 1);
    figures->addWidget(figura(QStringLiteral("Potencial Ganancia"), orden.importeTotal, true), 1);
    l->addLayout(figures);
    return card;
}

void OrdenesScreen::abrir(const Orden& orden) {
    if (Navigator* nav = Navigator::of(this)) nav->push(new OrdenDetalleScreen(orden));
}

QCoro::Task<> OrdenesScreen::_cargarOrdenes() {
    ScreenGuard guard(this);
    m_loading = true;
    showState();
    QString error;
    const std::optional<QString> token = co_await Session::token();
    if (!guard) co_return;
    if (!token) {
        error = QStringLiteral("No se encontró el token");
    } else {
        OrdenService service;
        auto listando = service.listarOrdenes();
        const auto result = co_await std::move(listando);
        if (!guard) co_return;
        if (result.success && result.data) m_ordenes = *result.data;
        else error = stock::textoFalla(result);
    }
    if (!error.isNull()) SnackBar::error(this, QStringLiteral("Error al cargar órdenes: ") + error);
    m_loading = false;
    showState();
}

QCoro::Task<> OrdenesScreen::_mostrarDialogoCrearOrden() {
    ScreenGuard guard(this);
    const bool creada = co_await crear_orden::mostrarDialogoLista(this);
    if (guard && creada) co_await _cargarOrdenes();
}
