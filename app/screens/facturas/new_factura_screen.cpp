/*
 * Lets her pick a client and a day and turns them into a receipt. The choices and the busy flag
 * live in m_cliente, m_fecha and m_busy, and redraw() copies them to the labels, the page stack
 * and the button, so it has to follow each change of them. guardarFactura makes the receipt,
 * refreshes the month's summary and opens the detail on top of this screen. A receipt whose later
 * steps failed stays in m_creada, and the next press goes on from it.
 */
#include "screens/facturas/new_factura_screen.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "navigator.h"
#include "models/json_read.h"
#include "platform/app_context.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_links.h"
#include "screens/facturas/factura_ui.h"
#include "services/factura_service.h"
#include "services/http/service_exception.h"
#include "services/session.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "widgets/app_bar.h"
#include "widgets/date_pickers.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"
#include "widgets/unsaved_changes.h"

namespace {

// Registers the factory as a side effect of initialising the constant, which the constructor
// mentions only to mark it as used.
const bool kNewFacturaLinked =
    (ScreenLinks::newFactura().set([](std::optional<Cliente> c) { return new NewFacturaScreen(std::move(c)); }), true);

// A card that is one button: white, rounded, ringed when it holds the focus.
class NuevaFacturaCard : public QAbstractButton {
public:
    // WA_Hover makes Qt repaint the card when the pointer enters or leaves; paintEvent needs that,
    // since it reads underMouse() afresh each time.
    explicit NuevaFacturaCard(QWidget* parent = nullptr) : QAbstractButton(parent) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(300, 100); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(200, 80); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        FacturaUi::pintarTarjeta(&p, rect(),
                                 (underMouse() ? QStyle::State_MouseOver : QStyle::State_None) |
                                     (hasFocus() ? QStyle::State_HasFocus : QStyle::State_None));
    }
};

QLabel* nuevaFacturaHeading(const QString& text) {
    auto* label = new QLabel(text);
    label->setFont(Theme::font(12, QFont::Bold));
    Theme::setRole(label, "heading");
    return label;
}

}  // namespace

// m_fecha starts with the time of day at which the screen opens and keeps it until a day is
// picked, so a receipt made without touching the date is sent with that time.
NewFacturaScreen::NewFacturaScreen(std::optional<Cliente> cliente, QWidget* parent)
    : QWidget(parent), m_cliente(std::move(cliente)), m_fecha(AppContext::instance().clock().now().toLocalTime()) {
    (void)kNewFacturaLinked;
    setObjectName(QStringLiteral("NewFacturaScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(QStringLiteral("Nuevo Recibo"), AppBar::Leading::Back));

    m_stack = new QStackedWidget;
    auto* busyPage = new QWidget;
    (new QVBoxLayout(busyPage))->addWidget(new Spinner(40), 0, Qt::AlignCenter);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("nuevaFacturaContenido"));
    auto* outer = new QHBoxLayout(content);
    outer->setContentsMargins(16, 20, 16, 20);
    auto* column = new QVBoxLayout;
    column->setSpacing(16);
    // The stretches 1, 8 and 1 give the column about eight tenths of the width: of 1000 pixels
    // inside the margins, 800 for the cards and 100 on each side.
    outer->addStretch(1);
    outer->addLayout(column, 8);
    outer->addStretch(1);

    // The client card: the whole card opens the picker.
    auto* clienteCard = new NuevaFacturaCard;
    clienteCard->setObjectName(QStringLiteral("clienteCard"));
    clienteCard->setAccessibleName(QStringLiteral("Información del Cliente"));
    clienteCard->setToolTip(QStringLiteral("Seleccionar cliente"));
    m_clienteCard = clienteCard;
    auto* clienteLayout = new QVBoxLayout(clienteCard);
    clienteLayout->setContentsMargins(26, 22, 26, 24);
    clienteLayout->setSpacing(8);
    auto* clienteHead = new QHBoxLayout;
    clienteHead->addWidget(nuevaFacturaHeading(QStringLiteral("Información del Cliente")), 1);
    clienteHead->addWidget(Theme::iconLabel(QStringLiteral("search"), Theme::purple(), 24));
    clienteLayout->addLayout(clienteHead);
    clienteLayout->addWidget(FacturaUi::divisor());
    m_clienteNombre = new QLabel;
    m_clienteNombre->setObjectName(QStringLiteral("clienteNombre"));
    m_clienteNombre->setWordWrap(true);
    m_clienteNombre->setFont(Theme::font(11, QFont::Medium));
    clienteLayout->addWidget(m_clienteNombre);
    m_clienteCelular = new QLabel;
    m_clienteCelular->setObjectName(QStringLiteral("clienteCelular"));
    m_clienteCelular->setFont(Theme::font(10));
    clienteLayout->addWidget(m_clienteCelular);
    // The children let the mouse through, so pressing a label or icon presses the card itself.
    // findChildren sees only what is already on the card, so this has to come after the last child
    // is added.
    for (QWidget* child : clienteCard->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(clienteCard);

    // The receipt card: the calendar icon opens the date picker.
    auto* reciboCard = new NuevaFacturaCard;
    // This card shares only the looks: it takes no focus, keeps the plain cursor and has no
    // clicked handler, so the calendar button inside it does the work.
    reciboCard->setFocusPolicy(Qt::NoFocus);
    reciboCard->setCursor(Qt::ArrowCursor);
    auto* reciboLayout = new QVBoxLayout(reciboCard);
    reciboLayout->setContentsMargins(26, 22, 26, 24);
    reciboLayout->setSpacing(8);
    auto* reciboHead = new QHBoxLayout;
    reciboHead->addWidget(nuevaFacturaHeading(QStringLiteral("Información del Recibo")), 1);
    m_fechaButton =
        AppBar::iconButton(QStringLiteral("calendar_today"), QStringLiteral("Seleccionar fecha"), Theme::purple(), 24);
    m_fechaButton->setObjectName(QStringLiteral("fechaButton"));
    m_fechaButton->setFocusPolicy(Qt::StrongFocus);
    reciboHead->addWidget(m_fechaButton);
    reciboLayout->addLayout(reciboHead);
    reciboLayout->addWidget(FacturaUi::divisor());
    m_fechaTexto = new QLabel;
    m_fechaTexto->setObjectName(QStringLiteral("fechaTexto"));
    m_fechaTexto->setFont(Theme::font(11, QFont::Medium));
    reciboLayout->addWidget(m_fechaTexto);
    column->addWidget(reciboCard);

    column->addSpacing(8);
    m_siguiente = new QPushButton(QStringLiteral("Siguiente"));
    m_siguiente->setObjectName(QStringLiteral("siguiente"));
    m_siguiente->setMinimumHeight(48);
    m_siguiente->setCursor(Qt::PointingHandCursor);
    m_siguiente->setFont(Theme::font(11, QFont::DemiBold));
    Theme::setVariant(m_siguiente, QStringLiteral("filled"));
    column->addWidget(m_siguiente);
    column->addStretch(1);
    scroll->setWidget(content);

    // The order fixes the indexes redraw() uses: 0 for the form, 1 for the spinner.
    m_stack->addWidget(scroll);
    m_stack->addWidget(busyPage);
    layout->addWidget(m_stack, 1);

    connect(clienteCard, &QAbstractButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al seleccionar el cliente: "), buscarCliente()); });
    connect(m_fechaButton, &QToolButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al elegir la fecha: "), seleccionarFecha()); });
    connect(m_siguiente, &QPushButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al crear el recibo: "), guardarFactura()); });

    // Qt links the tab order only between widgets of one window, so this waits until the page is
    // in the stack and the stack in the layout.
    setTabOrder(clienteCard, m_fechaButton);
    setTabOrder(m_fechaButton, m_siguiente);
    redraw();
    // The client she chose and the day she picked are the whole form.
    m_changes = new UnsavedChanges(this);
    // -1 stands for a client without an id, which keeps it apart from the empty value of no client
    // at all.
    m_changes->trackExtra([this] { return m_cliente ? QVariant(m_cliente->id.value_or(-1)) : QVariant(); });
    // Only the day is compared. Opened at 14:30, picking the same day again turns the time into
    // 00:00, and that does not count as a change.
    m_changes->trackExtra([this] { return QVariant(m_fecha.date()); });
    // Queued, so the focus is set once the event loop runs and not while the constructor is still
    // working; Qt drops the call if the screen is destroyed first. With a client given the focus
    // starts on the button, without one on the client card.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (ScreenGuard::isShown(this))
                (m_cliente ? static_cast<QWidget*>(m_siguiente) : m_clienteCard)->setFocus();
        },
        Qt::QueuedConnection);
}

bool NewFacturaScreen::handleBack() { return m_changes->interceptBack(); }

QString NewFacturaScreen::clienteTexto() const { return m_clienteNombre->text(); }
QString NewFacturaScreen::fechaTexto() const { return m_fechaTexto->text(); }

void NewFacturaScreen::setCliente(Cliente cliente) {
    m_cliente = std::move(cliente);
    redraw();
}

void NewFacturaScreen::setDia(QDate dia) {
    m_fecha = QDateTime(dia, QTime(0, 0));
    redraw();
}

void NewFacturaScreen::redraw() {
    if (!m_cliente) {
        m_clienteNombre->setText(QStringLiteral("Seleccione un cliente"));
        Theme::setRole(m_clienteNombre, "faint");
        m_clienteCelular->hide();
    } else {
        m_clienteNombre->setText(m_cliente->nombres.value_or(QString()) + QLatin1Char(' ') +
                                 m_cliente->apellidos.value_or(QString()));
        // Takes back the faint role that the placeholder set while there was no client.
        Theme::setRole(m_clienteNombre, "");
        const QString celular = m_cliente->celular.value_or(QString());
        m_clienteCelular->setText(QStringLiteral("Celular: ") + celular);
        m_clienteCelular->setVisible(!celular.isEmpty());
    }
    m_fechaTexto->setText(QStringLiteral("Fecha: ") + m_fecha.date().toString(QStringLiteral("dd/MM/yyyy")));
    m_stack->setCurrentIndex(m_busy ? 1 : 0);
    m_siguiente->setEnabled(!m_busy);
}

QCoro::Task<> NewFacturaScreen::buscarCliente() {
    ScreenGuard guard(this);
    Navigator* navigator = Navigator::of(this);
    if (!navigator || m_busy) co_return;
    auto picking = navigator->push(ScreenLinks::clienteSearch().create());
    const QVariant result = co_await std::move(picking);
    if (!guard) co_return;
    // The result counts only when it holds a Cliente; anything else leaves the present client as
    // it was.
    if (result.userType() == qMetaTypeId<Cliente>()) setCliente(result.value<Cliente>());
}

QCoro::Task<> NewFacturaScreen::seleccionarFecha() {
    ScreenGuard guard(this);
    if (m_busy) co_return;
    auto picking = showCustomDatePicker(this, m_fecha.date(), QDate(2000, 1, 1), QDate(2100, 1, 1));
    const std::optional<QDate> dia = co_await std::move(picking);
    if (!guard || !dia) co_return;
    // A picked day is that day's midnight, also the day already shown (which
    // carries the time the screen opened).
    setDia(*dia);
}

// Runs in three steps: have a receipt, refresh the summary, open the detail. m_busy goes up before
// the first co_await, which turns away a second press and hides the form behind the spinner.
QCoro::Task<> NewFacturaScreen::guardarFactura() {
    if (m_busy) co_return;
    if (!m_cliente) {
        SnackBar::error(this, QStringLiteral("Por favor, seleccione un cliente"), 4000);
        co_return;
    }
    ScreenGuard guard(this);
    m_busy = true;
    redraw();
    // Copies taken before the first co_await, so the request, the comparison and the refresh all
    // work with the same client and date, even if setCliente or setDia is called meanwhile.
    const Cliente cliente = *m_cliente;
    const QDateTime fecha = m_fecha;
    std::optional<Factura> creada = m_creada;
    try {
        const QString token = co_await Session::requireToken(QStringLiteral("No hay token de autenticación"));
        FacturaService service;
        // Without a receipt in hand one is created; with one whose client or date differs, those
        // fields are rewritten; with one that still matches, the code goes straight on to the
        // refresh. Say the receipt was made for the 5th and the refresh failed: picking the 6th
        // and pressing again moves that receipt to the 6th.
        if (!creada) {
            auto creating = service.crearFactura(cliente, fecha, token);
            Factura nueva = co_await std::move(creating);
            creada = nueva;
            // Kept at once: a later failure must not lead to a second receipt.
            if (guard) m_creada = nueva;
        } else if (creada->cliente.value_or(Cliente{}).id != cliente.id ||
                   models::formatWallClock(creada->fecha) != models::formatWallClock(fecha)) {
            // A retry after she changed the client or the date: the receipt
            // already made takes them instead of a second one being made.
            // Only those two: the rest as read would undo what was stored since.
            models::Json campos = models::Json::object();
            campos["cliente"] = models::jsonOf(cliente.id);
            campos["fecha"] = FacturaService::textoFecha(fecha).toStdString();
            auto storing = service.guardarCampos(creada->id.value_or(0), std::move(campos), token);
            Factura guardada = co_await std::move(storing);
            creada = guardada;
            if (guard) m_creada = guardada;
        }
        if (!guard) co_return;
        auto refreshing = service.refrescarMeses(token, FacturaService::mesesAfectados(std::nullopt, fecha));
        const bool refrescado = co_await std::move(refreshing);
        // Turns a refresh that answers false into the same failure as an exception. m_creada is
        // still set at that point, so the next press finds the receipt.
        if (!refrescado) throw ServiceException(QStringLiteral("No se pudo actualizar el resumen del mes"));
        if (!guard) co_return;
        // Forgotten only now that the refresh has worked: a later press on this form starts again
        // with crearFactura.
        m_creada.reset();
        m_busy = false;
        redraw();
        // Made: nothing of it is lost when she comes back and leaves.
        m_changes->markClean();
        // The local creada is used because m_creada has just been emptied; each path above has
        // left it filled.
        if (Navigator* navigator = Navigator::of(this))
            navigator->push(ScreenLinks::viewFactura().create(*creada, std::nullopt, 0));
        co_return;
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "crear recibo:" << failureText(e);
        if (!guard) co_return;
        // It may be stored: pressed again, here or from a new form for the
        // same client and day, it is looked for before another is made.
        if (esRespuestaPerdida(e))
            SnackBar::warning(this, userMessage(e), 8000);
        else
            SnackBar::error(this, QStringLiteral("Error al crear el recibo."), 4000);
    }
    // Reached only after a failure with the screen still there; m_creada is left alone, so the
    // next press can go on from it.
    m_busy = false;
    redraw();
}
