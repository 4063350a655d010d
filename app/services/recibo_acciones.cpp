#include "services/recibo_acciones.h"

#include <QStringList>
#include <algorithm>
#include <exception>

#include "config/settings.h"
#include "services/abono_service.h"
#include "services/cache_service.h"
#include "services/factura_service.h"
#include "services/item_factura_service.h"
#include "services/recibo_pendientes.h"
#include "services/session.h"
#include "services/stock_queue.h"
#include "services/tarea_service.h"
#include "utils/log.h"

namespace ReciboAcciones {

const QString kEliminado = QStringLiteral("Este recibo fue eliminado.");
const QString kYaEliminado = QStringLiteral("Este recibo ya fue eliminado.");
const QString kAnulado = QStringLiteral("Este recibo está anulado.");
const QString kYaGenerado = QStringLiteral("Este recibo ya fue generado.");
const QString kItemEliminado = QStringLiteral("Este item ya fue eliminado del recibo.");
const QString kProductoExistente =
    QStringLiteral("Este producto ya existe en el recibo. Por favor, edítalo desde la lista de items.");

const QString kAbonosAnterioresHechos =
    QStringLiteral("Este recibo tenía abonos pendientes de guardar y se acaban de completar; su saldo cambió.");

bool cerrado(const Rechazo& rechazo) {
    return rechazo.factura() ? AbonoService::cerrada(*rechazo.factura()) : rechazo.message() == kEliminado;
}

namespace {

using Json = models::Json;
using Paso = RecibosPendientes::Paso;

const QString kAccionBorrador = QStringLiteral("Borrador");
const QString kAccionAnulado = QStringLiteral("Anulado");
const QString kSinItems = QStringLiteral("No puedes generar el recibo sin items.");

RecibosPendientes& diario() { return RecibosPendientes::instance(); }

qint64 sumaLineas(const std::vector<ItemFactura>& items) {
    qint64 total = 0;
    for (const ItemFactura& i : items) total += i.subtotal.value_or(0);
    return total;
}

const ItemFactura* lineaDe(const Factura& f, qint64 itemId) {
    for (const ItemFactura& i : f.items)
        if (i.id == itemId) return &i;
    return nullptr;
}

// A line of `producto` the receipt did not have before (`anteriores`).
const ItemFactura* lineaNueva(const Factura& f, qint64 producto, const Json& anteriores) {
    for (const ItemFactura& i : f.items) {
        if (i.idProducto != producto || !i.id) continue;
        const bool antes =
            anteriores.is_array() && std::any_of(anteriores.begin(), anteriores.end(), [&i](const Json& a) {
                return a.is_number_integer() && a.get<qint64>() == *i.id;
            });
        if (!antes) return &i;
    }
    return nullptr;
}

// Whether the stored receipt shows that the write making the step due went
// through; for a new line, the line's id.
bool cumple(const Paso& p, const Factura& f, qint64* itemId) {
    const Json& c = p.cuando;
    if (c.empty()) return true;
    if (c.contains("estado")) return f.estado.toStdString() == c["estado"].get<std::string>();
    if (c.contains("borrador")) return f.borrador;
    if (c.contains("emitido")) return !f.borrador && f.estado != kAccionBorrador;
    if (c.contains("sinLinea")) return !lineaDe(f, c["sinLinea"].get<qint64>());
    if (c.contains("lineaCantidad")) {
        const ItemFactura* l = lineaDe(f, c["lineaCantidad"][0].get<qint64>());
        return l && l->cantidad.value_or(0) == c["lineaCantidad"][1].get<qint64>();
    }
    if (c.contains("lineaNueva")) {
        const Json& n = c["lineaNueva"];
        const ItemFactura* l = lineaNueva(f, n["producto"].get<qint64>(), n["anteriores"]);
        if (l && itemId) *itemId = *l->id;
        return l != nullptr;
    }
    return false;
}

Paso pasoStock(qint64 factura, qint64 producto, qint64 cantidad, qint64 item, qint64 consultora, bool edicion,
               Json cuando) {
    Paso p;
    p.factura = factura;
    p.tipo = QStringLiteral("stock");
    p.datos = Json{{"idProducto", producto},
                   {"cantidad", cantidad},
                   {"idItem", item},
                   {"idConsultora", consultora},
                   {"isEdicion", edicion}};
    p.cuando = std::move(cuando);
    return p;
}

Paso pasoSimple(qint64 factura, const char* tipo, Json cuando = Json::object(), Json datos = Json::object()) {
    Paso p;
    p.factura = factura;
    p.tipo = QString::fromLatin1(tipo);
    p.cuando = std::move(cuando);
    p.datos = std::move(datos);
    return p;
}

// The rows as kept in her preferences: amounts, dates and states only.
Json filasJson(const std::vector<NuevoAbono>& filas) {
    Json out = Json::array();
    for (const NuevoAbono& f : filas)
        out.push_back(Json{{"valor", f.valor},
                           {"fecha", models::formatWallClock(f.fecha)},
                           {"notas", models::jsonOf(f.notas)},
                           {"estado", f.estado.toStdString()},
                           {"recordatorio", f.recordatorio}});
    return out;
}

std::vector<NuevoAbono> filasDe(const Json& lista) {
    std::vector<NuevoAbono> filas;
    for (const Json& j : lista) {
        const models::JsonReader r(j, "abono pendiente");
        NuevoAbono f;
        f.valor = r.optInt("valor").value_or(0);
        f.fecha = r.optDate("fecha").value_or(QDateTime());
        f.notas = r.optText("notas");
        f.estado = r.optText("estado").value_or(QString());
        f.recordatorio = r.optBool("recordatorio").value_or(false);
        filas.push_back(std::move(f));
    }
    return filas;
}

// The months a write changes, owed until the monthly figures are rebuilt:
// however the action ends (its first try, a retry, after a restart), the
// months it touched come out equal to the server.
Paso pasoMeses(qint64 factura, const std::vector<QDate>& meses) {
    Json lista = Json::array();
    for (const QDate& m : meses) lista.push_back(m.toString(Qt::ISODate).toStdString());
    return pasoSimple(factura, "meses", Json::object(), Json{{"meses", lista}});
}

std::vector<QDate> mesesDe(const Paso& p) {
    std::vector<QDate> meses;
    const auto lista = p.datos.find("meses");
    if (lista != p.datos.end() && lista->is_array())
        for (const Json& m : *lista)
            if (m.is_string()) {
                const QDate d = QDate::fromString(QString::fromStdString(m.get<std::string>()), Qt::ISODate);
                if (d.isValid()) meses.push_back(d);
            }
    return meses;
}

// The steps an action writes before its request, active until it ends.
class PasosDeAccion {
public:
    QString anotar(Paso p) {
        const QString id = diario().anotar(std::move(p));
        diario().enCurso(id, true);
        m_ids.push_back(id);
        return id;
    }
    const std::vector<QString>& ids() const { return m_ids; }
    ~PasosDeAccion() {
        for (const QString& id : m_ids) diario().enCurso(id, false);
    }

private:
    std::vector<QString> m_ids;
};

QCoro::Task<bool> refrescar(QString token, std::vector<QDate> meses);
QCoro::Task<Factura> escribirCampos(QString token, qint64 facturaId, Json campos, bool porPagos);
Factura conRespuesta(Factura leida, const Factura& respuesta);

// What she is told of instalment rows kept owed with an amount the rule
// refuses (an older version let them through): the rows not created, and
// why. None when every row passes.
std::optional<QString> abonosDescartados(const Paso& p, const std::vector<NuevoAbono>& filas, const Factura& f) {
    QString motivo;
    qint64 rechazado = 0;
    for (const NuevoAbono& fila : filas) {
        motivo = AbonoService::errorValor(fila.valor);
        rechazado = fila.valor;
        if (!motivo.isEmpty()) break;
    }
    if (motivo.isEmpty()) return std::nullopt;
    const Json hechos = p.datos.value("creados", Json::array());
    QStringList montos;
    for (size_t i = 0; i < filas.size(); ++i)
        if (i >= hechos.size() || !hechos[i].is_number_integer()) montos << QString::number(filas[i].valor);
    const QString cuales =
        montos.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(montos.join(QStringLiteral(", ")));
    return QStringLiteral("No se guardaron los abonos pendientes del recibo %1%2: el abono de %3 no es válido. %4.")
        .arg(f.numero, cuales, QString::number(rechazado), motivo);
}

// Does one step the stored receipt `f` shows due, and answers the receipt
// as it then stands. A step not due was never made due by its write, and is
// dropped unless it is the caller's own (`propio`) or an action of this run
// is still writing it.
QCoro::Task<Factura> hacerPaso(QString token, Paso p, Factura f, bool propio) {
    qint64 itemId = p.datos.value("idItem", qint64(0));
    if (!cumple(p, f, &itemId)) {
        if (!propio && !diario().estaEnCurso(p.id)) diario().quitar(p.id);
        co_return f;
    }
    if (p.tipo == QLatin1String("abonos")) {
        // Rows of instalments an earlier try left half-made: finished as they
        // were asked, unless the receipt was closed meanwhile.
        if (AbonoService::cerrada(f)) {
            diario().quitar(p.id);
            co_return f;
        }
        std::vector<NuevoAbono> filas = filasDe(p.datos.value("filas", Json::array()));
        if (const std::optional<QString> descarte = abonosDescartados(p, filas, f)) {
            diario().quitar(p.id);
            throw PasosDescartados(*descarte, f);
        }
        auto progreso = std::make_shared<ProgresoAbonos>();
        auto registrando = registrarAbonos(token, p.factura, std::move(filas), progreso, p.datos.value("esPlan", true));
        co_return co_await std::move(registrando);
    }
    if (p.tipo == QLatin1String("meses")) {
        auto refrescando = refrescar(token, mesesDe(p));
        if (co_await std::move(refrescando)) diario().quitar(p.id);
        co_return f;
    }
    if (p.tipo == QLatin1String("stock")) {
        diario().quitar(p.id);
        StockQueue::iniciar(StockQueue::porDefecto(), token, p.datos["idProducto"].get<qint64>(),
                            p.datos["cantidad"].get<qint64>(), itemId, p.datos["idConsultora"].get<qint64>(),
                            p.datos["isEdicion"].get<bool>());
        co_return f;
    }
    if (p.tipo == QLatin1String("tareas")) {
        // One by one, each kept as posted: a failed post stays owed without
        // posting the others again.
        const std::vector<Tarea> tareas =
            p.datos.value("seguimiento", false) ? tareasSeguimiento(f) : std::vector<Tarea>{};
        Json hechas = p.datos.value("hechas", Json::array());
        for (size_t i = 0; i < tareas.size(); ++i) {
            if (std::find(hechas.begin(), hechas.end(), Json(i)) != hechas.end()) continue;
            bool hecha = false;
            try {
                TareaService service;
                // A post whose answer was lost may have been stored: looked
                // up before it is sent again.
                if (p.datos.value("enviando", qint64(-1)) == qint64(i)) {
                    auto buscando = service.existeTareaDePedido(tareas[i].idPedido.value_or(0), tareas[i].nombre);
                    hecha = co_await std::move(buscando);
                }
                if (!hecha) {
                    p.datos["enviando"] = qint64(i);
                    diario().actualizar(p);
                    auto posting = service.crearTarea(tareas[i]);
                    hecha = (co_await std::move(posting)).success;
                }
            } catch (const std::exception& e) {
                qCDebug(lcServices).noquote() << "tarea de seguimiento:" << failureText(e);
            }
            if (!hecha) co_return f;
            hechas.push_back(i);
            p.datos["hechas"] = hechas;
            diario().actualizar(p);
        }
        diario().quitar(p.id);
        co_return f;
    }
    // "total" and "saldo": worked out again from the stored lists, which a
    // retry or a restart reads the same, and stored without the lists.
    if (AbonoService::cerrada(f)) {
        diario().quitar(p.id);
        co_return f;
    }
    Factura nueva = f;
    if (p.tipo == QLatin1String("total")) {
        nueva.total = sumaLineas(nueva.items);
        if (nueva.estado != kAccionBorrador)
            nueva.estado = AbonoService::estadoPorPagos(nueva.totalAbonos, nueva.total);
    } else {
        nueva = AbonoService::aplicarSaldo(std::move(nueva));
    }
    if (nueva.total != f.total || nueva.estado != f.estado || nueva.totalAbonos != f.totalAbonos) {
        if (p.tipo == QLatin1String("total")) {
            Json campos = Json{{"total", nueva.total}};
            if (nueva.estado != f.estado) campos["estado"] = nueva.estado.toStdString();
            auto guardando = escribirCampos(token, f.id.value_or(0), std::move(campos), true);
            nueva = conRespuesta(std::move(nueva), co_await std::move(guardando));
        } else {
            AbonoService abonos;
            auto guardando = abonos.guardarSaldo(token, f);
            nueva = co_await std::move(guardando);
        }
    }
    diario().quitar(p.id);
    co_return nueva;
}

// Every owed step of the receipt, against `f` as just read. A step dropped
// as undoable does not stop the others; she is told of it at the end.
QCoro::Task<Factura> completarCon(QString token, Factura f) {
    QStringList descartados;
    const qint64 facturaId = f.id.value_or(0);
    for (const Paso& p : diario().de(facturaId)) {
        // Done meanwhile by an earlier step (rows of instalments write the
        // balance and rebuild the months owed with them).
        const std::vector<Paso> ahora = diario().de(facturaId);
        if (std::none_of(ahora.begin(), ahora.end(), [&p](const Paso& o) { return o.id == p.id; })) continue;
        if (diario().estaEnCurso(p.id)) continue;
        try {
            auto haciendo = hacerPaso(token, p, f, false);
            f = co_await std::move(haciendo);
        } catch (const PasosDescartados& e) {
            descartados << e.message();
        } catch (const FacturaNoExiste&) {
            throw reciboEliminado(facturaId);
        }
    }
    if (!descartados.isEmpty()) throw PasosDescartados(descartados.join(u' '), f);
    co_return f;
}

QCoro::Task<Factura> leer(QString token, qint64 facturaId) {
    co_await RecibosPendientes::abrir();  // the key of the owed steps, if the start could not load it
    FacturaService facturas;
    auto leyendo = facturas.getFactura(facturaId, token);
    try {
        co_return co_await std::move(leyendo);
    } catch (const FacturaNoExiste&) {
        // Deleted on the server (another device): no write applies.
        throw reciboEliminado(facturaId);
    }
}

// Stores only `campos`, the answer read. With `porPagos`, the state follows
// the paid total the answer holds: a payment stored by another device
// between the read and this write can move it, and it is written again.
QCoro::Task<Factura> escribirCampos(QString token, qint64 facturaId, Json campos, bool porPagos) {
    FacturaService facturas;
    for (int vuelta = 1;; ++vuelta) {
        std::optional<Factura> guardada;
        try {
            auto guardando = facturas.guardarCampos(facturaId, std::move(campos), token);
            guardada = co_await std::move(guardando);
        } catch (const FacturaNoExiste&) {
            throw reciboEliminado(facturaId);
        }
        if (!porPagos || AbonoService::cerrada(*guardada) || guardada->estado == kAccionBorrador) co_return *guardada;
        const QString estado = AbonoService::estadoPorPagos(guardada->totalAbonos, guardada->total);
        if (estado == guardada->estado || vuelta >= AbonoService::kVueltasSaldo) co_return *guardada;
        campos = Json{{"estado", estado.toStdString()}};
    }
}

// The receipt as the write's answer holds it, on the receipt as read (whose
// client the answer may give in another form). The answer lists the lines
// and instalments as they stand after the write: a payment another device
// stored since the read is among them.
Factura conRespuesta(Factura leida, const Factura& respuesta) {
    leida.numero = respuesta.numero;
    leida.fecha = respuesta.fecha;
    leida.estado = respuesta.estado;
    leida.total = respuesta.total;
    leida.totalAbonos = respuesta.totalAbonos;
    leida.borrador = respuesta.borrador;
    leida.items = respuesta.items;
    leida.abonos = respuesta.abonos;
    return leida;
}

// Read, with what earlier tries owe finished first.
QCoro::Task<Factura> leerCompleta(QString token, qint64 facturaId) {
    auto leyendo = leer(token, facturaId);
    Factura f = co_await std::move(leyendo);
    auto completando = completarCon(token, std::move(f));
    co_return co_await std::move(completando);
}

QCoro::Task<bool> refrescar(QString token, std::vector<QDate> meses) {
    FacturaService facturas;
    auto refrescando = facturas.refrescarMeses(std::move(token), std::move(meses));
    co_return co_await std::move(refrescando);
}

// The steps of this action, done against `f` (a write that made them due
// has just been answered).
QCoro::Task<Factura> hacerPropios(QString token, const PasosDeAccion& pasos, Factura f) {
    const std::vector<Paso> todos = diario().de(f.id.value_or(0));
    for (const QString& id : pasos.ids()) {
        const auto it = std::find_if(todos.begin(), todos.end(), [&id](const Paso& p) { return p.id == id; });
        // A total, a balance and the months are done by the action itself, after its last write.
        if (it == todos.end() || it->tipo == QLatin1String("total") || it->tipo == QLatin1String("saldo") ||
            it->tipo == QLatin1String("meses"))
            continue;
        auto haciendo = hacerPaso(token, *it, f, true);
        f = co_await std::move(haciendo);
    }
    co_return f;
}

// Rebuilds the months; this action's owed months go once that is done.
QCoro::Task<bool> refrescarPropios(QString token, const PasosDeAccion& pasos, std::vector<QDate> meses) {
    auto refrescando = refrescar(token, std::move(meses));
    const bool hecho = co_await std::move(refrescando);
    if (hecho)
        for (const Paso& p : diario().todos())
            if (p.tipo == QLatin1String("meses") &&
                std::find(pasos.ids().begin(), pasos.ids().end(), p.id) != pasos.ids().end())
                diario().quitar(p.id);
    co_return hecho;
}

bool hayPaso(qint64 facturaId, const QString& tipo, const char* condicion) {
    for (const Paso& p : diario().de(facturaId))
        if (p.tipo == tipo && p.cuando.contains(condicion)) return true;
    return false;
}

void rechazarSiCerrado(const Factura& f) {
    if (f.borrador) throw Rechazo(kEliminado, f);
    if (f.estado == kAccionAnulado) throw Rechazo(kAnulado, f);
}

QCoro::Task<std::optional<qint64>> consultora() {
    const Session::Lookup s = co_await Session::lookup();
    co_return s.consultoraId;
}

// Stores `campos` of `leida` and, when `cuando` names the condition, gives
// back the units of its lines: owed from before the write, done once it is
// answered.
QCoro::Task<Factura> guardarDevolviendo(QString token, Factura leida, Json campos, Json cuando) {
    PasosDeAccion pasos;
    if (cuando.is_object() && !cuando.empty()) {
        auto leyendoId = consultora();
        const std::optional<qint64> idConsultora = co_await std::move(leyendoId);
        if (idConsultora)
            for (const ItemFactura& item : leida.items)
                if (item.idProducto)
                    pasos.anotar(pasoStock(leida.id.value_or(0), *item.idProducto, -item.cantidad.value_or(0),
                                           item.id.value_or(0), *idConsultora, false, cuando));
    }
    auto guardando = escribirCampos(token, leida.id.value_or(0), std::move(campos), false);
    const Factura copia = conRespuesta(leida, co_await std::move(guardando));
    auto haciendo = hacerPropios(token, pasos, copia);
    co_return co_await std::move(haciendo);
}

}  // namespace

std::vector<Tarea> tareasSeguimiento(const Factura& factura) {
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

QCoro::Task<Factura> completar(QString token, qint64 facturaId) {
    auto leyendo = leerCompleta(token, facturaId);
    co_return co_await std::move(leyendo);
}

QCoro::Task<int> completarTodos(QString token) {
    co_await RecibosPendientes::abrir();
    std::set<qint64> facturas;
    QStringList descartados;
    for (const Paso& p : diario().todos()) facturas.insert(p.factura);
    for (qint64 id : facturas) {
        try {
            auto completando = completar(token, id);
            co_await std::move(completando);
        } catch (const PasosDescartados& e) {
            descartados << e.message();
        } catch (const Rechazo& e) {
            // Deleted from the server: its steps were dropped; she reads why.
            if (!e.factura() && e.message() == kEliminado)
                descartados << QStringLiteral(
                    "Un recibo con cambios pendientes fue eliminado; esos cambios se "
                    "descartaron.");
            qCDebug(lcServices).noquote() << "pasos pendientes:" << e.message();
        } catch (const std::exception& e) {
            qCDebug(lcServices).noquote() << "pasos pendientes:" << failureText(e);
        }
    }
    if (!descartados.isEmpty()) throw PasosDescartados(descartados.join(u' '));
    co_return int(diario().todos().size());
}

// --- The receipt as a whole ------------------------------------------------------

QCoro::Task<Resultado> generar(QString token, qint64 facturaId, QDateTime fecha, bool seguimiento) {
    const bool debia = hayPaso(facturaId, QStringLiteral("tareas"), "emitido");
    auto leyendo = leerCompleta(token, facturaId);
    const Factura f = co_await std::move(leyendo);
    rechazarSiCerrado(f);
    if (f.estado != kAccionBorrador) {
        // Stored by an earlier try whose answer was lost: its follow-ups were
        // just posted above, and it is not generated again.
        if (debia) co_return Resultado{f, true};
        throw Rechazo(kYaGenerado, f);
    }
    if (f.items.empty()) throw Rechazo(kSinItems, f);
    PasosDeAccion pasos;
    pasos.anotar(pasoSimple(facturaId, "tareas", Json{{"emitido", true}}, Json{{"seguimiento", seguimiento}}));
    const std::vector<QDate> meses = FacturaService::mesesAfectados(f.fecha, fecha);
    pasos.anotar(pasoMeses(facturaId, meses));
    const QString estado = AbonoService::estadoPorPagos(f.totalAbonos, f.total);
    Json campos = Json{{"fecha", FacturaService::textoFecha(fecha).toStdString()}, {"estado", estado.toStdString()}};
    auto guardando = escribirCampos(token, facturaId, std::move(campos), true);
    Factura copia = conRespuesta(f, co_await std::move(guardando));
    auto haciendo = hacerPropios(token, pasos, copia);
    copia = co_await std::move(haciendo);
    auto refrescando = refrescarPropios(token, pasos, meses);
    const bool resumen = co_await std::move(refrescando);
    co_return Resultado{copia, resumen};
}

QCoro::Task<Resultado> cambiarFechaEstado(QString token, qint64 facturaId, QDateTime fecha,
                                          std::optional<QString> estado) {
    const bool anulando = estado == kAccionAnulado;
    const bool debia = hayPaso(facturaId, QStringLiteral("stock"), "estado");
    auto leyendo = leerCompleta(token, facturaId);
    const Factura f = co_await std::move(leyendo);
    if (f.borrador) throw Rechazo(kEliminado, f);
    if (f.estado == kAccionAnulado) {
        // An annulment stored by a try whose answer was lost: its units came
        // back just above, once.
        if (anulando && debia) co_return Resultado{f, true};
        throw Rechazo(kAnulado, f);
    }
    Json campos = Json{{"fecha", FacturaService::textoFecha(fecha).toStdString()}};
    if (estado) campos["estado"] = estado->toStdString();
    const Json cuando = anulando ? Json{{"estado", kAccionAnulado.toStdString()}} : Json();
    // Both months when the date moved: the old one loses it, the new one gains it.
    const std::vector<QDate> meses = FacturaService::mesesAfectados(f.fecha, fecha);
    PasosDeAccion pasos;
    pasos.anotar(pasoMeses(facturaId, meses));
    auto guardando = guardarDevolviendo(token, f, std::move(campos), cuando);
    const Factura copia = co_await std::move(guardando);
    auto refrescando = refrescarPropios(token, pasos, meses);
    const bool resumen = co_await std::move(refrescando);
    co_return Resultado{copia, resumen};
}

QCoro::Task<Resultado> eliminar(QString token, qint64 facturaId) {
    const bool debia = hayPaso(facturaId, QStringLiteral("stock"), "borrador");
    auto leyendo = leerCompleta(token, facturaId);
    const Factura f = co_await std::move(leyendo);
    if (f.borrador) {
        // Deleted by a try whose answer was lost: its units came back above.
        if (debia) co_return Resultado{f, true};
        throw Rechazo(kYaEliminado, f);
    }
    if (f.estado != kAccionBorrador && f.estado != kAccionAnulado)
        throw Rechazo(QStringLiteral("Error al eliminar el recibo."), f);  // issued meanwhile: it counts and stays
    // An annulled receipt gave its units back when it was annulled.
    const Json cuando = f.estado == kAccionBorrador ? Json{{"borrador", true}} : Json();
    auto guardando = guardarDevolviendo(token, f, Json{{"borrador", true}}, cuando);
    const Factura copia = co_await std::move(guardando);
    co_return Resultado{copia, true};
}

// --- Lines ----------------------------------------------------------------------

namespace {

Json idsDe(const std::vector<ItemFactura>& items) {
    Json ids = Json::array();
    for (const ItemFactura& i : items)
        if (i.id) ids.push_back(*i.id);
    return ids;
}

// The receipt read after a line's write, with the line in place (last, as
// the form's save shows it) and its total worked out again; stored without
// its lists unless the backend has not listed the line yet.
QCoro::Task<Factura> guardarTotal(QString token, qint64 facturaId, std::optional<ItemFactura> linea,
                                  const PasosDeAccion& pasos) {
    auto leyendo = leer(token, facturaId);
    Factura f = co_await std::move(leyendo);
    bool listada = true;
    if (linea) {
        listada = lineaDe(f, linea->id.value_or(0)) != nullptr;
        auto& items = f.items;
        items.erase(
            std::remove_if(items.begin(), items.end(), [&linea](const ItemFactura& i) { return i.id == linea->id; }),
            items.end());
        items.push_back(*linea);
    }
    // This action's own stock steps are done by now; its total is done here.
    Factura nueva = f;
    nueva.total = sumaLineas(nueva.items);
    const bool porPagos = !linea && !AbonoService::cerrada(nueva) && nueva.estado != kAccionBorrador;
    if (porPagos) nueva.estado = AbonoService::estadoPorPagos(nueva.totalAbonos, nueva.total);
    // Only the total (and the state it moves): the paid total as read would
    // undo a payment another device stored since. Nothing goes out when the
    // stored receipt already holds it (a gift line, a retry).
    if (nueva.total != f.total || nueva.estado != f.estado || !listada) {
        Json campos = Json{{"total", nueva.total}};
        if (nueva.estado != f.estado) campos["estado"] = nueva.estado.toStdString();
        if (!listada) campos["items"] = idsDe(nueva.items);
        auto guardando = escribirCampos(token, facturaId, std::move(campos), porPagos);
        nueva = conRespuesta(std::move(nueva), co_await std::move(guardando));
    }
    for (const QString& id : pasos.ids())
        for (const Paso& p : diario().de(facturaId))
            if (p.id == id && p.tipo == QLatin1String("total")) diario().quitar(id);
    co_return nueva;
}

ItemFacturaService lineasSinStock() {
    // The stock of a line moves through the owed steps, not the line service.
    return ItemFacturaService(Settings::instance().backendUrl, nullptr);
}

// After a line's write was answered: its stock moved, the receipt's total
// stored, the receipt's month rebuilt.
QCoro::Task<Resultado> terminarLinea(QString token, const PasosDeAccion& pasos, Factura leida, ItemFactura linea,
                                     QDateTime fecha) {
    Factura conLinea = leida;
    auto& items = conLinea.items;
    const auto it =
        std::find_if(items.begin(), items.end(), [&linea](const ItemFactura& i) { return i.id == linea.id; });
    if (it != items.end())
        *it = linea;
    else
        items.push_back(linea);
    auto haciendo = hacerPropios(token, pasos, conLinea);
    co_await std::move(haciendo);
    auto totalizando = guardarTotal(token, leida.id.value_or(0), linea, pasos);
    const Factura nueva = co_await std::move(totalizando);
    auto refrescando = refrescarPropios(token, pasos, FacturaService::mesesAfectados(std::nullopt, fecha));
    const bool resumen = co_await std::move(refrescando);
    co_return Resultado{nueva, resumen};
}

// Whether the stored line already holds what the form would write.
bool mismaLinea(const ItemFactura& guardada, const LineaCambiada& c) {
    return guardada.cantidad.value_or(0) == c.cantidad && guardada.descuento.value_or(0) == c.descuento &&
           guardada.precio.value_or(0) == c.precio && guardada.subtotal.value_or(0) == c.subtotal &&
           guardada.isObsequio.value_or(false) == c.obsequio &&
           guardada.notas.value_or(QString()) == c.notas.value_or(QString());
}

}  // namespace

QCoro::Task<Resultado> actualizarLinea(QString token, LineaCambiada cambio, std::shared_ptr<ProgresoLinea> progreso) {
    auto leyendo = leerCompleta(token, cambio.facturaId);
    const Factura f = co_await std::move(leyendo);
    rechazarSiCerrado(f);
    const qint64 itemId = cambio.item.id.value_or(0);
    const ItemFactura* guardada = lineaDe(f, itemId);
    if (!guardada) throw Rechazo(kItemEliminado, f);
    // What the backend holds is the baseline: a retry never moves the same
    // difference twice.
    const qint64 antes = guardada->cantidad.value_or(0);
    const std::optional<qint64> producto = guardada->idProducto ? guardada->idProducto : cambio.item.idProducto;
    PasosDeAccion pasos;
    const Json cuando = Json{{"lineaCantidad", Json::array({itemId, cambio.cantidad})}};
    if (producto && cambio.cantidad != antes)
        pasos.anotar(
            pasoStock(cambio.facturaId, *producto, cambio.cantidad - antes, itemId, cambio.consultoraId, true, cuando));
    pasos.anotar(pasoSimple(cambio.facturaId, "total", cuando));
    pasos.anotar(pasoMeses(cambio.facturaId, FacturaService::mesesAfectados(std::nullopt, cambio.fecha)));
    if (mismaLinea(*guardada, cambio)) {
        // Stored already (a try whose total failed): only what it left owed.
        if (progreso) progreso->guardada = *guardada;
        auto terminando = terminarLinea(token, pasos, f, *guardada, cambio.fecha);
        co_return co_await std::move(terminando);
    }
    ItemFacturaService::CambioItem c;
    c.id = itemId;
    c.cantidad = cambio.cantidad;
    c.cantidadAnterior = antes;
    c.descuento = cambio.descuento;
    c.foto = guardada->foto;
    c.consultoraId = cambio.consultoraId;
    c.idProducto = producto.value_or(0);
    c.isObsequio = cambio.obsequio;
    c.notas = cambio.notas;
    c.pedido = guardada->pedido.value_or(0);
    c.precio = cambio.precio;
    c.producto = guardada->producto.value_or(cambio.item.producto.value_or(QString()));
    c.subtotal = cambio.subtotal;
    ItemFacturaService items = lineasSinStock();
    auto cambiando = items.updateItemFactura(c, token);
    const ItemFactura linea = co_await std::move(cambiando);
    if (progreso) progreso->guardada = linea;
    auto terminando = terminarLinea(token, pasos, f, linea, cambio.fecha);
    co_return co_await std::move(terminando);
}

QCoro::Task<Resultado> agregarLinea(QString token, NuevaLinea linea, std::shared_ptr<ProgresoLinea> progreso) {
    auto leyendo = leerCompleta(token, linea.facturaId);
    const Factura f = co_await std::move(leyendo);
    rechazarSiCerrado(f);
    const std::optional<qint64> producto = linea.producto.id;
    if (!progreso->guardada && progreso->anteriores && producto) {
        // An earlier try's post whose answer was lost: its line is the new
        // one of this product, and its units moved just above.
        Json anteriores = Json::array();
        for (qint64 id : *progreso->anteriores) anteriores.push_back(id);
        if (const ItemFactura* l = lineaNueva(f, *producto, anteriores)) progreso->guardada = *l;
    }
    if (progreso->guardada) {
        // The line exists: it takes the form's values, and only a changed
        // quantity moves stock.
        LineaCambiada cambio;
        cambio.facturaId = linea.facturaId;
        cambio.consultoraId = linea.consultoraId;
        cambio.fecha = linea.fecha;
        cambio.item = *progreso->guardada;
        cambio.cantidad = linea.cantidad;
        cambio.descuento = linea.descuento.value_or(0);
        cambio.precio = linea.precio;
        cambio.subtotal = linea.subtotal;
        cambio.obsequio = linea.obsequio;
        cambio.notas = linea.notas;
        auto cambiando = actualizarLinea(token, std::move(cambio), progreso);
        co_return co_await std::move(cambiando);
    }
    if (producto && std::any_of(f.items.begin(), f.items.end(),
                                [&producto](const ItemFactura& i) { return i.idProducto == producto; }))
        throw Rechazo(kProductoExistente, f);
    std::set<qint64> anteriores;
    for (const ItemFactura& i : f.items)
        if (i.id) anteriores.insert(*i.id);
    progreso->anteriores = anteriores;
    PasosDeAccion pasos;
    if (producto) {
        const Json cuando = Json{{"lineaNueva", Json{{"producto", *producto}, {"anteriores", idsDe(f.items)}}}};
        pasos.anotar(pasoStock(linea.facturaId, *producto, linea.cantidad, 0, linea.consultoraId, false, cuando));
        pasos.anotar(pasoSimple(linea.facturaId, "total", cuando));
    }
    pasos.anotar(pasoMeses(linea.facturaId, FacturaService::mesesAfectados(std::nullopt, linea.fecha)));
    ItemFacturaService items = lineasSinStock();
    auto creando =
        items.adicionarItemFactura(linea.cantidad, linea.descuento, linea.facturaId, linea.consultoraId, linea.obsequio,
                                   linea.notas, linea.precio, linea.producto, linea.subtotal, token);
    const ItemFactura creada = co_await std::move(creando);
    progreso->guardada = creada;
    auto terminando = terminarLinea(token, pasos, f, creada, linea.fecha);
    co_return co_await std::move(terminando);
}

QCoro::Task<Resultado> eliminarLinea(QString token, qint64 facturaId, qint64 itemId) {
    bool debia = false;
    for (const Paso& p : diario().de(facturaId))
        if (p.cuando.contains("sinLinea") && p.cuando["sinLinea"].get<qint64>() == itemId) debia = true;
    auto leyendo = leerCompleta(token, facturaId);
    const Factura f = co_await std::move(leyendo);
    rechazarSiCerrado(f);
    const ItemFactura* guardada = lineaDe(f, itemId);
    PasosDeAccion pasos;
    if (!guardada) {
        // Deleted by a try whose answer was lost: its units came back above.
        if (!debia) throw Rechazo(kItemEliminado, f);
    } else {
        const Json cuando = Json{{"sinLinea", itemId}};
        auto leyendoId = consultora();
        const std::optional<qint64> idConsultora = co_await std::move(leyendoId);
        if (guardada->idProducto && idConsultora)
            pasos.anotar(pasoStock(facturaId, *guardada->idProducto, -guardada->cantidad.value_or(0), itemId,
                                   *idConsultora, false, cuando));
        pasos.anotar(pasoSimple(facturaId, "total", cuando));
        if (f.estado != kAccionBorrador)
            pasos.anotar(pasoMeses(facturaId, FacturaService::mesesAfectados(std::nullopt, f.fecha)));
        ItemFacturaService items = lineasSinStock();
        auto borrando = items.eliminarItemFactura(itemId, token);
        // A refused delete changes nothing: no stock back, no receipt written.
        if (!co_await std::move(borrando)) throw ServiceException(QStringLiteral("Error al eliminar el item."));
        Factura sinLinea = f;
        sinLinea.items.erase(std::remove_if(sinLinea.items.begin(), sinLinea.items.end(),
                                            [itemId](const ItemFactura& i) { return i.id == itemId; }),
                             sinLinea.items.end());
        auto haciendo = hacerPropios(token, pasos, sinLinea);
        co_await std::move(haciendo);
    }
    auto totalizando = guardarTotal(token, facturaId, std::nullopt, pasos);
    Factura nueva = co_await std::move(totalizando);
    // A backend that still lists the deleted line does not count it.
    nueva.items.erase(std::remove_if(nueva.items.begin(), nueva.items.end(),
                                     [itemId](const ItemFactura& i) { return i.id == itemId; }),
                      nueva.items.end());
    bool resumen = true;
    if (nueva.estado != kAccionBorrador) {
        auto refrescando = refrescarPropios(token, pasos, FacturaService::mesesAfectados(std::nullopt, nueva.fecha));
        resumen = co_await std::move(refrescando);
    }
    co_return Resultado{nueva, resumen};
}

// --- Instalments -------------------------------------------------------------------

QCoro::Task<QString> anotarSaldo(QString token, qint64 facturaId) {
    auto leyendo = leerCompleta(token, facturaId);
    const Factura f = co_await std::move(leyendo);
    rechazarSiCerrado(f);
    co_return diario().anotar(pasoSimple(facturaId, "saldo"));
}

void saldoHecho(const QString& paso) { diario().quitar(paso); }

namespace {

// The owed rows of instalments of `facturaId` that are these `filas`, or,
// on a retry from the same form, the ones its earlier try began (the form
// may have changed its values since).
std::optional<Paso> pasoDeAbonos(qint64 facturaId, const Json& filas,
                                 const std::optional<std::set<qint64>>& anteriores) {
    Json antes = Json::array();
    if (anteriores)
        for (qint64 id : *anteriores) antes.push_back(id);
    for (const Paso& p : diario().de(facturaId)) {
        if (p.tipo != QLatin1String("abonos")) continue;
        if (p.datos.value("filas", Json()) == filas || (anteriores && p.datos.value("anteriores", Json()) == antes))
            return p;
    }
    return std::nullopt;
}

// What she reads of a receipt closed by another program once her
// instalments went out: that it stays closed, and that they are stored.
QString cerradaConAbonos(const std::optional<Factura>& f, bool esPlan) {
    if (!f || f->borrador) return kEliminado;
    const QString guardados = esPlan ? QStringLiteral("Los abonos ya quedaron registrados en él")
                                     : QStringLiteral("El abono ya quedó registrado en él");
    return kAnulado + u' ' + guardados + QStringLiteral("; el recibo sigue anulado.");
}

bool mismoAbono(const Abono& a, const NuevoAbono& fila) {
    return a.valor == fila.valor && a.estado == fila.estado && a.recordatorio == fila.recordatorio &&
           models::formatWallClock(a.fecha) == models::formatWallClock(fila.fecha);
}

}  // namespace

namespace {

// The balance and the months an earlier try left owed on the receipt: the
// rows' own balance write and rebuild do them, once; kept from every other
// run meanwhile, owed again when this one fails.
class Heredados {
public:
    explicit Heredados(qint64 facturaId) {
        for (const Paso& p : diario().de(facturaId))
            if ((p.tipo == QLatin1String("saldo") || p.tipo == QLatin1String("meses")) && !diario().estaEnCurso(p.id)) {
                diario().enCurso(p.id, true);
                m_pasos.push_back(p);
            }
    }
    ~Heredados() {
        for (const Paso& p : m_pasos) diario().enCurso(p.id, false);
    }
    std::vector<QDate> meses() const {
        std::vector<QDate> todos;
        for (const Paso& p : m_pasos)
            if (p.tipo == QLatin1String("meses"))
                for (const QDate& m : mesesDe(p))
                    if (std::find(todos.begin(), todos.end(), m) == todos.end()) todos.push_back(m);
        return todos;
    }
    void hechos(const char* tipo) {
        for (const Paso& p : m_pasos)
            if (p.tipo == QLatin1String(tipo)) diario().quitar(p.id);
    }

private:
    std::vector<Paso> m_pasos;
};

}  // namespace

QCoro::Task<Factura> registrarAbonos(QString token, qint64 facturaId, std::vector<NuevoAbono> filas,
                                     std::shared_ptr<ProgresoAbonos> progreso, bool esPlan) {
    // An amount the rule refuses is never sent, whoever asks.
    for (size_t i = 0; i < filas.size(); ++i)
        if (const QString error = AbonoService::errorValor(filas[i].valor); !error.isEmpty())
            throw Rechazo(esPlan ? QStringLiteral("Abono #%1: %2").arg(i + 1).arg(error) : error);
    // A row refused earlier stored nothing and would be refused again: the
    // form's retry finishes only the rows stored before it.
    const size_t pedidas = filas.size();
    std::optional<size_t> rechazada = progreso->rechazada;
    if (rechazada && *rechazada < filas.size()) filas.resize(*rechazada);
    // The rows are kept in her preferences from before the first is created
    // to the stored balance, so that a restart finishes them, never starts
    // them again. The same rows asked again are those, continued.
    const Json filasTexto = filasJson(filas);
    std::optional<Paso> paso = pasoDeAbonos(facturaId, filasTexto, progreso->anteriores);
    // Rows another try left owed, which this one was not built on: finished
    // first, and this one is not made on the balance it was built on.
    bool otrosAbonos = false;
    if (!paso && !progreso->anteriores)
        for (const Paso& p : diario().de(facturaId))
            if (p.tipo == QLatin1String("abonos") && !diario().estaEnCurso(p.id)) otrosAbonos = true;
    std::vector<std::optional<qint64>> creadosIds(filas.size());
    if (paso) {
        diario().enCurso(paso->id, true);
        if (paso->datos["filas"] != filasTexto) {
            paso->datos["filas"] = filasTexto;
            diario().actualizar(*paso);
        }
        if (!progreso->anteriores && paso->datos.contains("anteriores")) {
            std::set<qint64> ids;
            for (const Json& id : paso->datos["anteriores"])
                if (id.is_number_integer()) ids.insert(id.get<qint64>());
            progreso->anteriores = ids;
            const Json& hechos = paso->datos.value("creados", Json::array());
            for (size_t i = 0; i < filas.size() && i < hechos.size(); ++i)
                if (hechos[i].is_number_integer()) creadosIds[i] = hechos[i].get<qint64>();
        }
    }
    struct FinDelPaso {
        std::optional<QString> id;
        ~FinDelPaso() {
            if (id) diario().enCurso(*id, false);
        }
    } finDelPaso{paso ? std::optional<QString>(paso->id) : std::nullopt};
    // Taken before the read, whose owed steps would write them on their own.
    std::optional<Heredados> heredados;
    if (!otrosAbonos) heredados.emplace(facturaId);
    auto leyendo = leerCompleta(token, facturaId);
    Factura antes = co_await std::move(leyendo);
    rechazarSiCerrado(antes);
    if (otrosAbonos) throw Rechazo(kAbonosAnterioresHechos, antes);
    if (progreso->creados.size() < filas.size()) progreso->creados.resize(filas.size());
    for (size_t i = 0; i < filas.size(); ++i)
        if (creadosIds[i] && !progreso->creados[i])
            for (const Abono& a : antes.abonos)
                if (a.id == creadosIds[i]) progreso->creados[i] = a;
    if (!progreso->anteriores) {
        std::set<qint64> ids;
        for (const Abono& a : antes.abonos)
            if (a.id) ids.insert(*a.id);
        progreso->anteriores = ids;
    } else {
        // Rows an earlier try created without hearing back: found among the
        // instalments the receipt did not have before, not created again.
        std::set<qint64> tomados;
        for (const auto& c : progreso->creados)
            if (c && c->id) tomados.insert(*c->id);
        for (size_t i = 0; i < filas.size(); ++i) {
            if (progreso->creados[i]) continue;
            for (const Abono& a : antes.abonos) {
                if (!a.id || progreso->anteriores->count(*a.id) || tomados.count(*a.id)) continue;
                // One instalment: the new one is the earlier try's, whatever she changed since.
                if (esPlan && !mismoAbono(a, filas[i])) continue;
                progreso->creados[i] = a;
                tomados.insert(*a.id);
                break;
            }
        }
    }
    AbonoService abonos;
    if (!esPlan && progreso->creados.size() == 1 && progreso->creados[0] &&
        !mismoAbono(*progreso->creados[0], filas[0])) {
        const NuevoAbono& fila = filas[0];
        auto cambiando = abonos.actualizarAbono(progreso->creados[0]->id.value_or(0), fila.valor, fila.fecha,
                                                fila.notas, fila.estado, fila.recordatorio, token);
        progreso->creados[0] = co_await std::move(cambiando);
    }
    if (!paso) {
        Json anteriores = Json::array();
        for (qint64 id : *progreso->anteriores) anteriores.push_back(id);
        Paso nuevo = pasoSimple(facturaId, "abonos", Json::object(),
                                Json{{"filas", filasTexto}, {"anteriores", anteriores}, {"esPlan", esPlan}});
        nuevo.id = diario().anotar(nuevo);
        diario().enCurso(nuevo.id, true);
        finDelPaso.id = nuevo.id;
        paso = nuevo;
    }
    const auto anotarCreados = [&paso, &progreso] {
        Json hechos = Json::array();
        for (const auto& c : progreso->creados) hechos.push_back(c && c->id ? Json(*c->id) : Json(nullptr));
        paso->datos["creados"] = hechos;
        diario().actualizar(*paso);
    };
    PasosDeAccion pasos;
    pasos.anotar(pasoSimple(facturaId, "saldo"));
    const std::optional<QDateTime> fechaAbono =
        esPlan || filas.empty() ? std::nullopt : std::optional<QDateTime>(filas.front().fecha);
    if (antes.estado != kAccionBorrador)
        pasos.anotar(pasoMeses(facturaId, FacturaService::mesesAfectados(std::nullopt, antes.fecha, fechaAbono)));
    for (size_t i = 0; i < filas.size(); ++i) {
        if (progreso->creados[i]) continue;
        const NuevoAbono& fila = filas[i];
        try {
            auto creando =
                abonos.crearAbono(fila.valor, fila.fecha, fila.notas, fila.estado, fila.recordatorio, facturaId, token);
            progreso->creados[i] = co_await std::move(creando);
        } catch (const AbonoRechazado& e) {
            qCDebug(lcServices).noquote() << "abono rechazado:" << e.message();
            rechazada = i;
            break;
        }
        anotarCreados();
    }
    std::vector<Abono> creados;
    for (const auto& c : progreso->creados)
        if (c) creados.push_back(*c);
    if (rechazada) {
        // A refusal stored nothing: that row and those after it leave what is
        // owed, which keeps only the rows stored.
        const QString numero = QString::number(*rechazada + 1);
        if (creados.empty()) {
            for (const QString& id : pasos.ids()) diario().quitar(id);
            diario().quitar(paso->id);
            progreso->anteriores.reset();
            progreso->creados.clear();
            throw PasosDescartados(esPlan ? QStringLiteral("El servidor rechazó el abono #%1: no se guardó ningún "
                                                           "abono.")
                                                .arg(numero)
                                          : QStringLiteral("El servidor rechazó el abono: no se guardó."),
                                   antes);
        }
        progreso->rechazada = *rechazada;
        std::vector<NuevoAbono> guardadas;
        Json ids = Json::array();
        for (size_t i = 0; i < filas.size(); ++i)
            if (progreso->creados[i]) {
                guardadas.push_back(filas[i]);
                ids.push_back(progreso->creados[i]->id ? Json(*progreso->creados[i]->id) : Json(nullptr));
            }
        paso->datos["filas"] = filasJson(guardadas);
        paso->datos["creados"] = ids;
        diario().actualizar(*paso);
    }
    // Closed by another program while the rows went out: the rows stay, the
    // receipt stays closed, and nothing of it is owed any more.
    const auto cerradaEntretanto = [&](std::optional<Factura> f) {
        for (const QString& id : pasos.ids()) diario().quitar(id);
        diario().quitar(paso->id);
        const QString texto = cerradaConAbonos(f, esPlan);
        return Rechazo(texto, std::move(f));
    };
    // Counted from the receipt as read after the rows: a payment posted
    // meanwhile (another session of hers) is listed and counted, and the
    // list goes only when the server has not listed a row.
    std::optional<Factura> releida;
    try {
        auto releyendo = leer(token, facturaId);
        releida = co_await std::move(releyendo);
    } catch (const Rechazo&) {
        releida.reset();  // gone from the server
    }
    if (!releida || AbonoService::cerrada(*releida)) throw cerradaEntretanto(std::move(releida));
    const bool emitida = releida->estado != kAccionBorrador;
    // A payment posted between that read and the write is in the write's
    // answer: the balance is worked again from it, and she sees the receipt
    // as the server holds it.
    std::optional<Factura> escrita;
    try {
        auto guardando = abonos.guardarSaldo(token, std::move(*releida), creados);
        escrita = co_await std::move(guardando);
    } catch (const FacturaNoExiste&) {
        // Deleted for good during the write: nothing of it can be done.
        throw reciboEliminado(facturaId);
    }
    const Factura nueva = std::move(*escrita);
    if (AbonoService::cerrada(nueva)) throw cerradaEntretanto(nueva);
    for (const QString& id : pasos.ids())
        for (const Paso& p : diario().de(facturaId))
            if (p.id == id && (p.tipo != QLatin1String("meses") || !emitida)) diario().quitar(id);
    diario().quitar(paso->id);
    if (heredados) heredados->hechos("saldo");
    std::vector<QDate> meses;
    if (emitida) {
        const std::optional<QDateTime> fechaCreada =
            esPlan || creados.empty() ? std::nullopt : std::optional<QDateTime>(creados.front().fecha);
        meses = FacturaService::mesesAfectados(std::nullopt, nueva.fecha, fechaCreada);
    }
    if (heredados)
        for (const QDate& m : heredados->meses())
            if (std::find(meses.begin(), meses.end(), m) == meses.end()) meses.push_back(m);
    if (!meses.empty()) {
        auto refrescando = refrescarPropios(token, pasos, meses);
        if (co_await std::move(refrescando) && heredados) heredados->hechos("meses");
    }
    if (rechazada)
        throw PasosDescartados(QStringLiteral("Se guardaron %1 de %2 abonos; el servidor rechazó el abono #%3 y los "
                                              "demás no se guardaron.")
                                   .arg(creados.size())
                                   .arg(pedidas)
                                   .arg(*rechazada + 1),
                               nueva);
    co_return nueva;
}

Rechazo reciboEliminado(qint64 facturaId) {
    CacheService::reciboNoExiste(facturaId);
    for (const Paso& p : diario().de(facturaId)) {
        try {
            diario().quitar(p.id);
        } catch (const std::exception& e) {
            qCWarning(lcServices).noquote() << "pasos de un recibo eliminado:" << failureText(e);
        }
    }
    return Rechazo(kEliminado);
}

}  // namespace ReciboAcciones
