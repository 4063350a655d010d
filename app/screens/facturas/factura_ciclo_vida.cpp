// The life cycle of a receipt on its detail screen: generate it, change its
// date and state (annul), delete it, and write its PDF.
#include <QDir>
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
#include "services/recibo_acciones.h"
#include "services/session.h"
#include "services/storage_service.h"
#include "services/whatsapp_service.h"
#include "utils/log.h"
#include "utils/utils.h"
#include "widgets/confirm_dialog.h"
#include "widgets/export_outcome_dialog.h"
#include "widgets/snack_bar.h"

namespace {

// Thrown when the receipt was stored but its result came back without resumen. The text goes to
// the log; she sees the general error of the action.
const QString kCicloSinResumen = QStringLiteral("No se pudo actualizar el resumen del mes");

// A refusal of the stored receipt: her message, and the receipt as stored
// when it still stands.
void mostrarRechazo(ViewFacturaScreen* screen, const ReciboAcciones::Rechazo& e) {
    // Redrawn either way: the screen leaves edit mode.
    screen->mostrarFactura(e.factura() && !e.factura()->borrador ? *e.factura() : screen->factura());
    // When the refusal carries a receipt, its borrador flag alone decides; cerrado() is asked only
    // when there is none. The redraw above comes first, so the deleted look is applied over it.
    if (e.factura() ? e.factura()->borrador : ReciboAcciones::cerrado(e)) screen->mostrarEliminada();
    SnackBar::error(screen, e.message(), 4000);
}

}  // namespace

// --- Follow-up tasks -------------------------------------------------------------

// --- Generate --------------------------------------------------------------------

QCoro::Task<> ViewFacturaScreen::generarRecibo() {
    // Does nothing unless the receipt is a draft and no edit is open, so an unsaved date or state
    // is never mixed into generating.
    if (m_factura.estado != FacturaUi::kEstadoBorrador || m_editando) co_return;
    if (m_factura.items.empty()) {
        SnackBar::error(this, QStringLiteral("No puedes generar el recibo sin items."), 4000);
        co_return;
    }
    // The guard is made before the first await. The coroutine can resume after the screen is gone,
    // so each use of this after an await has to follow a test of it.
    ScreenGuard guard(this);
    if (m_factura.abonos.empty()) {
        auto asking = ConfirmDialog::show(this, ConfirmDialog::Destructiva, QStringLiteral("Plan de abonos"),
                                          QStringLiteral("No has registrado un plan de abonos, ¿Deseas continuar?"),
                                          QStringLiteral("Sí"), QStringLiteral("No"), false);
        const std::optional<bool> answer = co_await std::move(asking);
        // An empty answer also differs from true, so only an explicit yes goes on.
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
    const qint64 facturaId = m_factura.id.value_or(0);
    const QDateTime fecha = m_factura.fecha;  // a draft's date changed on screen goes with it
    // Starts as the screen's receipt and is replaced by the stored one, so the message to the
    // client carries the stored number and total. As a local it can be filled even if the screen
    // has closed.
    Factura copia = m_factura;
    try {
        // Read inside the try, so a failure here ends in the same error message, before anything
        // was generated.
        auto reading = StorageService::getSeguimientoTriple2();
        const bool seguimiento = co_await std::move(reading);
        auto generating = ReciboAcciones::generar(token, facturaId, fecha, seguimiento);
        const ReciboAcciones::Resultado r = co_await std::move(generating);
        copia = r.factura;
        // Stored: shown at once, so a retry after a later failure never
        // generates (and posts the follow-ups) again.
        if (guard) mostrarFactura(copia);
        // The receipt is stored and drawn by now. The throw leads to the general catch, which
        // closes the progress, shows the error and skips the offer to notify the client.
        if (!r.resumen) throw ServiceException(kCicloSinResumen);
    } catch (const ReciboAcciones::Rechazo& e) {
        // The progress has its own pointer test, apart from the guard: it is closed whenever it
        // still exists, even if the screen cannot be used.
        if (progreso) progreso->finish();
        if (guard) mostrarRechazo(this, e);
        co_return;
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
    // Beyond a yes, this needs a client, and the next step a mobile number; without either the
    // task ends here and the receipt stays generated.
    if (!guard || notificar != true || !copia.cliente) co_return;
    const QString celular = copia.cliente->celular.value_or(QString());
    if (celular.isEmpty()) co_return;
    // trimmed() covers a missing half: "Ana" without a surname gives "Ana " and then "Ana". With
    // both missing only the space is left, which becomes empty and is replaced by "Cliente".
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
        if (!guard) co_return;
        // A failed sending can come back as a result instead of an exception, so both this branch
        // and the catch below have to tell her.
        if (!result.success) {
            // The receipt stays generated; only the message did not go.
            qCDebug(lcUi).noquote() << "aviso al cliente:" << result.errorCode;
            // Without a reply the message may have gone out all the same, so she gets a warning
            // that says so and not a plain failure.
            if (WhatsAppService::sinRespuesta(result))
                SnackBar::warning(this, FacturaUi::kAvisoQuizaEnviado, 6000);
            else
                SnackBar::error(this, FacturaUi::kAvisoFallido, 4000);
            co_return;
        }
        // Anything but "whatsapp", including a result without metodoUsado, is reported as SMS.
        const bool whatsapp = result.extras.contains("metodoUsado") && result.extras["metodoUsado"] == "whatsapp";
        SnackBar::success(this,
                          QStringLiteral("Notificación enviada por ") +
                              (whatsapp ? QStringLiteral("WhatsApp") : QStringLiteral("SMS")),
                          4000);
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "aviso al cliente:" << failureText(e);
        if (guard) SnackBar::error(this, FacturaUi::kAvisoFallido, 4000);
    }
}

// --- Date and state -----------------------------------------------------------------

QCoro::Task<> ViewFacturaScreen::guardarCambios() {
    if (!m_editando) co_return;
    ScreenGuard guard(this);
    // State and date are copied before the first await, so what is sent is what was on screen when
    // she pressed, even if the screen is redrawn meanwhile.
    const QString estadoNuevo = m_estadoEditado;
    // A state she left as it was is not sent: the server's stands (another
    // device's payment may have settled the receipt since she opened it).
    const std::optional<QString> estadoEnviado =
        estadoNuevo != m_estadoAlEditar ? std::optional<QString>(estadoNuevo) : std::nullopt;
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
        // Any answer but yes returns with m_editando still true, so her changes stay open for
        // editing.
        if (!guard || answer != true) co_return;
    }
    QPointer<FacturaUi::Progreso> progreso = FacturaUi::Progreso::abrir(this, QStringLiteral("Actualizando recibo..."));
    const qint64 facturaId = m_factura.id.value_or(0);
    try {
        // The stored receipt decides whether the lines' units still have to
        // come back: a retry, or a stale screen of a receipt annulled
        // already, returns nothing a second time.
        auto storing = ReciboAcciones::cambiarFechaEstado(token, facturaId, fechaNueva, estadoEnviado);
        const ReciboAcciones::Resultado r = co_await std::move(storing);
        if (guard) {
            // Edit mode ends before the redraw and before the resumen test below: the receipt is
            // stored at this point, whatever happens to the month's summary.
            m_editando = false;
            mostrarFactura(r.factura);
            // An annulled receipt takes no more lines: its picker and forms go.
            if (estadoNuevo == FacturaUi::kEstadoAnulado) FacturaUi::cerrarPantallasDe(this, facturaId);
        }
        // Comes after the redraw, so the screen already shows the stored receipt when the error
        // appears.
        if (!r.resumen) throw ServiceException(kCicloSinResumen);
    } catch (const ReciboAcciones::Rechazo& e) {
        if (progreso) progreso->finish();
        if (!guard) co_return;
        // A refusal also ends edit mode, and it must do so before mostrarRechazo() redraws the
        // receipt.
        m_editando = false;
        mostrarRechazo(this, e);
        co_return;
    } catch (const std::exception& e) {
        // If storing itself failed, m_editando is still true and she can try again with the same
        // changes. After a missing resumen it is already false.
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
    // The same table of controls per state that permits the action is asked again here, so a call
    // in another state does nothing.
    if (!FacturaControles::para(m_factura.estado).eliminarRecibo) co_return;
    ScreenGuard guard(this);
    auto asking = ConfirmDialog::show(this, ConfirmDialog::Destructiva, QStringLiteral("Eliminar Recibo"),
                                      QStringLiteral("¿Está seguro que desea eliminar este recibo?"),
                                      QStringLiteral("Sí"), QStringLiteral("No"), false);
    const std::optional<bool> answer = co_await std::move(asking);
    if (!guard || answer != true) co_return;
    QPointer<FacturaUi::Progreso> progreso = FacturaUi::Progreso::abrir(this, QStringLiteral("Eliminando recibo..."));
    const qint64 facturaId = m_factura.id.value_or(0);
    try {
        // Inside the try, so failing to get a token ends in the same message as a failed deletion.
        const QString token = co_await Session::requireToken(QStringLiteral("No hay token de autenticación"));
        // The stored record decides: one deleted already returns nothing again.
        auto deleting = ReciboAcciones::eliminar(token, facturaId);
        // The result is not used: returning without an exception is what counts as deleted.
        co_await std::move(deleting);
    } catch (const ReciboAcciones::Rechazo& e) {
        if (progreso) progreso->finish();
        if (!guard) co_return;
        // The message text is what tells the two refusals apart, so a refusal for an already
        // deleted receipt has to carry exactly kYaEliminado.
        if (e.message() != ReciboAcciones::kYaEliminado) {
            // Issued meanwhile (another screen): it counts in her sales and stays.
            if (e.factura()) mostrarFactura(*e.factura());
            SnackBar::error(this, e.message(), 4000);
            co_return;
        }
        // Gone already: this screen and the others of the receipt go too.
        SnackBar::error(this, e.message(), 4000);
        FacturaUi::cerrarPantallasDe(this, facturaId);
        // Last, because it takes this screen off the navigator; the successful path below keeps
        // the same order.
        salirTrasEliminar();
        co_return;
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "eliminar recibo:" << failureText(e);
        if (progreso) progreso->finish();
        if (guard) SnackBar::error(this, QStringLiteral("Error al eliminar el recibo."), 4000);
        co_return;
    }
    if (progreso) progreso->finish();
    if (!guard) co_return;
    SnackBar::success(this, QStringLiteral("Recibo eliminado correctamente"), 1000);
    // Every screen of the receipt closes: nothing is left to fill a deleted one.
    FacturaUi::cerrarPantallasDe(this, facturaId);
    salirTrasEliminar();
}

// Origin "cliente" opens the client again and "facturas" a new list, each in place of this screen.
// Other origins just pop it, and so does "cliente" when the receipt has no client to open.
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
    // Only the exact value "Caballero" picks "neutro"; a receipt without a client, or with another
    // or no genero, gets "clasico".
    const bool caballero = factura.cliente && factura.cliente->genero == QStringLiteral("Caballero");
    return caballero ? QStringLiteral("neutro") : QStringLiteral("clasico");
}

QCoro::Task<> ViewFacturaScreen::generarPdf() {
    if (m_eliminada) co_return;
    ScreenGuard guard(this);
    QPointer<FacturaUi::Progreso> progreso = FacturaUi::Progreso::abrir(this, QStringLiteral("Generando PDF..."));
    // A copy held by the coroutine, so the document is written from one state of the receipt even
    // if the screen loads another during the await.
    const Factura factura = m_factura;
    try {
        PdfService pdf;
        // The callback holds the progress pointer and not this, so a text that arrives after the
        // progress is gone is simply dropped.
        auto writing = pdf.generarFacturaPdfUniversal(
            factura,
            [progreso](QString texto) {
                if (progreso) progreso->setTexto(texto);
            },
            temaPdf(factura));
        const QString path = co_await std::move(writing);
        // Closed before the viewer opens, so it does not stay up while the file is handed over.
        if (progreso) progreso->finish();
        // If she left the screen meanwhile, the file has been written but is not opened.
        if (!guard) co_return;
        auto opening = AppContext::instance().fileOpener().open(path);
        const FileOpenOutcome abierto = co_await std::move(opening);
        if (!guard) co_return;
        // When no viewer opened it she is told where it is, not that all went well.
        if (abierto == FileOpenOutcome::Opened)
            SnackBar::success(this, QStringLiteral("PDF generado exitosamente: ") + QDir::toNativeSeparators(path),
                              6000);
        else
            SnackBar::warning(
                this, QStringLiteral("No se pudo abrir el PDF. ") + savedWhereText(QDir::toNativeSeparators(path)),
                8000);
    } catch (const std::exception& e) {
        // Covers writing and opening alike; the pointer test skips a progress that no longer
        // exists.
        qCDebug(lcUi).noquote() << "Error al generar el PDF:" << failureText(e);
        if (progreso) progreso->finish();
        if (guard) SnackBar::error(this, QStringLiteral("Error al generar el PDF."), 4000);
    }
}
