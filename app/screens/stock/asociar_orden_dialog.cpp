/*
 * Runs the dialog that moves units of one stock row from a source order, or from no order, to a
 * target order. One shared Estado holds the choices and counters; the combo boxes and arrow
 * buttons change it and refrescar then writes it back to the labels and buttons. Saving checks the
 * two orders, awaits stock::asociarOrden under a busy layer and finishes the dialog with true, or
 * leaves it open when the move is refused. The screen below can close during a wait, so code after
 * a wait checks the host before using it.
 */
#include "screens/stock/asociar_orden_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "platform/app_context.h"
#include "screens/orders/crear_orden_dialog.h"
#include "screens/common/screen_action.h"
#include "widgets/stock_ui.h"
#include "services/orden_service.h"
#include "services/stock_lotes.h"
#include "utils/clock.h"
#include "widgets/app_bar.h"
#include "widgets/confirm_dialog.h"
#include "widgets/form_field.h"
#include "widgets/modal_overlay.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

namespace {

// Both markers are negative, so origen >= 0 is the test for a real order id. They must stay
// different from each other, because no choice yet and a choice of no order are handled apart.
constexpr qint64 kPlaceholder = -999;
constexpr qint64 kSinOrden = -1;

struct Estado {
    qint64 origen = kPlaceholder;  // an order id, kSinOrden or kPlaceholder
    std::optional<qint64> destino;
    qint64 restante = 0;
    qint64 aAsociar = 0;
    bool guardando = false;
};

// The host while its screen is on show: `if (!host)` after every wait.
struct Anfitrion {
    // AsociarOrdenHost is not a QObject and cannot be tracked itself. The QPointer to its widget
    // empties when the screen is destroyed, and host may be followed only while it has not.
    QPointer<QWidget> widget;
    AsociarOrdenHost* host = nullptr;
    explicit operator bool() const { return !widget.isNull(); }
    AsociarOrdenHost* operator->() const { return host; }
};

}  // namespace

QCoro::Task<bool> mostrarAsociarOrden(AsociarOrdenHost* anfitrion) {
    const Anfitrion host{anfitrion->asWidget(), anfitrion};
    QWidget* screen = anfitrion->asWidget();
    // Shared because the handlers and the save coroutine keep copies of the pointer; a save still
    // waiting can then write guardando after the dialog has gone.
    auto estado = std::make_shared<Estado>();
    auto* dialog = new ModalOverlay(screen);
    dialog->setObjectName(QStringLiteral("asociarDialog"));
    dialog->setBarrierDismissible(false);
    // Measured once at opening, so a later resize does not change the arrangement. A 1000 wide
    // screen gets a panel of 800 and the grid; a 500 wide one gets 420 and the stacked column.
    const bool ancho = screen->width() >= 600;
    dialog->setPanelWidth(ancho ? int(screen->width() * 0.8) : 420);
    QVBoxLayout* layout = dialog->panelLayout();
    layout->setContentsMargins(20, 16, 20, 14);
    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Asociar a Orden"));
    Theme::setRole(title, "heading");
    titleRow->addWidget(title, 1);
    QToolButton* crear =
        AppBar::iconButton(QStringLiteral("add"), QStringLiteral("Crear nueva orden"), Theme::purple());
    crear->setObjectName(QStringLiteral("crearOrdenButton"));
    titleRow->addWidget(crear);
    layout->addLayout(titleRow);

    auto* origen = new QComboBox;
    origen->setObjectName(QStringLiteral("origen"));
    auto* destino = new QComboBox;
    destino->setObjectName(QStringLiteral("destino"));
    destino->setPlaceholderText(QStringLiteral("Seleccionar orden destino"));
    auto* restante = new QLabel(QStringLiteral("0"));
    restante->setObjectName(QStringLiteral("restante"));
    auto* aAsociar = new QLabel(QStringLiteral("0"));
    aAsociar->setObjectName(QStringLiteral("aAsociar"));
    for (QLabel* l : {restante, aAsociar}) {
        l->setAlignment(Qt::AlignCenter);
        l->setMinimumWidth(56);
        l->setFont(Theme::font(13, QFont::Bold));
        Theme::setSurface(l, "outlined");
    }
    QToolButton* adelante =
        AppBar::iconButton(ancho ? QStringLiteral("arrow_forward") : QStringLiteral("arrow_downward"),
                           ancho ? QStringLiteral("Mover hacia adelante") : QStringLiteral("Asociar"), Theme::purple());
    adelante->setObjectName(QStringLiteral("adelante"));
    QToolButton* atras = AppBar::iconButton(
        ancho ? QStringLiteral("arrow_back") : QStringLiteral("arrow_upward"),
        ancho ? QStringLiteral("Mover hacia atrás") : QStringLiteral("Quitar de asociar"), Theme::purple());
    atras->setObjectName(QStringLiteral("atras"));
    QLabel* mismaOrden = FormField::errorLine(QStringLiteral("Las órdenes no pueden ser la misma."));
    QLabel* ventas = FormField::errorLine(
        QStringLiteral("Ya hay ventas asociadas a la orden origen. No es posible hacer el cambio."));
    ventas->setWordWrap(true);

    if (ancho) {
        auto* grid = new QGridLayout;
        const QStringList headings = {QStringLiteral("Orden origen"), QStringLiteral("Cantidad"), QString(),
                                      QStringLiteral("Cantidad a asociar"), QStringLiteral("Orden destino")};
        for (int i = 0; i < headings.size(); ++i) {
            auto* h = new QLabel(headings[i]);
            h->setFont(Theme::font(10, QFont::Bold));
            grid->addWidget(h, 0, i);
        }
        auto* botones = new QHBoxLayout;
        botones->addWidget(atras);
        botones->addWidget(adelante);
        grid->addWidget(origen, 1, 0);
        grid->addWidget(restante, 1, 1);
        grid->addLayout(botones, 1, 2);
        grid->addWidget(aAsociar, 1, 3);
        grid->addWidget(destino, 1, 4);
        grid->addWidget(mismaOrden, 2, 4);
        // The two combo columns take 2 parts and the three between them 1, so each combo has 2 of
        // 7 parts.
        for (int i = 0; i < 5; ++i) grid->setColumnStretch(i, (i == 0 || i == 4) ? 2 : 1);
        layout->addLayout(grid);
    } else {
        layout->addWidget(origen);
        layout->addWidget(new QLabel(QStringLiteral("Cantidad:")));
        layout->addWidget(restante, 0, Qt::AlignHCenter);
        auto* botones = new QHBoxLayout;
        botones->addStretch(1);
        botones->addWidget(atras);
        botones->addWidget(adelante);
        botones->addStretch(1);
        layout->addLayout(botones);
        layout->addWidget(aAsociar, 0, Qt::AlignHCenter);
        layout->addWidget(new QLabel(QStringLiteral("Cantidad a asociar:")), 0, Qt::AlignHCenter);
        layout->addWidget(destino);
        layout->addWidget(mismaOrden);
    }
    layout->addWidget(ventas);
    auto* acciones = new QHBoxLayout;
    acciones->addStretch(1);
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"));
    Theme::setVariant(cancelar, QStringLiteral("text"));
    auto* guardar = new QPushButton(QStringLiteral("Guardar"));
    guardar->setObjectName(QStringLiteral("guardarAsociacion"));
    Theme::setVariant(guardar, QStringLiteral("filled"));
    acciones->addWidget(cancelar);
    acciones->addWidget(guardar);
    layout->addLayout(acciones);

    // Answers a copy, so the order found stays valid if the host's list changes during a wait. An
    // unknown id, or a host that is gone, gives nullopt.
    auto ordenPorId = [host](qint64 id) -> std::optional<Orden> {
        if (!host) return std::nullopt;
        for (const Orden& o : host->ordenes())
            if (o.id == id) return o;
        return std::nullopt;
    };
    auto llenarOrdenes = [host, origen, destino, estado] {
        if (!host) return;
        // Refilling moves the current index. Without the block the source handler would take the
        // first row added as a choice, setting origen back to the placeholder and aAsociar to 0,
        // and her selection would be lost.
        origen->blockSignals(true);
        destino->blockSignals(true);
        origen->clear();
        origen->addItem(QStringLiteral("Seleccionar orden"), kPlaceholder);
        origen->addItem(QStringLiteral("Sin orden asociada"), kSinOrden);
        destino->clear();
        for (const Orden& o : host->ordenes()) {
            origen->addItem(o.numero.value_or(QStringLiteral("N/A")), o.id);
            destino->addItem(o.numero.value_or(QStringLiteral("N/A")), o.id);
        }
        // findData gives -1 for an id that is not listed; max turns that into row 0, the
        // placeholder row.
        origen->setCurrentIndex(std::max(0, origen->findData(estado->origen)));
        destino->setCurrentIndex(estado->destino ? destino->findData(*estado->destino) : -1);
        origen->blockSignals(false);
        destino->blockSignals(false);
    };
    auto refrescar = [=] {
        if (!host) return;
        restante->setText(QString::number(estado->restante));
        aAsociar->setText(QString::number(estado->aAsociar));
        adelante->setEnabled(estado->restante >= 1);
        atras->setEnabled(estado->aAsociar >= 1);
        // Saving needs a target, at least 1 unit to move and no save in progress. The save handler
        // tests the same conditions again.
        guardar->setEnabled(estado->destino.has_value() && estado->aAsociar >= 1 && !estado->guardando);
        mismaOrden->setVisible(host->mismaOrdenFlag);
        ventas->setVisible(host->ventasFlag);
    };
    llenarOrdenes();
    refrescar();

    // Remaining is what the chosen source has.
    const auto actualizarCantidadRestante = [=] {
        // An empty id asks for the units without an order: kSinOrden leaves it empty and still
        // reads the quantity, while the placeholder skips the question and gives 0.
        std::optional<qint64> id;
        if (estado->origen >= 0) id = estado->origen;
        estado->restante = estado->origen == kPlaceholder ? 0 : stock::getCantidadDisponible(host->inventario(), id);
    };
    QObject::connect(origen, &QComboBox::currentIndexChanged, dialog, [=](int index) {
        // Index -1 means that no row is current, so there is no id to read.
        if (!host || index < 0) return;
        estado->origen = origen->itemData(index).toLongLong();
        // What was moved belonged to the previous source, so it goes back to 0 before the
        // remaining units are read from the new one.
        estado->aAsociar = 0;
        actualizarCantidadRestante();
        refrescar();
    });
    QObject::connect(destino, &QComboBox::currentIndexChanged, dialog, [=](int index) {
        if (index < 0) return;
        estado->destino = destino->itemData(index).toLongLong();
        refrescar();
    });
    QObject::connect(adelante, &QToolButton::clicked, dialog, [=] {
        if (estado->restante < 1) return;
        // One unit per click, and the sum stays that of the source: with 5 available, two clicks
        // give 3 and 2, and one click back gives 4 and 1.
        --estado->restante;
        ++estado->aAsociar;
        refrescar();
    });
    QObject::connect(atras, &QToolButton::clicked, dialog, [=] {
        if (estado->aAsociar < 1) return;
        --estado->aAsociar;
        ++estado->restante;
        refrescar();
    });
    QPointer<ModalOverlay> dlg(dialog);
    // Enter goes through the button, so it does nothing while refrescar has the button disabled.
    dialog->setEnterAction([guardar] {
        if (guardar->isEnabled()) guardar->click();
    });
    dialog->setEscapeAction([cancelar] { cancelar->click(); });
    QObject::connect(cancelar, &QPushButton::clicked, dialog, [dlg] {
        if (dlg) dlg->finish(false);
    });
    QObject::connect(crear, &QToolButton::clicked, dialog, [=] {
        // The lambda captures nothing and gets what it needs as parameters. A coroutine copies its
        // parameters into its frame, whereas captures would belong to the lambda object, which is
        // destroyed while the coroutine still waits.
        runAction(host.widget, QString(),
                  [](Anfitrion host, std::function<void()> llenar, std::function<void()> refrescar) -> QCoro::Task<> {
                      if (!host) co_return;
                      co_await host->_mostrarDialogoCrearOrden();
                      // The orders are asked for again whatever the create dialog ended with. A
                      // failed listing leaves the combos as they were.
                      OrdenService service;
                      auto listando = service.listarOrdenes();
                      const auto listed = co_await std::move(listando);
                      if (!host || !listed.success || !listed.data) co_return;
                      host->reloadOrdenes(*listed.data);
                      llenar();
                      refrescar();
                  }(host, llenarOrdenes, refrescar));
    });
    QObject::connect(guardar, &QPushButton::clicked, dialog, [=] {
        if (!host || !estado->destino || estado->aAsociar < 1 || estado->guardando) return;
        runAction(host.widget, QString(),
                  [](Anfitrion host, QPointer<ModalOverlay> dlg, std::shared_ptr<Estado> estado,
                     std::function<std::optional<Orden>(qint64)> ordenPorId,
                     std::function<void()> refrescar) -> QCoro::Task<> {
                      const std::optional<Orden> destinoOrden = ordenPorId(*estado->destino);
                      if (!destinoOrden) co_return;
                      std::optional<Orden> origenOrden;
                      // With no source order the move starts from units that have none. The
                      // placeholder cannot get this far, since choosing it sets both counters to 0
                      // and a save needs at least 1.
                      if (estado->origen >= 0) origenOrden = ordenPorId(estado->origen);
                      // Checked on saving, not on choosing: the same order on both sides stops
                      // here, before the host is marked as changed or the association starts.
                      if (origenOrden && origenOrden->id == destinoOrden->id) {
                          host->mismaOrdenFlag = true;
                          refrescar();
                          co_return;
                      }
                      host->mismaOrdenFlag = false;
                      host->ventasFlag = false;
                      // Marked before the wait, so the mark stays even when the association is
                      // then refused or fails.
                      host->markChanged();
                      estado->guardando = true;
                      refrescar();
                      auto* busy = new ModalOverlay(host.widget);
                      busy->setBarrierDismissible(false);
                      busy->setBarrierColor(Theme::lightBusyBarrier());
                      busy->panelLayout()->addWidget(new Spinner(40), 0, Qt::AlignCenter);
                      busy->open();
                      // The screen can close during the wait and take the layer with it; capa
                      // tells afterwards whether it is still there to finish.
                      QPointer<ModalOverlay> capa(busy);
                      stock::AsociacionInput in;
                      in.inventario = host->inventario();
                      in.origen = origenOrden;
                      in.destino = *destinoOrden;
                      in.aAsociar = estado->aAsociar;
                      in.pais = host->pais();
                      auto asociando = stock::asociarOrden(in);
                      const stock::AsociacionResult r = co_await std::move(asociando);
                      if (capa) capa->finish();
                      if (!host) co_return;
                      // Cleared before the outcomes are told apart, so that refrescar can enable
                      // Guardar again in those that leave the dialog open.
                      estado->guardando = false;
                      if (r.ventas) {
                          // The dialog stays open with its counters as they were, so another
                          // source can be chosen.
                          host->ventasFlag = true;
                          if (dlg) refrescar();
                          co_return;
                      }
                      if (!r.ok) {
                          if (dlg) refrescar();
                          SnackBar::error(host.widget, QStringLiteral("Error al realizar la asociación: ") + r.error,
                                          3000);
                          co_return;
                      }
                      // Finishing with true lets mostrarAsociarOrden go on, so its caller does not
                      // wait for the message that follows. That message is hung on the screen,
                      // since the dialog is closing.
                      if (dlg) dlg->finish(true);
                      // Only part of the units could move: asking for 5 with 2 already sold shows
                      // the notice with the number associated. With 0 sold the plain success
                      // message appears.
                      if (r.vendidos > 0 && r.vendidos < in.aAsociar) {
                          auto info = ConfirmDialog::show(
                              host.widget, ConfirmDialog::Segura, QStringLiteral("Información"),
                              QStringLiteral("Ya hay ventas asociadas a la orden origen. Sólo se asociaron ") +
                                  QString::number(r.asociadas) + QStringLiteral(" unidades a la nueva orden."),
                              QStringLiteral("Aceptar"));
                          co_await std::move(info);
                      } else {
                          SnackBar::success(host.widget, QStringLiteral("Asociación realizada exitosamente"), 2000);
                      }
                  }(host, dlg, estado, ordenPorId, refrescar));
    });
    dialog->open();
    // Waits for finish, called with true after a save and with false by Cancelar. A result without
    // a value converts to false.
    const QVariant result = co_await dialog->result();
    co_return result.toBool();
}
