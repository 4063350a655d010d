/*
 * Changes a product's stock together with the cost lots that split it among orders. No transaction
 * spans the writes, so each flow checks what it can first, then writes, and on a failure puts back
 * what it wrote and says whether that worked. ajustarStock starts from the stock figure and lets
 * the lots follow, editarLote starts from a lot and lets the stock follow, and asociarOrden moves
 * units between orders with the stock left alone. Stock changes made here go through cambiar,
 * which reads the row again after writing. ajustarStock and asociarOrden end by recomputing the
 * totals of the orders they touched.
 */
#include "services/stock_lotes.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/app_context.h"
#include "services/costo_service.h"
#include "services/auth_service.h"
#include "services/inventario_service.h"
#include "services/item_costos_service.h"
#include "services/orden_service.h"
#include "services/session.h"
#include "services/http/readable_failure.h"
#include "services/http/service_exception.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/money.h"
#include "utils/pais.h"
#include "utils/utils.h"

namespace stock {

namespace {
const QString kErrorStock = QStringLiteral("Error al actualizar stock.");

// The time comes from the application's clock rather than the system's, so lots and orders created
// here follow whatever clock the context holds.
QDateTime ahora() { return AppContext::instance().clock().now().toLocalTime(); }
}  // namespace

// The price in the given country, and 0 when there is no product or no price. With respaldo the
// product's general price stands in for a missing country price: the inventory totals ask for
// that, while new lots do not, so a lot is never priced from another country's figure without
// notice.
double precioPais(const Producto* producto, const QString& pais, bool respaldo) {
    if (!producto) return 0;
    std::optional<double> precio = Pais::de(pais.toUpper()).precioDe(*producto);
    if (!precio && respaldo) precio = producto->precio;
    return precio.value_or(0);
}

double redondear(double value) { return Money::redondear(value, 0); }

std::optional<double> leerDinero(const QString& text, const QString& pais) {
    return Money::leer(text, Pais::de(pais)).valor;
}

// Picks the text to show for a failed result, the most specific first: a wrapped exception is
// mapped, a message written by the services themselves is shown as it is, and whatever is left
// gets a general sentence, so raw server text does not reach the screen.
QString textoFalla(const QString& errorCode, const QString& errorMessage) {
    // The services' result maps carry a caught failure as failureText gives
    // it: the one mapper reads it, as every screen does.
    if (errorMessage.contains(QLatin1String("Exception: "))) return readableFailure(errorMessage);
    // Codes whose message is already written for her. A code missing from this list loses its
    // message to the general sentence below, so a new code with a text of its own has to be added
    // here.
    static const QStringList propios = {
        QStringLiteral("NO_TOKEN"),  QStringLiteral("NO_CONSULTORA"), QStringLiteral("NOT_FOUND"),
        QStringLiteral("NO_COST"),   QStringLiteral("ERROR"),         QStringLiteral("INVALID_QUANTITY"),
        QStringLiteral("FORBIDDEN"), QStringLiteral("SIN_CERTEZA"),   QStringLiteral("ENTRADA_PREVIA")};
    if (propios.contains(errorCode) && !errorMessage.isEmpty()) return errorMessage;
    // The exception is built here, so nothing of errorMessage goes into the text for a network
    // failure.
    if (errorCode == QLatin1String("NETWORK_ERROR")) return userMessage(std::runtime_error(""));
    return QStringLiteral("El servidor no aceptó la solicitud.");
}

// Builds a lot in memory only; crearCosto is what stores it. The unit cost is rounded to the given
// decimals here, so callers may pass an unrounded one, while price and discount are kept as given.
Costo nuevoLote(models::Related<Inventario> inventario, std::optional<Orden> orden, qint64 cantidad,
                double costoUnitario, QString nombreProducto, double precio, double descuento, int decimales) {
    Costo lote;
    // Id 0 stands for a lot not stored yet; restaurarLote sets it too before creating a deleted
    // lot again.
    lote.id = 0;
    lote.fecha = ahora();
    lote.cantidad = cantidad;
    lote.inventario = std::move(inventario);
    if (orden) lote.orden = models::Related<Orden>::ofRecord(*orden);
    lote.costo = Money::redondear(costoUnitario, decimales);
    lote.nombreProducto = std::move(nombreProducto);
    lote.precio = precio;
    lote.descuento = descuento;
    lote.estado = QStringLiteral("agregado");
    return lote;
}

// The match is exact and case-sensitive, and the first order with that number wins. An order
// without a number is passed over.
std::optional<Orden> buscarDefault(const std::vector<Orden>& ordenes) {
    for (const Orden& o : ordenes)
        if (o.numero && *o.numero == QLatin1String("Default")) return o;
    return std::nullopt;
}

// Looks in three places, cheapest first: the orders already loaded, the backend, and last a new
// order. A result can be successful and still carry no data, so callers check both. When creada is
// given it must stay alive until the task ends, since it is written after the last await.
QCoro::Task<ServiceResultOf<Orden>> obtenerOrdenDefault(std::vector<Orden> cargadas,
                                                        models::Related<Consultora> consultora, bool* creada) {
    if (creada) *creada = false;
    if (std::optional<Orden> cargada = buscarDefault(cargadas)) co_return ServiceResultOf<Orden>::ok(*cargada);
    OrdenService ordenes;
    auto buscando = ordenes.buscarOrdenPorNumero(QStringLiteral("Default"));
    const ServiceResultOf<Orden> found = co_await std::move(buscando);
    if (found.success && found.data) co_return found;
    // Only a plain "not found" creates one: after a failed look-up a new
    // order could duplicate the one the backend already has.
    if (found.errorCode != QLatin1String("NOT_FOUND")) co_return found;
    Orden nueva;
    nueva.id = 0;
    nueva.fecha = ahora();
    nueva.numero = QStringLiteral("Default");
    // This discount is used as the margin when ajustarStock works out the cost of a lot that has
    // no typed cost.
    nueva.descuento = 30.0;
    nueva.consultora = consultora;
    auto creando = ordenes.crearOrden(nueva);
    const ServiceResultOf<Orden> created = co_await std::move(creando);
    // True only for an order made by this very call. ajustarStock relies on that to remove it
    // again after a failure without touching a Default order that was there before.
    if (creada) *creada = created.success && created.data;
    co_return created;
}

// Answers true when the order is gone or there was none to remove (an id of 0 or less), and false
// when it was kept or could not be deleted.
QCoro::Task<bool> quitarOrdenVacia(qint64 ordenId) {
    if (ordenId <= 0) co_return true;
    CostoService costos;
    auto listando = costos.listarCostosPorOrden(ordenId);
    const ServiceResultOf<std::vector<Costo>> lotes = co_await std::move(listando);
    // Only an order known to be empty goes: a failed read keeps it.
    if (!lotes.success || !lotes.data || !lotes.data->empty()) co_return false;
    OrdenService ordenes;
    auto eliminando = ordenes.eliminarOrden(ordenId);
    const ServiceResult eliminada = co_await std::move(eliminando);
    co_return eliminada.success;
}

// Joins two sentences with exactly one full stop and one space between them: "Sin conexión  " and
// "Revísalo." give "Sin conexión. Revísalo.", and a first part that already ends in a full stop
// gets no second one.
QString junto(QString primera, const QString& segunda) {
    while (primera.endsWith(u' ')) primera.chop(1);
    if (!primera.endsWith(u'.')) primera += u'.';
    return primera + u' ' + segunda;
}

// Said when an undo did not fully work, so that she checks the figures instead of repeating the
// action on top of them.
QString textoDescuadre(const QString& nombreProducto) {
    const QString cual = nombreProducto.isEmpty() ? QStringLiteral("este producto")
                                                  : QStringLiteral("«") + nombreProducto + QStringLiteral("»");
    return QStringLiteral("El stock y los costos de ") + cual +
           QStringLiteral(" no coinciden. Revisa su stock y sus órdenes antes de volver a intentarlo.");
}

namespace {

// A raise, and a lowering she asked for (with the figure she saw), are noted
// before they are sent: one whose answer was lost is settled against the
// figure it wrote before it goes out again. A take-back (`deshacer`) undoes
// a write just answered: it goes plain, so it neither is settled against a
// change of hers nor notes over one.
QCoro::Task<CambioStock> cambiar(QString token, qint64 inventarioId, qint64 diferencia, std::optional<qint64> vista,
                                 bool deshacer) {
    // Reads the row, writes the figure plus the difference, and reads the row again to see whether
    // the figure stayed. In the result, ok means that a write went through or none was needed;
    // movido and discrepa tell what the second reading showed, so a caller that needs the exact
    // figure has to look at discrepa as well as ok.
    CambioStock c;
    // The lowering sent by editarLote has no seen figure and so goes plain, while its raises are
    // noted like the others.
    const bool anotado = !deshacer && (diferencia > 0 || vista);
    InventarioService inventarios;
    // Captures the service by reference, so the lambda and the tasks it returns must not outlive
    // this coroutine.
    const auto leer = [&inventarios, token, inventarioId]() {
        return inventarios.getInventarioById(token, inventarioId);
    };
    std::optional<Inventario> fila;
    try {
        auto leyendo = leer();
        fila = co_await std::move(leyendo);
    } catch (const std::exception& e) {
        c.error = QStringLiteral("Error al leer el stock: ") + userMessage(e);
        co_return c;
    }
    if (!fila) {
        c.error = QStringLiteral("No se encontró el inventario");
        co_return c;
    }
    // A row without a quantity counts as 0. The row and its figure are filled in before anything
    // can be refused, so the caller can show the current stock even when the change fails.
    c.antes = fila->cantidad.value_or(0);
    c.cantidad = c.antes;
    c.fila = fila;
    // Nothing to write, but the caller still gets the fresh row, with ok set.
    if (diferencia == 0) {
        c.ok = true;
        co_return c;
    }
    qint64 esperado = c.antes + diferencia;
    // Checked against the figure just read, not the one she saw: with 2 units left, a change of -3
    // would give -1 and is refused before any write.
    if (esperado < 0) {
        c.negativo = true;
        c.error =
            QStringLiteral("El stock cambió mientras lo editabas: ahora hay %1 unidades y no puede quedar negativo.")
                .arg(c.antes);
        co_return c;
    }
    // Two tries at most: the write from the figure read, and once more from
    // the figure found after it when another write came in between.
    Inventario leida = *fila;
    for (int intento = 0; intento < 2; ++intento) {
        // The noted write is given the row and the difference; the plain one is given only the
        // final figure, which replaces whatever the row holds.
        auto escribiendo = anotado ? inventarios.sumarInventario(leida, diferencia, token, vista)
                                   : inventarios.actualizarInventario(esperado, inventarioId, token);
        const ServiceResultOf<Inventario> escrito = co_await std::move(escribiendo);
        if (!escrito.success) {
            // A failure on the first try means no write was confirmed, so the change fails as a
            // whole. On the second try the first write had already been accepted: ok stays true,
            // cantidad keeps the figure last read, and discrepa marks it as not the one expected.
            if (intento == 0) {
                c.sinCerteza = escrito.errorCode == InventarioService::kSinCerteza;
                // Only a noted change is looked for before it is sent again.
                c.perdida = anotado && esRespuestaPerdida(escrito.errorMessage);
                c.error = c.sinCerteza ? escrito.errorMessage
                                       : QStringLiteral("Error al actualizar el stock: ") + textoFalla(escrito);
                co_return c;
            }
            c.discrepa = true;
            co_return c;
        }
        // An earlier change found in the figure read answers that row: its
        // figure is the one expected.
        if (anotado && escrito.data && escrito.data->cantidad) esperado = *escrito.data->cantidad;
        // From here on the change counts as written. The second reading below can add warnings but
        // never turns ok back to false.
        c.ok = true;
        c.cantidad = esperado;
        if (escrito.data) c.fila = escrito.data;
        std::optional<Inventario> releida;
        try {
            auto releyendo = leer();
            releida = co_await std::move(releyendo);
        } catch (const std::exception& e) {
            qCDebug(lcServices).noquote() << "relectura del stock:" << failureText(e);
            co_return c;  // written; nothing says it moved
        }
        // A row that cannot be found again gives no figure to compare, so the result of the write
        // is kept as it is.
        if (!releida) co_return c;
        c.fila = releida;
        const qint64 leido = releida->cantidad.value_or(0);
        if (leido == esperado) co_return c;
        // Someone else wrote the row between the two calls. What it holds now becomes the reported
        // figure, even if no second write follows.
        c.movido = true;
        c.cantidad = leido;
        // Ends here when the tries are used up, or when the difference no longer fits the figure
        // found, since applying it would take the stock below 0.
        if (intento == 1 || leido + diferencia < 0) {
            c.discrepa = true;
            co_return c;
        }
        // With 10 units and a change of -3 the first write sends 7. If the row then shows 9, the
        // second try starts from 9 and expects 6.
        esperado = leido + diferencia;
        leida = *releida;
    }
    co_return c;
}

}  // namespace

// Pass vista, the figure on her screen, when she typed the change herself: it has a lowering noted
// as well as a raise. Check ok first and then show avisoCambioStock, as a change that went through
// can still carry a warning.
QCoro::Task<CambioStock> cambiarStock(QString token, qint64 inventarioId, qint64 diferencia,
                                      std::optional<qint64> vista) {
    return cambiar(std::move(token), inventarioId, diferencia, vista, false);
}

// Call it with the opposite of the change being undone: a raise of 4 is taken back with -4. It
// works on the figure the row holds now instead of restoring the old one, so a sale made in
// between is kept.
QCoro::Task<CambioStock> deshacerCambio(QString token, qint64 inventarioId, qint64 diferencia) {
    return cambiar(std::move(token), inventarioId, diferencia, std::nullopt, true);
}

// discrepa is tested first because cambiar sets movido along with it; the other way round, she
// would be told that her change was applied when the final figure is not the one expected. The
// text is empty when there is nothing to say.
QString avisoCambioStock(const CambioStock& cambio) {
    if (cambio.discrepa)
        return QStringLiteral(
                   "El stock de este producto cambió mientras se guardaba y quedó en %1 unidades, que no es lo "
                   "esperado. Revísalo.")
            .arg(cambio.cantidad);
    if (cambio.movido)
        return QStringLiteral(
                   "El stock de este producto cambió mientras se guardaba (otra venta o ajuste); tu cambio se "
                   "aplicó sobre la cifra nueva: %1 unidades.")
            .arg(cambio.cantidad);
    return {};
}

// Lots without a creation date go last, and the stable sort keeps equal ones in the order
// received. Dates are compared as text, so the result is newest first only while they share one
// format that starts with the year.
std::vector<Costo> lotesMasRecientesPrimero(std::vector<Costo> lotes) {
    std::stable_sort(lotes.begin(), lotes.end(), [](const Costo& a, const Costo& b) {
        if (a.createdAt.has_value() != b.createdAt.has_value()) return a.createdAt.has_value();
        return a.createdAt.value_or(QString()) > b.createdAt.value_or(QString());
    });
    return lotes;
}

// Takes units out of the unsold part of the lots, newest first. Taking 5 from a newest lot of 4
// with 1 sold and an older lot of 2 with none sold: the first gives its 3 free units and stays at
// 1, the second gives 2 and is deleted, and resto ends at 0. Units that no lot could cover come
// back in resto and are not a failure.
QCoro::Task<DescuentoLotes> descontarDeLotes(std::vector<Costo> lotes, qint64 unidades) {
    DescuentoLotes d;
    qint64 resto = unidades;
    bool conLibres = false;
    CostoService costos;
    for (Costo lote : lotesMasRecientesPrimero(std::move(lotes))) {
        if (resto <= 0) break;
        const qint64 vendidos = lote.vendidos.value_or(0);
        const qint64 libres = lote.cantidad - vendidos;
        if (libres <= 0) continue;
        conLibres = true;
        const qint64 toma = std::min(libres, resto);
        // What stays is at least the sold units, so a lot with sales is edited and never deleted
        // here.
        const qint64 queda = lote.cantidad - toma;
        // Copied before the quantity is cut, because restaurarLotes needs the lot as it was.
        const Costo antes = lote;
        bool ok = false;
        QString error;
        if (queda > 0) {
            lote.cantidad = queda;
            auto editando = costos.editarCosto(lote);
            const ServiceResultOf<Costo> edited = co_await std::move(editando);
            ok = edited.success;
            error = textoFalla(edited);
        } else {
            auto eliminando = costos.eliminarCosto(lote.id);
            const ServiceResult deleted = co_await std::move(eliminando);
            ok = deleted.success;
            error = textoFalla(deleted);
        }
        if (!ok) {
            // Skipping it would leave its units in a lot while the stock lost them.
            qCDebug(lcServices).noquote() << "no se pudo descontar del lote" << lote.id;
            d.fallo = true;
            d.error = QStringLiteral("No se pudo actualizar el costo de la orden: ") + error;
            break;
        }
        // The two lists run in step: position i of borrados says how lot i of escritos was
        // changed. The lot whose write failed is in neither, so the undo covers just the writes
        // that were accepted.
        d.escritos.push_back(antes);
        d.borrados.push_back(queda <= 0);
        resto -= toma;
    }
    if (!conLibres) qCDebug(lcServices) << "No hay costos disponibles";
    d.resto = resto;
    co_return d;
}

// Puts a lot back as it was: written again when the change deleted it,
// edited back otherwise.
QCoro::Task<bool> restaurarLote(Costo lote, bool borrado) {
    CostoService costos;
    if (borrado) {
        // A deleted lot cannot be edited back, so it is created anew and its former id is not
        // reused.
        lote.id = 0;
        auto creando = costos.crearCosto(lote);
        co_return (co_await std::move(creando)).success;
    }
    auto editando = costos.editarCosto(lote);
    co_return (co_await std::move(editando)).success;
}

// Goes on after a lot that fails, so that as many as possible are put back. False means at least
// one is still changed; with nothing written the answer is true.
QCoro::Task<bool> restaurarLotes(DescuentoLotes descuento) {
    bool todos = true;
    for (size_t i = 0; i < descuento.escritos.size(); ++i) {
        auto restaurando = restaurarLote(descuento.escritos[i], descuento.borrados[i]);
        const bool ok = co_await std::move(restaurando);
        if (!ok) {
            qCDebug(lcServices) << "no se pudo restaurar el lote" << descuento.escritos[i].id;
            todos = false;
        }
    }
    co_return todos;
}

// Runs in this order: check the form, settle an earlier add, find the order, change the stock,
// then add or cut lots, read the row again and recompute the order totals. Whatever needs no write
// is checked before the stock changes. Afterwards enviado says the stock step was passed and
// guardado that the whole flow ended well; a result can have the first without the second.
QCoro::Task<AjusteStockResult> ajustarStock(AjusteStockInput in) {
    AjusteStockResult r;
    // The change is measured against the figure on her screen. If it showed 10 and she typed 7,
    // the change is -3, and a row that holds 9 by now ends at 6, not 7.
    const qint64 guardado = in.inventario.cantidad.value_or(0);
    const qint64 diferencia = in.nuevoStock - guardado;
    std::optional<Orden> orden = in.ordenSeleccionada;

    if (in.registrarCostos) {
        // The three flags are set before returning, so every empty field is marked at once.
        r.ordenError = in.numeroOrdenTexto.isEmpty();
        r.costoError = in.costoTexto.isEmpty();
        r.margenError = in.margenTexto.isEmpty();
        if (r.ordenError || r.costoError || r.margenError) co_return r;
        // A lot always goes into an order: the typed number must be the
        // chosen order's or one of the loaded orders'.
        if (!orden || orden->numero.value_or(QString()) != in.numeroOrdenTexto) {
            // The typed number differs from the chosen order, so the choice is dropped: keeping it
            // would put the lot into an order other than the one in the field.
            orden.reset();
            for (const Orden& o : in.ordenes)
                if (o.numero && *o.numero == in.numeroOrdenTexto) {
                    orden = o;
                    break;
                }
            if (!orden) {
                // A number typed but never picked from her orders nor loaded.
                r.ordenError = true;
                r.ordenErrorTexto =
                    QStringLiteral("No tienes una orden con el número «%1»: elígela de la lista o créala.")
                        .arg(in.numeroOrdenTexto);
                co_return r;
            }
        }
        // Applies only when units are not being added. With lots of 3 and 4 units and a new stock
        // of 6, the 7 units in lots already cover it and nothing is written.
        if (!in.inventario.costos.empty() && in.nuevoStock <= guardado) {
            qint64 cubierto = 0;
            for (const Costo& c : in.inventario.costos) cubierto += c.cantidad;
            if (cubierto >= in.nuevoStock) {
                r.mensajes.push_back(
                    {SnackKind::Warning, QStringLiteral("Este producto ya tiene orden(es) asociada(s) que cubre(n) el "
                                                        "stock actual.")});
                co_return r;
            }
        }
    }

    // Everything that can stop the save is settled before the first write,
    // so a retry never adds the same units twice.
    std::optional<double> costoUnitario;
    // The cost matters only when units are added; for a lowering the optional stays empty and is
    // not read later.
    if (diferencia > 0) {
        // An empty cost reads as none typed (the default order's margin decides it).
        costoUnitario =
            in.costoTexto.trimmed().isEmpty() ? std::optional<double>(0.0) : leerDinero(in.costoTexto, in.pais);
        if (!costoUnitario) {
            r.mensajes.push_back({SnackKind::Error, kErrorStock});
            co_return r;
        }
    }
    // The consultant's id may be missing here: only settling an earlier add needs it, and that
    // step is skipped without it.
    const Session::Lookup session = co_await Session::lookup();
    if (!session.token || !in.inventario.id) {
        r.mensajes.push_back({SnackKind::Error, kErrorStock});
        co_return r;
    }
    const QString token = *session.token;
    // An earlier add of this product still owed is settled before units go out.
    const std::optional<qint64> productoId = in.inventario.productoId();
    // Her earlier add of these units, on the row with its lot pending.
    std::optional<Inventario> lotePendiente;
    // Only a raise can repeat an earlier add, so lowerings go straight on. The consultant, the
    // product and the number of units together identify the add to look for.
    if (diferencia > 0 && session.consultoraId && productoId) {
        InventarioService inventarios;
        auto saldando =
            inventarios.saldarEntradaPrevia(token, *session.consultoraId, *productoId, diferencia, *in.inventario.id);
        const ServiceResultOf<Inventario> previa = co_await std::move(saldando);
        if (!previa.success) {
            // The figure she saw stays: with her earlier add stored, typing
            // those units onto it again finishes their lot.
            r.mensajes.push_back({SnackKind::Error, textoFalla(previa)});
            co_return r;
        }
        // A row she has not seen raised holds that add: only its lot is left.
        if (previa.data && previa.data->cantidad.value_or(0) != guardado) lotePendiente = previa.data;
    }
    bool ordenCreada = false;
    // Without cost data of her own, the lot goes to the Default order. It is found or created
    // before the stock is written, so a failure here leaves the stock untouched.
    if (!in.registrarCostos) {
        auto buscando = obtenerOrdenDefault(in.ordenes, in.inventario.consultora, &ordenCreada);
        const ServiceResultOf<Orden> porDefecto = co_await std::move(buscando);
        if (!porDefecto.success || !porDefecto.data) {
            qCDebug(lcServices).noquote() << "orden Default:" << porDefecto.errorMessage;
            r.mensajes.push_back({SnackKind::Error, kErrorStock});
            co_return r;
        }
        orden = porDefecto.data;
    }
    r.orden = orden;
    const Producto* producto = in.inventario.producto.record();
    const QString nombre = producto ? producto->nombre.value_or(QString()) : QString();

    // Her change is the difference to the figure she saw; it goes onto the
    // figure the row holds right now, so a sale in between is not lost.
    // Her retry of a raise whose answer was lost still shows the figure it
    // started from; a figure shown since means that raise is one she has seen.
    CambioStock cambio;
    // Say the screen showed 5, she added 3 and the answer was lost: the row may already hold 8
    // with its lot pending. The result is then filled in by hand as if the change had just been
    // made, and only the lot is written; calling cambiarStock would bring the stock to 11.
    if (lotePendiente) {
        cambio.ok = true;
        cambio.antes = cambio.cantidad = lotePendiente->cantidad.value_or(0);
        cambio.fila = lotePendiente;
    } else {
        auto cambiando = cambiarStock(token, *in.inventario.id, diferencia, guardado);
        cambio = co_await std::move(cambiando);
    }
    if (!cambio.ok) {
        qCDebug(lcServices).noquote() << "stock no actualizado";
        // A figure that may hold her change, or cannot be told, is said as it is.
        const bool decirlo = cambio.negativo || cambio.perdida || cambio.sinCerteza;
        r.mensajes.push_back({SnackKind::Error, decirlo ? cambio.error : kErrorStock});
        // What the row holds, so her next change starts from it.
        if (cambio.sinCerteza && cambio.fila) r.inventario = cambio.fila;
        // No lot will go into the order created a moment ago, so it is removed instead of being
        // left behind empty.
        if (ordenCreada && orden) {
            auto quitando = quitarOrdenVacia(orden->id);
            co_await std::move(quitando);
        }
        co_return r;
    }
    r.enviado = true;
    // The row as last read is preferred, because the new lot is tied to it and its lots are the
    // ones to cut.
    const Inventario fila = cambio.fila.value_or(in.inventario);

    // A later step that fails puts the stock back, so a retry adds nothing twice.
    QString fallo;
    // Only looked at when fallo holds a text.
    bool deshecho = true;
    std::vector<qint64> ordenesTocadas;
    if (diferencia > 0) {
        const double precio = precioPais(producto, in.pais, false);
        // The margin is the order's discount, not the margin typed in the form, which is only
        // checked for being filled in.
        const double margen = orden ? orden->descuento.value_or(0) : 0;
        double unitario = *costoUnitario;
        const int decimales = Money::decimales(in.pais);
        // A cost of 0, typed or left blank, means that it is worked out from the price and the
        // margin.
        if (unitario == 0) unitario = Money::costoConMargen(precio, margen, decimales);
        // The lot holds only the units added now, not the whole stock.
        const Costo lote = nuevoLote(models::Related<Inventario>::ofRecord(fila), orden, diferencia, unitario, nombre,
                                     precio, margen, decimales);
        CostoService costos;
        auto creando = costos.crearCosto(lote);
        const ServiceResultOf<Costo> creado = co_await std::move(creando);
        if (creado.success && orden) ordenesTocadas.push_back(orden->id);
        // Finished, or its units go back below: nothing of that add is left pending.
        if (lotePendiente) InventarioService::quitarLotePendiente(*session.consultoraId, *productoId, diferencia);
        if (!creado.success) {
            fallo = QStringLiteral("No se pudo registrar el costo: ") + textoFalla(creado);
            // The raise is taken back even when it came from the earlier add, since its pending
            // note was removed above. A later retry then starts from a row without those units.
            auto devolviendo = deshacerCambio(token, *in.inventario.id, -diferencia);
            const CambioStock devuelto = co_await std::move(devolviendo);
            // ok alone is not enough: cambiar also answers ok when the final figure is not the
            // expected one.
            deshecho = devuelto.ok && !devuelto.discrepa;
            if (ordenCreada && orden) {
                auto quitando = quitarOrdenVacia(orden->id);
                co_await std::move(quitando);
            }
        }
    } else if (diferencia < 0) {
        // The answer of the update may leave the lots out; the row as shown has them.
        std::vector<Costo> lotes = fila.costos.empty() ? in.inventario.costos : fila.costos;
        // Stock that was never split into lots can still be lowered; there is simply no cost to
        // correct.
        if (lotes.empty()) {
            qCDebug(lcServices) << "No hay costos disponibles";
        } else {
            auto descontando = descontarDeLotes(std::move(lotes), -diferencia);
            DescuentoLotes descuento = co_await std::move(descontando);
            // Orders are gathered from the lots actually written. A lot without a stored order has
            // no totals to update.
            for (const Costo& tocado : descuento.escritos)
                if (const std::optional<qint64> o = ordenDeLote(tocado)) ordenesTocadas.push_back(*o);
            if (descuento.fallo) {
                // The error is copied out before descuento is moved into the undo. Both undo steps
                // are run whatever the first one answers, and the figures count as restored only
                // if both worked.
                fallo = descuento.error;
                auto restaurando = restaurarLotes(std::move(descuento));
                const bool lotesOk = co_await std::move(restaurando);
                auto devolviendo = deshacerCambio(token, *in.inventario.id, -diferencia);
                const CambioStock devuelto = co_await std::move(devolviendo);
                deshecho = lotesOk && devuelto.ok && !devuelto.discrepa;
            }
        }
    }
    if (!fallo.isEmpty()) {
        r.mensajes.push_back({SnackKind::Error, deshecho ? junto(fallo, QStringLiteral("El stock quedó como estaba."))
                                                         : junto(fallo, textoDescuadre(nombre))});
        co_return r;
    }

    // The row to show starts with the new figure and no lots, because the lots in hand are from
    // before the change. The fresh ones are filled in below; the figure stays the one cambiar
    // reported.
    Inventario mostrado = in.inventario.copyWith(std::nullopt, std::vector<Costo>{});
    mostrado.cantidad = cambio.cantidad;
    r.inventario = mostrado;
    InventarioService inventarios;
    try {
        auto leyendo = inventarios.getInventarioById(token, *in.inventario.id);
        const std::optional<Inventario> fresca = co_await std::move(leyendo);
        if (fresca) r.inventario = mostrado.copyWith(std::nullopt, fresca->costos);
    } catch (const std::exception& e) {
        qCDebug(lcServices).noquote() << "relectura del stock:" << failureText(e);
        r.mensajes.push_back({SnackKind::Error, kErrorStock});
        co_return r;
    }
    // Done last, once the lots are final. Nothing comes back from it, so totals that could not be
    // written do not make the save fail.
    if (!ordenesTocadas.empty()) {
        auto recalculando = recalcularTotalesOrdenes(std::move(ordenesTocadas));
        co_await std::move(recalculando);
    }
    if (const QString aviso = avisoCambioStock(cambio); !aviso.isEmpty())
        r.mensajes.push_back({SnackKind::Warning, aviso});
    r.mensajes.push_back({SnackKind::Success, QStringLiteral("Stock actualizado")});
    r.guardado = true;
    co_return r;
}

}  // namespace stock

namespace stock {

// Each row counts in the grand totals, while one without a product record or category is left out
// of the per-category list. Two rows of one category, 3 units at 10 and 2 at 5, give it 5 units, a
// value of 40 and 2 products.
TotalesInventario calcularTotales(const std::vector<Inventario>& filas, const std::vector<Categoria>& categorias,
                                  const QString& pais) {
    TotalesInventario t;
    for (const Inventario& fila : filas) {
        const qint64 unidades = fila.cantidad.value_or(0);
        const Producto* producto = fila.producto.record();
        const double precio = precioPais(producto, pais, true);
        t.totalCantidad += unidades;
        t.totalValor += double(unidades) * precio;
        ++t.totalProductos;
        if (!producto || !producto->categoriaId) continue;
        // Stays as it is when the category id is not in the list or that category has no name.
        QString nombre = QStringLiteral("Sin categoría");
        for (const Categoria& c : categorias)
            if (c.id && *c.id == *producto->categoriaId) {
                if (c.nombre) nombre = *c.nombre;
                break;
            }
        // Grouped by name and not by id, so categories that share a name are added together. The
        // list keeps the order in which the names first appear.
        auto it = std::find_if(t.totalesPorCategoria.begin(), t.totalesPorCategoria.end(),
                               [&](const TotalCategoria& e) { return e.nombre == nombre; });
        if (it == t.totalesPorCategoria.end()) {
            t.totalesPorCategoria.push_back(TotalCategoria{nombre, 0, 0.0, 0});
            // push_back may move the elements, so the iterator is taken again instead of reusing
            // the old one.
            it = t.totalesPorCategoria.end() - 1;
        }
        it->cantidad += unidades;
        it->valor += double(unidades) * precio;
        ++it->productos;
    }
    return t;
}

// Returns the rows with each product's price replaced by the country's, so code that reads only
// precio shows the right one. The product is copied before it is changed; rows without a product
// record pass through as they are.
std::vector<Inventario> filasConPrecioPais(std::vector<Inventario> filas, const QString& pais) {
    for (Inventario& fila : filas) {
        const Producto* producto = fila.producto.record();
        if (!producto) continue;
        Producto copia = *producto;
        copia.precio = precioPais(producto, pais, true);
        const Pais& enPais = Pais::de(pais.toUpper());
        // Keeps "no price" apart from a price of 0, as precioPais gives 0 for both. A 0 that the
        // country itself holds for the product stays 0.
        if (!producto->precio && copia.precio == 0 && (enPais.esPrecioNormal() || !enPais.precioDe(*producto)))
            copia.precio = std::nullopt;
        fila = fila.copyWith(models::Related<Producto>::ofRecord(copia));
    }
    return filas;
}

}  // namespace stock

namespace stock {

// Without an order, the units that no lot accounts for: with 10 in stock, one lot of 6 with 2 sold
// and one of 3 unsold, 4 + 3 are in lots and 3 are free. More units in lots than in stock gives 0,
// and a lot with more sold than it holds counts as 0 rather than lowering the sum.
qint64 getCantidadDisponible(const Inventario& fila, std::optional<qint64> ordenId) {
    if (!ordenId) {
        // Units sold out of a lot are no longer in the stock: only the lots'
        // unsold units stand against it, as when stock is lowered.
        qint64 sinVender = 0;
        for (const Costo& c : fila.costos) sinVender += std::max<qint64>(0, c.cantidad - c.vendidos.value_or(0));
        const qint64 libre = fila.cantidad.value_or(0) - sinVender;
        return libre < 1 ? 0 : libre;
    }
    // With an order, the full quantity of its first lot, sold units included. The order may be
    // held as a bare id or as a whole record, so both forms are compared.
    for (const Costo& c : fila.costos) {
        const std::optional<qint64> id =
            c.orden.isId() ? c.orden.id()
                           : (c.orden.record() ? std::optional<qint64>(c.orden.record()->id) : std::nullopt);
        if (id && *id == *ordenId) return c.cantidad;
    }
    return 0;
}

// Puts units of a product into the destination order, cutting them from the source order's lot if
// there is one. The source is cut first and put back if the destination lot cannot be created. Of
// the outcomes, mismaOrden and ventas come back without an error text and with nothing written.
QCoro::Task<AsociacionResult> asociarOrden(AsociacionInput in) {
    AsociacionResult r;
    if (in.origen && in.origen->id == in.destino.id) {
        r.mismaOrden = true;
        co_return r;
    }
    // Returns a copy of r as filled in so far, so a failure after the sales were counted still
    // carries vendidos.
    auto falla = [&r](const QString& message) {
        r.error = message;
        return r;
    };
    const Producto* producto = in.inventario.producto.record();
    const double precio = precioPais(producto, in.pais, false);
    CostoService costos;
    std::optional<Costo> origenAntes;  // the source lot before it was changed
    bool origenBorrado = false;
    qint64 vendidos = 0;
    // A source with id -999 takes the same path as no source at all: no lot is looked up or cut.
    if (in.origen && in.origen->id != -999) {
        // Never stored: it only carries the row and the order to the search.
        Costo sonda;
        sonda.id = 0;
        sonda.fecha = ahora();
        sonda.inventario = models::Related<Inventario>::ofRecord(in.inventario);
        sonda.orden = models::Related<Orden>::ofRecord(*in.origen);
        sonda.nombreProducto = producto ? producto->nombre.value_or(QString()) : QString();
        sonda.precio = precio;
        auto buscando = costos.buscarCostoByInventarioId(sonda);
        const ServiceResultOf<Costo> found = co_await std::move(buscando);
        if (!found.success || !found.data) {
            if (found.errorCode == QLatin1String("NO_COST"))
                co_return falla(QStringLiteral("No hay cantidad asociada a la orden origen para transferir"));
            co_return falla(QStringLiteral("Error al buscar costo origen: ") + textoFalla(found));
        }
        Costo lote = *found.data;
        // Without the sales the source lot cannot be cut right: stop before writing.
        ItemCostosService items;
        auto leyendo = items.buscarPorCosto(lote.id);
        const auto ventas = co_await std::move(leyendo);
        if (!ventas.success || !ventas.data)
            co_return falla(QStringLiteral("Error al buscar ventas de la orden origen: ") + textoFalla(ventas));
        // Units already sold stay with the source order. Asking for 5 with 2 sold moves 3: a
        // source lot of 10 goes to 7 and the destination lot is created with 3. With 5 or more
        // sold nothing would be left to move, so the call stops with ventas set.
        for (const ItemCosto& ic : *ventas.data) vendidos += ic.cantidad;
        r.vendidos = vendidos;
        if (vendidos >= in.aAsociar) {
            r.ventas = true;
            co_return r;
        }
        // Kept before the cut for the undo; that it has a value also tells the end of the method
        // that the source order was changed.
        origenAntes = lote;
        lote.cantidad -= in.aAsociar - vendidos;
        // Emptied lots are deleted only without sales, because the sale records were found through
        // this lot's id and would lose it.
        if (lote.cantidad > 0 || vendidos != 0) {
            auto editando = costos.editarCosto(lote);
            const ServiceResultOf<Costo> edited = co_await std::move(editando);
            if (!edited.success)
                co_return falla(QStringLiteral("Error al actualizar costo origen: ") + textoFalla(edited));
        } else {
            auto eliminando = costos.eliminarCosto(lote.id);
            const ServiceResult deleted = co_await std::move(eliminando);
            if (!deleted.success)
                co_return falla(QStringLiteral("Error al eliminar costo origen: ") + textoFalla(deleted));
            origenBorrado = true;
        }
    }
    const double margen = in.destino.descuento.value_or(0);
    // The cost is worked out anew from the destination's discount, not carried over from the
    // source lot, so the same units can cost differently in the two orders.
    const Costo destino = nuevoLote(
        models::Related<Inventario>::ofRecord(in.inventario), in.destino, in.aAsociar - vendidos,
        Money::costoConMargen(precio, margen, Money::decimales(in.pais)),
        producto ? producto->nombre.value_or(QString()) : QString(), precio, margen, Money::decimales(in.pais));
    auto creando = costos.crearCosto(destino);
    const ServiceResultOf<Costo> creado = co_await std::move(creando);
    if (!creado.success) {
        // Put the source lot back, so the units are not lost between orders.
        if (origenAntes) {
            auto restaurando = restaurarLote(*origenAntes, origenBorrado);
            const bool ok = co_await std::move(restaurando);
            if (!ok) {
                qCDebug(lcServices) << "no se pudo restaurar el lote origen" << origenAntes->id;
                co_return falla(junto(QStringLiteral("Error al crear/actualizar costo destino: ") + textoFalla(creado),
                                      textoDescuadre(origenAntes->nombreProducto)));
            }
        }
        co_return falla(QStringLiteral("Error al crear/actualizar costo destino: ") + textoFalla(creado));
    }
    r.ok = true;
    r.asociadas = in.aAsociar - vendidos;
    // Both orders changed their lots, so both need new totals; without a cut source only the
    // destination does.
    std::vector<qint64> tocadas{in.destino.id};
    if (origenAntes) tocadas.push_back(in.origen->id);
    auto recalculando = recalcularTotalesOrdenes(std::move(tocadas));
    co_await std::move(recalculando);
    co_return r;
}

// Each figure covers all the units of the lots, sold or not. A lot of 3 at cost 7 and price 10
// adds 21 to invertido, 30 to valor and 9 to ganancia.
TotalesOrden totalesOrden(const std::vector<Costo>& lotes) {
    TotalesOrden t;
    for (const Costo& c : lotes) {
        t.invertido += c.costo * double(c.cantidad);
        t.valor += c.precio * double(c.cantidad);
        t.ganancia += (c.precio - c.costo) * double(c.cantidad);
        t.vendidos += c.vendidos.value_or(0);
    }
    return t;
}

// Writes the edited lot and moves the stock by the same number of units. The lot goes first; if
// the stock then refuses the change, the lot is written back as it was received.
QCoro::Task<EdicionResult> editarLote(EdicionLote e) {
    EdicionResult r;
    const std::optional<double> precio = leerDinero(e.precioTexto, e.pais);
    const std::optional<double> costo = leerDinero(e.costoTexto, e.pais);
    bool cantidadOk = false;
    const qint64 cantidad = e.cantidadTexto.trimmed().toLongLong(&cantidadOk);
    // Text that cannot be read as money or as a whole number ends here, with no message added and
    // nothing written.
    if (!precio || !costo || !cantidadOk) co_return r;
    const qint64 antes = e.lote.cantidad;
    const qint64 vendidos = e.lote.vendidos.value_or(0);
    if (cantidad < vendidos) {
        r.mensajes.push_back(
            {SnackKind::Error,
             QStringLiteral("La cantidad no puede ser menor que las unidades vendidas (%1).").arg(vendidos)});
        co_return r;
    }
    // A lot changed from 10 to 7 gives -3, so a stock of 12 goes to 9.
    const qint64 diferencia = cantidad - antes;
    const std::optional<qint64> inventarioId =
        e.lote.inventario.isId() ? e.lote.inventario.id()
                                 : (e.lote.inventario.record() ? e.lote.inventario.record()->id : std::nullopt);
    // The row's stock is read before the lot is written, so a change that
    // would leave it below 0 is refused while nothing has changed.
    std::optional<QString> token;
    std::optional<Inventario> fila;
    // When only the cost or the price changes, the stock is neither read nor written and no token
    // is needed here.
    if (diferencia != 0 && inventarioId) {
        token = co_await Session::token();
        if (!token) {
            r.mensajes.push_back({SnackKind::Error, QStringLiteral("No se encontró el token")});
            co_return r;
        }
        try {
            InventarioService inventarios;
            auto leyendo = inventarios.getInventarioById(*token, *inventarioId);
            fila = co_await std::move(leyendo);
        } catch (const std::exception& ex) {
            r.mensajes.push_back({SnackKind::Error, QStringLiteral("Error al leer el stock: ") + userMessage(ex)});
            co_return r;
        }
        if (!fila) {
            r.mensajes.push_back({SnackKind::Error, QStringLiteral("No se encontró el inventario")});
            co_return r;
        }
        // An early refusal only. The stock can still change before its own write, so cambiarStock
        // reads the row and checks again.
        if (fila->cantidad.value_or(0) + diferencia < 0) {
            r.mensajes.push_back({SnackKind::Error, QStringLiteral("El stock del producto no puede quedar negativo.")});
            co_return r;
        }
    }
    Costo lote = e.lote;
    lote.cantidad = cantidad;
    lote.costo = *costo;
    lote.precio = *precio;
    CostoService costos;
    auto editando = costos.editarCosto(lote);
    const ServiceResultOf<Costo> edited = co_await std::move(editando);
    if (!edited.success) {
        r.mensajes.push_back({SnackKind::Error, QStringLiteral("Error al actualizar el costo: ") + textoFalla(edited)});
        co_return r;
    }
    r.enviado = true;
    // The edit itself stands, but with no row known the stock cannot follow it, and she is told
    // both things.
    if (!inventarioId) {
        r.mensajes.push_back({SnackKind::Success, QStringLiteral("Costo actualizado exitosamente")});
        r.mensajes.push_back({SnackKind::Error, QStringLiteral("No se encontró el inventario")});
        co_return r;
    }
    if (diferencia != 0 && fila && token) {
        // The stock follows the lot by the same difference, onto the figure
        // the row holds right now.
        auto cambiando = cambiarStock(*token, *inventarioId, diferencia);
        const CambioStock cambio = co_await std::move(cambiando);
        if (!cambio.ok) {
            // The lot goes back as it was, so stock and lots stay together.
            auto devolviendo = costos.editarCosto(e.lote);
            // e.lote is still the lot as received, since the changes were made on a copy.
            const ServiceResultOf<Costo> devuelto = co_await std::move(devolviendo);
            r.mensajes.push_back(
                {SnackKind::Error, devuelto.success ? junto(cambio.error, QStringLiteral("El costo quedó como estaba."))
                                                    : junto(cambio.error, textoDescuadre(e.lote.nombreProducto))});
            // Set on failure too, because the lot was written and perhaps written back, so what
            // the screen shows may be out of date.
            r.recargar = true;
            co_return r;
        }
        r.mensajes.push_back({SnackKind::Success, QStringLiteral("Costo actualizado exitosamente")});
        if (const QString aviso = avisoCambioStock(cambio); !aviso.isEmpty())
            r.mensajes.push_back({SnackKind::Warning, aviso});
    } else {
        r.mensajes.push_back({SnackKind::Success, QStringLiteral("Costo actualizado exitosamente")});
    }
    r.recargar = true;
    co_return r;
}

// The record's id wins over the bare one when both are there. An id of 0 or less is an order not
// stored yet, so it counts as none.
std::optional<qint64> ordenDeLote(const Costo& lote) {
    std::optional<qint64> id = lote.orden.id();
    if (const Orden* o = lote.orden.record()) id = o->id;
    if (!id || *id <= 0) return std::nullopt;
    return id;
}

// Works out the totals of the given orders from their lots and stores those that changed. It is
// best effort: failures are logged, and one order that fails does not stop the rest.
QCoro::Task<> recalcularTotalesOrdenes(std::vector<qint64> ordenIds) {
    // unique drops only neighbouring repeats, so the ids are sorted first: 7, 3, 7 becomes 3, 7
    // and each order is read once.
    std::sort(ordenIds.begin(), ordenIds.end());
    ordenIds.erase(std::unique(ordenIds.begin(), ordenIds.end()), ordenIds.end());
    if (ordenIds.empty()) co_return;
    OrdenService ordenes;
    auto listando = ordenes.listarOrdenes();
    const ServiceResultOf<std::vector<Orden>> todas = co_await std::move(listando);
    if (!todas.success || !todas.data) {
        qCDebug(lcServices).noquote() << "totales de órdenes sin recalcular:" << todas.errorCode;
        co_return;
    }
    CostoService costos;
    for (const qint64 id : ordenIds) {
        auto it = std::find_if(todas.data->begin(), todas.data->end(), [id](const Orden& o) { return o.id == id; });
        // An order that is no longer in the list has no record to write the totals into.
        if (it == todas.data->end()) continue;
        auto leyendo = costos.listarCostosPorOrden(id);
        const auto lotes = co_await std::move(leyendo);
        if (!lotes.success || !lotes.data) {
            qCDebug(lcServices) << "lotes de la orden sin leer:" << id;
            continue;
        }
        const TotalesOrden t = totalesOrden(*lotes.data);
        // The whole order is sent back with three fields changed, so the copy starts from the
        // record just listed to keep the others.
        Orden orden = *it;
        // Skips the write when nothing changed. The match is exact, so a tiny rounding difference
        // only costs one more write.
        if (orden.importeTotal == t.ganancia && orden.valorTotalPagado == t.invertido && orden.cargoPedido == t.valor)
            continue;
        // The names do not say it, but importeTotal holds the profit, valorTotalPagado the cost of
        // the units and cargoPedido their value at sale price.
        orden.importeTotal = t.ganancia;
        orden.valorTotalPagado = t.invertido;
        orden.cargoPedido = t.valor;
        auto escribiendo = ordenes.editarOrden(orden);
        const ServiceResultOf<Orden> escrita = co_await std::move(escribiendo);
        if (!escrita.success) qCDebug(lcServices) << "totales de la orden sin escribir:" << id;
    }
}

}  // namespace stock
