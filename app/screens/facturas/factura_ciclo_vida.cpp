// The life cycle of a receipt on its detail screen: generate it, change its
// date and state (annul), delete it, and write its PDF.
#include <QPointer>
#include <memory>

#include "navigator.h"
#include "platform/app_context.h"
#include "platform/file_opener.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_links.h"
#include "screens/facturas/factura_ui.h"
#include "screens/facturas/view_factura_screen.h"
#include "services/auth_service.h"
#include "services/factura_service.h"
#include "services/http/service_exception.h"
#include "services/pdf_service.h"
#include "services/session.h"
#include "services/stock_queue.h"
#include "services/storage_service.h"
#include "services/tarea_service.h"
#include "utils/log.h"
#include "utils/utils.h"
#include "widgets/confirm_dialog.h"
#include "widgets/snack_bar.h"

namespace {

const QString kCicloSinResumen = QStringLiteral("No se pudo actualizar el resumen del mes");

// Gives back the units of each line with a product, all started at once, in
// line order; none is awaited.
void devolverStockLineas(const QString& token, qint64 consultoraId, const std::vector<ItemFactura>& items) {
    for (const ItemFactura& item : items) {
        if (!item.idProducto) continue;
        StockQueue::iniciar(StockQueue::porDefecto(), token, *item.idProducto, -item.cantidad.value_or(0),
                            item.id.value_or(0), consultoraId, false);
    }
}

// One follow-up post; its outcome is not looked at.
QCoro::Task<> publicarTareaSeguimiento(Tarea tarea) {
    try {
        TareaService service;
        auto posting = service.crearTarea(std::move(tarea));
        co_await std::move(posting);
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "tarea de seguimiento:" << failureText(e);
    }
}

void publicarSeguimiento(const std::vector<Tarea>& tareas) {
    // In the table's order, none awaited: each runs on by itself.
    for (const Tarea& t : tareas) publicarTareaSeguimiento(t);
}

QCoro::Task<> refrescarOFallar(QString token, std::vector<QDate> meses) {
    FacturaService service;
    auto refreshing = service.refrescarMeses(std::move(token), std::move(meses));
    if (!co_await std::move(refreshing)) throw ServiceException(kCicloSinResumen);
}

}  // namespace

// --- Follow-up tasks -------------------------------------------------------------

std::vector<Tarea> ViewFacturaScreen::tareasSeguimiento(const Factura& factura) {
    struct Plan {
        qint64 segundos;
        const char* nombre;
        const char* descripcion;
    };
    static const Plan planes[] = {
        {172800, "Seguimiento 2 días",
         "Llama a tu Cliente y pregúntale cómo se siente con los productos, y si tiene alguna duda con el uso u orden "
         "de aplicación de este."},
        {1209600, "Seguimiento 2 semanas",
         "Llama a tu Cliente para programar una cita personalizada o videollamda, en la cual te pueda decir cómo le ha "
         "ido con los productos. Esto Ayudará a entablar confianza y puedes aprovechar para pedirle referencia de "
         "conocidas."},
        {5184000, "Seguimiento 2 meses",
         "Es indispensable que llames a tu Cliente para preguntarle si necesita la reposición de algún producto e "
         "invitarlo a una reunión de ventas."},
    };
    std::vector<Tarea> tareas;
    if (!factura.cliente) return tareas;  // a task is about a client
    const auto cliente = std::make_shared<const Cliente>(*factura.cliente);
    for (const Plan& plan : planes) {
        Tarea t;
        t.id = 0;
        // An exact duration on her wall-clock digits (held as stored).
        t.fecha = factura.fecha.addSecs(plan.segundos);
        t.nombre = QString::fromUtf8(plan.nombre);
        t.tipo = QStringLiteral("llamada");
        t.estado = QStringLiteral("pendiente");
        t.cliente = cliente;
        t.consultora = factura.consultora;
        t.categoria = QStringLiteral("postventa");
        t.descripcion = QString::fromUtf8(plan.descripcion);
        t.idPedido = factura.id;
        t.numeroPedido = factura.numero;
        tareas.push_back(std::move(t));
    }
    return tareas;
}

void ViewFacturaScreen::crearTareas2_2_2(Factura factura) { publicarSeguimiento(tareasSeguimiento(factura)); }

// --- Generate --------------------------------------------------------------------

QCoro::Task<> ViewFacturaScreen::generarRecibo() {
    if (m_factura.estado != FacturaUi::kEstadoBorrador || m_editando) co_return;
    if (m_factura.items.empty()) {
        SnackBar::error(this, QStringLiteral("No puedes generar el recibo sin items."), 4000);
        co_return;
    }
    ScreenGuard guard(this);
    if (m_factura.abonos.empty()) {
        auto asking = ConfirmDialog::show(this, ConfirmDialog::Destructiva, QStringLiteral("Plan de abonos"),
                                          QStringLiteral("No has registrado un plan de abonos, ¿Deseas continuar?"),
                                          QStringLiteral("Sí"), QStringLiteral("No"), false);
        const std::optional<bool> answer = co_await std::move(asking);
        if (!guard || answer != true) co_return;
    }
    const Session::Lookup session = co_await Session::lookup();
    if (!guard) co_return;
    if (!session.token) {
        // Not silent: she pressed the button and nothing may change.
        SnackBar::error(this, QStringLiteral("Error al generar el recibo."), 2000);
        co_return;
    }
    const QString token = *session.token;
    QPointer<FacturaUi::Progreso> progreso = FacturaUi::Progreso::abrir(this, QStringLiteral("Actualizando recibo..."));
    Factura copia = m_factura;
    copia.estado = copia.totalAbonos < copia.total ? FacturaUi::kEstadoPendiente : FacturaUi::kEstadoPagado;
    try {
        FacturaService service;
        auto storing = service.actualizarFactura(copia, token);
        co_await std::move(storing);
        // Stored: shown at once, so a retry after a later failure never
        // generates (and posts the follow-ups) again.
        if (guard) mostrarFactura(copia);
        auto reading = StorageService::getSeguimientoTriple2();
        const bool seguimiento = co_await std::move(reading);
        if (seguimiento) {
            if (guard)
                crearTareas2_2_2(copia);
            else
                publicarSeguimiento(tareasSeguimiento(copia));
        }
        auto refreshing = refrescarOFallar(token, FacturaService::mesesAfectados(std::nullopt, copia.fecha));
        co_await std::move(refreshing);
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "generar recibo:" << failureText(e);
        if (progreso) progreso->finish();
        if (guard) SnackBar::error(this, QStringLiteral("Error al generar el recibo."), 2000);
        co_return;
    }
    if (progreso) progreso->finish();
    if (!guard) co_return;
    SnackBar::success(this, QStringLiteral("Recibo generado correctamente."), 4000);

    auto offering = ConfirmDialog::show(
        this, ConfirmDialog::Segura, QStringLiteral("Notificar"),
        QStringLiteral(
            "¿Deseas notificar a tu cliente?\nEnvíale un mensaje informándole que se ha registrado un recibo "
            "a su nombre."),
        QStringLiteral("Sí"), QStringLiteral("No"), true);
    const std::optional<bool> notificar = co_await std::move(offering);
    if (!guard || notificar != true || !copia.cliente) co_return;
    const QString celular = copia.cliente->celular.value_or(QString());
    if (celular.isEmpty()) co_return;
    QString nombre =
        (copia.cliente->nombres.value_or(QString()) + QLatin1Char(' ') + copia.cliente->apellidos.value_or(QString()))
            .trimmed();
    if (nombre.isEmpty()) nombre = QStringLiteral("Cliente");
    const QString consultora = copia.consultora.nombres + QLatin1Char(' ') + copia.consultora.apellidos;
    try {
        AuthService auth;
        auto sending = auth.enviarNotificacionFacturaGenerada(celular, nombre, consultora, copia.numero,
                                                              Utils::formatCurrency(double(copia.total)));
        const ServiceResult result = co_await std::move(sending);
        if (!guard || !result.success) co_return;
        const bool whatsapp = result.extras.contains("metodoUsado") && result.extras["metodoUsado"] == "whatsapp";
        SnackBar::success(this,
                          QStringLiteral("Notificación enviada por ") +
                              (whatsapp ? QStringLiteral("WhatsApp") : QStringLiteral("SMS")),
                          4000);
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "aviso al cliente:" << failureText(e);
    }
}

// --- Date and state -----------------------------------------------------------------

QCoro::Task<> ViewFacturaScreen::guardarCambios() {
    if (!m_editando) co_return;
    ScreenGuard guard(this);
    const QString estadoNuevo = m_estadoEditado;
    const QDateTime fechaNueva = m_fechaEditada;
    const Session::Lookup session = co_await Session::lookup();
    if (!guard) co_return;
    if (!session.token) {
        SnackBar::error(this, QStringLiteral("Error al actualizar el recibo."), 2000);
        co_return;
    }
    const QString token = *session.token;
    if (estadoNuevo == FacturaUi::kEstadoAnulado) {
        auto asking = ConfirmDialog::show(
            this, ConfirmDialog::Destructiva, QStringLiteral("Anular recibo"),
            QStringLiteral("¿Está seguro que desea anular el recibo?\nEsta acción no se puede deshacer."),
            QStringLiteral("Sí"), QStringLiteral("No"), true);
        const std::optional<bool> answer = co_await std::move(asking);
        if (!guard || answer != true) co_return;
    }
    QPointer<FacturaUi::Progreso> progreso = FacturaUi::Progreso::abrir(this, QStringLiteral("Actualizando recibo..."));
    const Factura antes = m_factura;
    Factura copia = antes;
    copia.fecha = fechaNueva;
    copia.estado = estadoNuevo;
    try {
        FacturaService service;
        // What is stored decides whether the lines' units still have to come
        // back: a retry, or a stale screen of a receipt annulled already,
        // returns nothing a second time.
        auto reading = service.getFactura(antes.id.value_or(0), token);
        const Factura guardada = co_await std::move(reading);
        auto storing = service.actualizarFactura(copia, token);
        co_await std::move(storing);
        if (estadoNuevo == FacturaUi::kEstadoAnulado && guardada.estado != FacturaUi::kEstadoAnulado) {
            // At once: the units come back whatever the month refresh does.
            const Session::Lookup ids = co_await Session::lookup();
            if (ids.consultoraId) devolverStockLineas(token, *ids.consultoraId, guardada.items);
        }
        if (guard) {
            m_editando = false;
            mostrarFactura(copia);
        }
        // Both months when the date moved: the old one loses it, the new one gains it.
        auto refreshing = refrescarOFallar(token, FacturaService::mesesAfectados(antes.fecha, copia.fecha));
        co_await std::move(refreshing);
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "actualizar recibo:" << failureText(e);
        if (progreso) progreso->finish();
        if (guard) SnackBar::error(this, QStringLiteral("Error al actualizar el recibo."), 2000);
        co_return;
    }
    if (progreso) progreso->finish();
    if (guard) SnackBar::success(this, QStringLiteral("Recibo actualizado correctamente"), 2000);
}

// --- Delete ------------------------------------------------------------------------

QCoro::Task<> ViewFacturaScreen::eliminarFactura() {
    if (!FacturaControles::para(m_factura.estado).eliminarRecibo) co_return;
    ScreenGuard guard(this);
    auto asking = ConfirmDialog::show(this, ConfirmDialog::Destructiva, QStringLiteral("Eliminar Recibo"),
                                      QStringLiteral("¿Está seguro que desea eliminar este recibo?"),
                                      QStringLiteral("Sí"), QStringLiteral("No"), false);
    const std::optional<bool> answer = co_await std::move(asking);
    if (!guard || answer != true) co_return;
    QPointer<FacturaUi::Progreso> progreso = FacturaUi::Progreso::abrir(this, QStringLiteral("Eliminando recibo..."));
    Factura copia = m_factura;
    copia.borrador = true;
    try {
        const QString token = co_await Session::requireToken(QStringLiteral("No hay token de autenticación"));
        FacturaService service;
        // The stored record decides: one deleted already returns nothing again.
        auto reading = service.getFactura(copia.id.value_or(0), token);
        const Factura guardada = co_await std::move(reading);
        if (!guardada.borrador) {
            if (guardada.estado != FacturaUi::kEstadoBorrador && guardada.estado != FacturaUi::kEstadoAnulado) {
                // Issued meanwhile (another screen): it counts in her sales and stays.
                if (progreso) progreso->finish();
                if (!guard) co_return;
                mostrarFactura(guardada);
                SnackBar::error(this, QStringLiteral("Error al eliminar el recibo."), 4000);
                co_return;
            }
            auto storing = service.actualizarFactura(copia, token);
            co_await std::move(storing);
            if (guardada.estado == FacturaUi::kEstadoBorrador) {
                const Session::Lookup ids = co_await Session::lookup();
                if (ids.consultoraId) devolverStockLineas(token, *ids.consultoraId, guardada.items);
            }
        }
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "eliminar recibo:" << failureText(e);
        if (progreso) progreso->finish();
        if (guard) SnackBar::error(this, QStringLiteral("Error al eliminar el recibo."), 4000);
        co_return;
    }
    if (progreso) progreso->finish();
    if (!guard) co_return;
    SnackBar::success(this, QStringLiteral("Recibo eliminado correctamente"), 1000);
    salirTrasEliminar();
}

void ViewFacturaScreen::salirTrasEliminar() {
    Navigator* navigator = Navigator::of(this);
    if (!navigator) return;
    // By the origin it was given, not the stored one; every way closes with true.
    if (m_origen == QLatin1String("cliente") && m_factura.cliente)
        navigator->pushReplacement(ScreenLinks::viewClient().create(*m_factura.cliente, 0), {}, true);
    else if (m_origen == QLatin1String("facturas"))
        navigator->pushReplacement(ScreenLinks::facturas().create(), {}, true);
    else
        navigator->popScreen(this, true);
}

// --- PDF ----------------------------------------------------------------------------

QString ViewFacturaScreen::temaPdf(const Factura& factura) {
    const bool caballero = factura.cliente && factura.cliente->genero == QStringLiteral("Caballero");
    return caballero ? QStringLiteral("neutro") : QStringLiteral("clasico");
}

QCoro::Task<> ViewFacturaScreen::generarPdf() {
    ScreenGuard guard(this);
    QPointer<FacturaUi::Progreso> progreso = FacturaUi::Progreso::abrir(this, QStringLiteral("Generando PDF..."));
    const Factura factura = m_factura;
    try {
        PdfService pdf;
        auto writing = pdf.generarFacturaPdfUniversal(
            factura,
            [progreso](QString texto) {
                if (progreso) progreso->setTexto(texto);
            },
            temaPdf(factura));
        const QString path = co_await std::move(writing);
        if (progreso) progreso->finish();
        if (!guard) co_return;
        SnackBar::success(this, QStringLiteral("PDF generado exitosamente"), 1000);
        auto opening = AppContext::instance().fileOpener().open(path);
        co_await std::move(opening);
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "Error al generar el PDF:" << failureText(e);
        if (progreso) progreso->finish();
        if (guard) SnackBar::error(this, QStringLiteral("Error al generar el PDF."), 4000);
    }
}
