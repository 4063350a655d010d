#include "services/inventario_service.h"

#include <algorithm>

#include "services/alta_unica.h"

#include "config/settings.h"
#include "services/auth_service.h"
#include "services/avisos_stock.h"
#include "services/backend_failure.h"
#include "services/clave_local.h"
#include "services/http/all_pages.h"
#include "services/http/api.h"
#include "services/http/http_client.h"
#include "services/http/query.h"
#include "services/http/record_list.h"
#include "services/http/readable_failure.h"
#include "services/http/service_exception.h"
#include "services/producto_service.h"
#include "services/session.h"
#include "utils/busqueda.h"
#include "utils/limites_cantidad.h"
#include "utils/log.h"

namespace {

using json = nlohmann::ordered_json;

const QString kInventarioErrorConexion = QStringLiteral("Error de conexión.");
const QString kInventarioNetworkError = QStringLiteral("NETWORK_ERROR");

QString inventarioPath(qint64 id) { return QStringLiteral("/inventarios/") + QString::number(id); }

// A whole number of a listed record, 0 when missing or of another kind.
qint64 unidadesDe(const json& record, const char* key) {
    const auto it = record.find(key);
    if (it == record.end()) return 0;
    if (it->is_number_integer()) return it->get<qint64>();
    if (it->is_number()) return static_cast<qint64>(it->get<double>());
    return 0;
}

// Her add of a product whose units are on her row and whose lot got no answer.
const QString kLotePendiente = QStringLiteral("/inventarios#lote");
QString huellaLote(qint64 consultoraId, qint64 productoId, qint64 cantidad) {
    return QStringLiteral("%1/%2/%3").arg(consultoraId).arg(productoId).arg(cantidad);
}

QString textoSinCerteza(qint64 unidades, qint64 ahora) {
    if (unidades < 0)
        return QStringLiteral(
                   "No se pudo saber si tu cambio anterior (%1 unidades menos) quedó guardado: este "
                   "producto tiene ahora %2 unidades en tu catálogo. No se cambió nada; revísalo y, si "
                   "hace falta, cámbialo de nuevo.")
            .arg(-unidades)
            .arg(ahora);
    return QStringLiteral(
               "No se pudo saber si tu entrada anterior de %1 unidades quedó guardada: este producto "
               "tiene ahora %2 unidades en tu catálogo. No se agregó nada; revísalo y, si faltan, "
               "agrégalas de nuevo.")
        .arg(unidades)
        .arg(ahora);
}

// The units of her last add of a product (and her row, when known) while
// its try may be owed: a create or raise whose answer was lost, or a lot
// pending. An add of other units settles that try before it goes out.
const QString kEntradaPendiente = QStringLiteral("/inventarios#entrada");
QString huellaEntrada(qint64 consultoraId, qint64 productoId) {
    return QStringLiteral("%1/%2").arg(consultoraId).arg(productoId);
}
struct Entrada {
    qint64 unidades = 0;
    std::optional<qint64> fila;
};
std::optional<Entrada> entradaAnotada(qint64 consultoraId, qint64 productoId) {
    const std::optional<AltaUnica::Nota> nota =
        AltaUnica::nota(kEntradaPendiente, huellaEntrada(consultoraId, productoId));
    if (!nota) return std::nullopt;
    const auto unidades = nota->datos.find("unidades"), fila = nota->datos.find("fila");
    if (unidades == nota->datos.end() || !unidades->is_number_integer()) return std::nullopt;
    Entrada e{unidades->get<qint64>(), std::nullopt};
    if (fila != nota->datos.end() && fila->is_number_integer()) e.fila = fila->get<qint64>();
    return e;
}
// Before the try goes out; a row already noted for the same units stays.
void anotarEntrada(qint64 consultoraId, qint64 productoId, qint64 unidades, std::optional<qint64> fila) {
    if (!fila)
        if (const std::optional<Entrada> previa = entradaAnotada(consultoraId, productoId);
            previa && previa->unidades == unidades)
            fila = previa->fila;
    json datos{{"unidades", unidades}};
    if (fila) datos["fila"] = *fila;
    AltaUnica::anotar(kEntradaPendiente, huellaEntrada(consultoraId, productoId), datos);
}

// The stock add as sent; its note is keyed by these fields.
json cuerpoEntrada(qint64 consultoraId, qint64 productoId, qint64 cantidad) {
    // Relations go as ids: the records themselves are not the row's to write.
    json body;
    body["consultora"] = consultoraId;
    body["producto"] = productoId;
    body["cantidad"] = cantidad;
    return body;
}

// Whether a note the marker points at stays.
bool entradaDebida(qint64 consultoraId, qint64 productoId, const Entrada& e) {
    return InventarioService::lotePendiente(consultoraId, productoId, e.unidades) ||
           (e.fila && AltaUnica::aumentoAnotado(inventarioPath(*e.fila), e.unidades)) ||
           AltaUnica::pendiente(QStringLiteral("/inventarios"),
                                QString::fromStdString(cuerpoEntrada(consultoraId, productoId, e.unidades).dump()));
}
// The marker goes with the last of its notes.
void soltarEntrada(qint64 consultoraId, qint64 productoId) {
    const std::optional<Entrada> e = entradaAnotada(consultoraId, productoId);
    if (e && !entradaDebida(consultoraId, productoId, *e))
        AltaUnica::quitar(kEntradaPendiente, huellaEntrada(consultoraId, productoId));
}

// Her add of units of a product, made once (AltaUnica).
AltaUnica::Alta altaDeEntrada(const QString& base, const QString& token, qint64 consultoraId, qint64 productoId,
                              qint64 cantidad) {
    AltaUnica::Alta alta = AltaUnica::porCampos(base, QStringLiteral("/inventarios"), Http::jsonAuthHeaders(token),
                                                cuerpoEntrada(consultoraId, productoId, cantidad), "consultora");
    // Her row of the product made after the note was first sent is that
    // try's when it holds units outside every lot: each add of this
    // program writes its units' lot with them (or takes them back), and
    // a try whose answer was lost never wrote one. Another add of the
    // product (another device's, or one of hers that was answered) comes
    // with its lot; a sale or a raise since changes the units, not that.
    // The stamps cannot tell: a server stamps a new row's two times apart.
    alta.esEste = [productoId, cantidad](const json& row) {
        const auto producto = row.find("producto");
        if (producto == row.end() || !AltaUnica::mismoValor(json(productoId), *producto)) return false;
        const qint64 unidades = unidadesDe(row, "cantidad");
        const auto costos = row.find("costos");
        // Without its lots only the units sent tell it.
        if (costos == row.end() || !costos->is_array()) return unidades == cantidad;
        qint64 enLotes = 0;
        for (const json& lote : *costos)
            if (lote.is_object())
                enLotes += std::max<qint64>(0, unidadesDe(lote, "cantidad") - unidadesDe(lote, "vendidos"));
        return unidades > enLotes;
    };
    return alta;
}

QCoro::Task<qint64> inventarioConsultoraId() {
    const std::optional<qint64> id = co_await Session::consultoraId();
    if (!id) throw ServiceException(Session::kNoConsultora);
    co_return *id;
}

// Outside the shipping category. A bare "producto.categoria_ne" would also
// drop every product without a category ("<>" is never true for null).
void addSinEnvios(Query& q) {
    q.add(QStringLiteral("_where[_or][0][producto.categoria_ne]"), InventarioService::kCategoriaEnvios);
    q.add(QStringLiteral("_where[_or][1][producto.categoria_null]"), QStringLiteral("true"));
}

// Rows with units; the shipping category left out when `sinEnvios`.
QCoro::Task<qint64> totalInventarios(QString base, QString token, bool sinEnvios) {
    const qint64 consultoraId = co_await inventarioConsultoraId();
    Query q;
    q.add(QStringLiteral("consultora.id"), consultoraId);
    q.add(QStringLiteral("_where[cantidad_gt]"), 0);
    if (sinEnvios) addSinEnvios(q);
    const HttpResponse response =
        co_await Http::get(buildUrl(base, QStringLiteral("/inventarios/count"), q), Http::jsonAuthHeaders(token));
    Api::expectWithText(response, QStringLiteral("Error al obtener el total de inventarios"));
    const json value = response.json();
    if (value.is_null()) co_return 0;
    if (!value.is_number_integer()) throw FormatException(QStringLiteral("El total no es un número entero"));
    co_return value.get<qint64>();
}

// Rows of any quantity outside the shipping category.
QCoro::Task<qint64> contarInventarios(QString base, QString token) {
    const qint64 consultoraId = co_await inventarioConsultoraId();
    Query q;
    q.add(QStringLiteral("consultora.id"), consultoraId);
    addSinEnvios(q);
    const HttpResponse response =
        co_await Http::get(buildUrl(base, QStringLiteral("/inventarios/count"), q), Http::jsonAuthHeaders(token));
    Api::expectWithText(response, QStringLiteral("Error al contar inventarios"));
    const json value = response.json();
    if (value.is_number_integer()) co_return value.get<qint64>();
    if (value.is_number()) co_return static_cast<qint64>(value.get<double>());
    co_return models::parseIntegerText(models::jsonTextForm(value)).value_or(0);
}

QCoro::Task<std::optional<Inventario>> inventarioPorId(QString base, QString token, qint64 id) {
    bool failed = false;
    std::optional<Inventario> row;
    try {
        const HttpResponse response = co_await Http::get(buildUrl(base, inventarioPath(id)), Http::authHeaders(token));
        Api::expect(response, QString());
        const json body = response.json();
        if (!body.is_null()) row = Inventario::fromJson(body);
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed) throw ServiceException(kInventarioErrorConexion);
    co_return row;
}

QCoro::Task<std::optional<Inventario>> filaDeProducto(QString base, QString token, qint64 consultoraId,
                                                      qint64 productoId) {
    bool failed = false;
    std::optional<Inventario> found;
    try {
        Query q;
        q.add(QStringLiteral("consultora.id"), consultoraId);
        q.add(QStringLiteral("producto.id"), productoId);
        q.add(QStringLiteral("_limit"), 1);
        const HttpResponse response =
            co_await Http::get(buildUrl(base, QStringLiteral("/inventarios"), q), Http::authHeaders(token));
        Api::expect(response, QString());
        const json list = response.json();
        if (!list.is_array()) throw FormatException(QStringLiteral("Se esperaba una lista de inventarios"));
        if (!list.empty() && list.front().is_object()) found = Inventario::fromJson(list.front());
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed) throw ServiceException(kInventarioErrorConexion);
    co_return found;
}

// GET of a whole list; throws what the request or the reading throws.
QCoro::Task<std::vector<Inventario>> listar(QString base, QString token, Query query) {
    const HttpResponse response =
        co_await Http::get(buildUrl(base, QStringLiteral("/inventarios"), query), Http::authHeaders(token));
    Api::expect(response, QString());
    co_return Api::recordListOf<Inventario>(response, QStringLiteral("inventarios"));
}

QCoro::Task<std::vector<Inventario>> listarTodas(QString base, QString token, Query query) {
    const HttpResponse response =
        co_await Http::getAllPages(base, QStringLiteral("/inventarios"), query, Http::authHeaders(token));
    Api::expect(response, QString());
    co_return Api::recordListOf<Inventario>(response, QStringLiteral("inventarios"));
}

// ---------------------------------------------------------------------------
// The sale stock queue

// The token travels in the message because the queue and the webhook need
// it; it never reaches a log line or the audit record.
QString withoutToken(QString text, const QString& token) {
    if (!token.isEmpty()) text.replace(token, QStringLiteral("***"));
    return text;
}

QString errorTypeName(const std::exception& e) {
    if (dynamic_cast<const TransportException*>(&e)) return QStringLiteral("TransportException");
    if (dynamic_cast<const FormatException*>(&e)) return QStringLiteral("FormatException");
    if (dynamic_cast<const ServiceException*>(&e)) return QStringLiteral("ServiceException");
    if (dynamic_cast<const models::JsonReadError*>(&e)) return QStringLiteral("JsonReadError");
    return QStringLiteral("Exception");
}

// Owns its copy of the audit service for as long as the record takes.
// Every row of the consultant with stock above 0, in one request of `total`
// rows (the count read before), ordered by `orden` when one is given.
QCoro::Task<std::vector<Inventario>> conStock(QString base, QString token, qint64 consultoraId, qint64 total,
                                              std::optional<QString> orden) {
    Query q;
    q.add(QStringLiteral("consultora.id"), consultoraId);
    q.add(QStringLiteral("_where[cantidad_gt]"), 0);
    if (orden) q.add(QStringLiteral("_sort"), *orden);
    q.add(QStringLiteral("_limit"), total);
    QCoro::Task<std::vector<Inventario>> lista = listar(base, token, q);
    co_return co_await std::move(lista);
}

// The row's stock set to `cantidad` (PUT); a refusal reads as the backend says.
QCoro::Task<ServiceResultOf<Inventario>> ponerCantidad(QString base, QString token, qint64 id, qint64 cantidad) {
    json body;
    body["cantidad"] = cantidad;
    const HttpResponse response =
        co_await Http::putJson(buildUrl(base, inventarioPath(id)), Http::jsonAuthHeaders(token), std::move(body));
    if (Api::accepted(response)) co_return ServiceResultOf<Inventario>::ok(Inventario::fromJson(response.json()));
    co_return BackendFailure::fromBody<Inventario>(response.body, QStringLiteral("Error al actualizar el inventario"));
}

// A raise of a row just read (`fila`) by `unidades` (below 0: a lowering): a
// PUT of the sum. A raise whose answer was lost is settled against the count
// it wrote before it is sent again.
QCoro::Task<ServiceResultOf<Inventario>> subirCantidad(QString base, QString token, Inventario fila, qint64 unidades,
                                                       std::optional<qint64> vista = std::nullopt) {
    // The stored figure comes from the backend and may be anything.
    const qint64 leida = fila.cantidad.value_or(0);
    const std::optional<qint64> total = limites::sumar(unidades, leida);
    if (!total)
        co_return ServiceResultOf<Inventario>::fail(QStringLiteral("INVALID_QUANTITY"),
                                                    QStringLiteral("El stock resultante supera el máximo permitido"));
    if (*total < 0)
        co_return ServiceResultOf<Inventario>::fail(QStringLiteral("INVALID_QUANTITY"),
                                                    QStringLiteral("La cantidad no puede ser negativa"));
    AltaUnica::Aumento aumento;
    aumento.base = base;
    aumento.ruta = inventarioPath(fila.id.value_or(0));
    aumento.headers = Http::jsonAuthHeaders(token);
    aumento.cuerpo = json{{"cantidad", *total}};
    aumento.leida = leida;
    aumento.unidades = unidades;
    aumento.vista = vista;
    auto subiendo = AltaUnica::aumentar(std::move(aumento));
    const AltaUnica::Subido subido = co_await std::move(subiendo);
    switch (subido.estado) {
        case AltaUnica::Subida::YaGuardada:
            co_return ServiceResultOf<Inventario>::ok(fila);
        case AltaUnica::Subida::Incierta:
            co_return ServiceResultOf<Inventario>::fail(InventarioService::kSinCerteza,
                                                        textoSinCerteza(unidades, leida));
        case AltaUnica::Subida::Enviada:
            break;
    }
    if (Api::accepted(subido.respuesta))
        co_return ServiceResultOf<Inventario>::ok(Inventario::fromJson(subido.respuesta.json()));
    co_return BackendFailure::fromBody<Inventario>(subido.respuesta.body,
                                                   QStringLiteral("Error al actualizar el inventario"));
}

// An add of `cantidad` units of a product, before it goes out: see
// InventarioService::saldarEntradaPrevia.
QCoro::Task<ServiceResultOf<Inventario>> saldarPrevia(QString base, QString token, qint64 consultoraId,
                                                      qint64 productoId, qint64 cantidad,
                                                      std::optional<qint64> filaId) {
    using Resultado = ServiceResultOf<Inventario>;
    auto preparando = ClaveLocal::preparar();
    co_await std::move(preparando);
    // A row whose lot is pending and that is gone leaves nothing to finish.
    const auto conLotePendiente = [base, token, consultoraId,
                                   productoId](qint64 unidades) -> QCoro::Task<std::optional<Inventario>> {
        const std::optional<qint64> filaLote = InventarioService::lotePendiente(consultoraId, productoId, unidades);
        if (!filaLote) co_return std::nullopt;
        auto leyendo = inventarioPorId(base, token, *filaLote);
        std::optional<Inventario> guardada = co_await std::move(leyendo);
        if (!guardada) InventarioService::quitarLotePendiente(consultoraId, productoId, unidades);
        co_return guardada;
    };
    // These units may be on her row already, their lot's answer lost: then
    // only the lot is finished.
    auto mismas = conLotePendiente(cantidad);
    if (std::optional<Inventario> guardada = co_await std::move(mismas)) co_return Resultado::ok(*guardada);

    const std::optional<Entrada> previa = entradaAnotada(consultoraId, productoId);
    if (previa && previa->unidades != cantidad) {
        // Settled with the look her retry of those units would make.
        const qint64 unidades = previa->unidades;
        auto otras = conLotePendiente(unidades);
        std::optional<Inventario> guardada = co_await std::move(otras);
        const QString ruta = previa->fila ? inventarioPath(*previa->fila) : QString();
        const std::optional<AltaUnica::Anotado> subida =
            guardada || !previa->fila ? std::nullopt : AltaUnica::aumentoAnotado(ruta, unidades);
        if (subida) {
            auto leyendo = inventarioPorId(base, token, *previa->fila);
            const std::optional<Inventario> fila = co_await std::move(leyendo);
            // Looked at: in the row or not, that raise is answered.
            AltaUnica::quitarAumento(ruta, unidades);
            if (fila && fila->id) {
                const qint64 ahora = fila->cantidad.value_or(0);
                if (ahora == subida->escrito) {
                    InventarioService::anotarLotePendiente(consultoraId, productoId, unidades, *fila->id);
                    guardada = fila;
                } else if (ahora != subida->leida) {
                    co_return Resultado::fail(InventarioService::kSinCerteza, textoSinCerteza(unidades, ahora));
                }
            }
        }
        if (!guardada) {
            auto revisando = AltaUnica::revisar(altaDeEntrada(base, token, consultoraId, productoId, unidades));
            if (const std::optional<HttpResponse> hallada = co_await std::move(revisando)) {
                hallada->throwIfTransportError();
                guardada = Inventario::fromJson(hallada->json());
                if (guardada->id)
                    InventarioService::anotarLotePendiente(consultoraId, productoId, unidades, *guardada->id);
            }
        }
        if (guardada) {
            const qint64 ahora = guardada->cantidad.value_or(0);
            co_return Resultado::fail(
                InventarioService::kEntradaPrevia,
                QStringLiteral("Tu entrada anterior de %1 unidades de este producto quedó guardada: tiene ahora %2 "
                               "unidades en tu catálogo. Para terminar su costo, agrega de nuevo esas %1 unidades "
                               "desde el producto («Agregar al Catálogo»); no se sumarán otra vez. No se agregó "
                               "nada de las %3 unidades nuevas.")
                    .arg(unidades)
                    .arg(ahora)
                    .arg(cantidad));
        }
    }
    // Nothing of hers is owed for this product but this add.
    anotarEntrada(consultoraId, productoId, cantidad, filaId);
    co_return Resultado::ok();
}

// Tells her that a sale's stock change went nowhere: which product (by name
// when the catalogue answers) and how many units.
QCoro::Task<> avisarVentaSinStock(QString base, QString token, qint64 idProducto, qint64 cantidad) {
    AvisoStockVenta aviso;
    aviso.idProducto = idProducto;
    aviso.cantidad = cantidad;
    try {
        ProductoService productos(base);
        auto leyendo = productos.getProductoById(token, idProducto);
        const std::optional<Producto> producto = co_await std::move(leyendo);
        if (producto && producto->nombre) aviso.producto = producto->nombre->trimmed();
    } catch (const std::exception& e) {
        qCDebug(lcServices).noquote() << "nombre del producto no disponible:" << withoutToken(failureText(e), token);
    }
    if (aviso.producto.isEmpty()) aviso.producto = QStringLiteral("producto %1").arg(idProducto);
    AvisosStock::instance().publicar(aviso);
}

QCoro::Task<> registrarAuditoria(AuditoriaService auditoria, QString codigo, bool contingencia, QString mensaje,
                                 QString error) {
    QCoro::Task<bool> registro =
        auditoria.registrarMensajeNoEncolado(std::move(codigo), contingencia, std::move(mensaje), std::move(error));
    co_await std::move(registro);
}

const QString kEncolado = QStringLiteral("Actualización de inventario encolada exitosamente");
const QString kEncoladoContingencia =
    QStringLiteral("Actualización de inventario encolada exitosamente en contingencia");
const QString kErrorEncolar = QStringLiteral("Error al encolar actualización de inventario: ");

}  // namespace

const QString InventarioService::kSinCerteza = QStringLiteral("SIN_CERTEZA");
const QString InventarioService::kEntradaPrevia = QStringLiteral("ENTRADA_PREVIA");

QCoro::Task<ServiceResultOf<Inventario>> InventarioService::saldarEntradaPrevia(QString token, qint64 consultoraId,
                                                                                qint64 productoId, qint64 cantidad,
                                                                                std::optional<qint64> filaId) {
    const QString base = m_baseUrl;
    auto operation = [base, token, consultoraId, productoId, cantidad, filaId]() {
        return saldarPrevia(base, token, consultoraId, productoId, cantidad, filaId);
    };
    QCoro::Task<ServiceResultOf<Inventario>> guarded =
        Api::guarded<Inventario>(kInventarioNetworkError, QString(), std::move(operation));
    co_return co_await std::move(guarded);
}

std::optional<qint64> InventarioService::lotePendiente(qint64 consultoraId, qint64 productoId, qint64 cantidad) {
    const std::optional<AltaUnica::Nota> nota =
        AltaUnica::nota(kLotePendiente, huellaLote(consultoraId, productoId, cantidad));
    if (!nota) return std::nullopt;
    const auto fila = nota->datos.find("fila");
    if (fila == nota->datos.end() || !fila->is_number_integer()) return std::nullopt;
    return fila->get<qint64>();
}

void InventarioService::anotarLotePendiente(qint64 consultoraId, qint64 productoId, qint64 cantidad, qint64 filaId) {
    AltaUnica::anotar(kLotePendiente, huellaLote(consultoraId, productoId, cantidad), json{{"fila", filaId}});
    anotarEntrada(consultoraId, productoId, cantidad, filaId);
}

void InventarioService::quitarLotePendiente(qint64 consultoraId, qint64 productoId, qint64 cantidad) {
    AltaUnica::quitar(kLotePendiente, huellaLote(consultoraId, productoId, cantidad));
    soltarEntrada(consultoraId, productoId);
}

InventarioService::InventarioService()
    : InventarioService(Settings::instance().backendUrl, Settings::instance().middlewareUrl,
                        Settings::instance().webhookBaseUrl) {}

InventarioService::InventarioService(QString baseUrl, QString queueBaseUrl, QString webhookBaseUrl)
    : m_baseUrl(std::move(baseUrl)),
      m_queueBaseUrl(std::move(queueBaseUrl)),
      m_webhookBaseUrl(std::move(webhookBaseUrl)),
      m_auditoria(AuthService(), m_baseUrl, m_webhookBaseUrl) {}

QCoro::Task<std::vector<Inventario>> InventarioService::getProductosInventario(QString token, qint64 consultoraId,
                                                                               int page, std::optional<QString> nombre,
                                                                               std::optional<qint64> categoriaId,
                                                                               bool sinStock) {
    const QString base = m_baseUrl;
    Query q;
    q.add(QStringLiteral("consultora.id"), consultoraId);
    if (sinStock)
        q.add(QStringLiteral("_where[cantidad_lte]"), 0);
    else
        q.add(QStringLiteral("_where[cantidad_gt]"), 0);
    q.add(QStringLiteral("_sort"), QStringLiteral("producto.nombre:ASC,id:ASC"));  // id: names can tie across pages
    if (categoriaId) q.add(QStringLiteral("_where[producto.categoria.id]"), *categoriaId);
    // The server's "contains" minds accents: a name is searched here, over
    // every row of the other filters, as every search is.
    const bool buscando = nombre && !nombre->isEmpty();
    if (!buscando) {
        q.add(QStringLiteral("_start"), qint64(page - 1) * kPageSize);
        q.add(QStringLiteral("_limit"), kPageSize);
    }

    std::optional<QString> failed;
    std::vector<Inventario> rows;
    try {
        if (buscando) {
            QCoro::Task<std::vector<Inventario>> todas = listarTodas(base, token, q);
            std::vector<Inventario> filas = co_await std::move(todas);
            const auto nombreFila = [](const Inventario& fila) {
                const Producto* p = fila.producto.record();
                return p && p->nombre ? *p->nombre : QString();
            };
            rows = Busqueda::pagina(std::move(filas), *nombre, nombreFila, page, kPageSize);
        } else {
            QCoro::Task<std::vector<Inventario>> lista = listar(base, token, q);
            rows = co_await std::move(lista);
        }
    } catch (const std::exception& e) {
        // An answer that could not be read keeps its form, so the list can say so.
        failed = esRespuestaIlegible(e) ? kInventarioErrorConexion.chopped(1) + QStringLiteral(": ") + failureText(e)
                                        : kInventarioErrorConexion;
    }
    if (failed) throw ServiceException(*failed);
    co_return rows;
}

QCoro::Task<std::optional<Inventario>> InventarioService::getInventarioById(QString token, qint64 id) {
    return inventarioPorId(m_baseUrl, std::move(token), id);
}

QCoro::Task<std::optional<Inventario>> InventarioService::getProductoInventarioById(QString token, qint64 consultoraId,
                                                                                    qint64 productoId) {
    return filaDeProducto(m_baseUrl, std::move(token), consultoraId, productoId);
}

QCoro::Task<qint64> InventarioService::getTotalInventarios(QString token, bool sinEnvios) {
    return totalInventarios(m_baseUrl, std::move(token), sinEnvios);
}

QCoro::Task<qint64> InventarioService::countInventariosConsultora(QString token) {
    return contarInventarios(m_baseUrl, std::move(token));
}

QCoro::Task<std::vector<Inventario>> InventarioService::getInventariosConsultoraCualquierStock(QString token) {
    const QString base = m_baseUrl;
    const qint64 consultoraId = co_await inventarioConsultoraId();
    QCoro::Task<qint64> conteo = contarInventarios(base, token);
    const qint64 total = co_await std::move(conteo);
    if (total < 1) co_return std::vector<Inventario>{};
    Query q;
    q.add(QStringLiteral("consultora.id"), consultoraId);
    q.add(QStringLiteral("_sort"), QStringLiteral("producto.nombre:ASC,id:ASC"));
    q.add(QStringLiteral("_limit"), total);
    addSinEnvios(q);
    const HttpResponse response =
        co_await Http::get(buildUrl(base, QStringLiteral("/inventarios"), q), Http::authHeaders(token));
    Api::expect(response, QStringLiteral("Error al obtener inventarios: "), Api::Failure::Body);
    const json list = response.json();
    if (!list.is_array()) throw FormatException(QStringLiteral("Se esperaba una lista de inventarios"));
    std::vector<Inventario> rows;
    rows.reserve(list.size());
    for (const json& element : list) {
        if (!element.is_object())
            throw ServiceException(QStringLiteral("Invalid response format: expected Map<String, dynamic>"));
        rows.push_back(Inventario::fromJson(element));
    }
    co_return rows;
}

QCoro::Task<std::vector<Inventario>> InventarioService::getAllProductosInventario(QString token) {
    const QString base = m_baseUrl;
    QCoro::Task<qint64> conteo = totalInventarios(base, token, false);
    const qint64 total = co_await std::move(conteo);
    const std::optional<qint64> consultoraId = co_await Session::consultoraId();
    bool failed = !consultoraId;
    std::vector<Inventario> rows;
    if (!failed) {
        try {
            QCoro::Task<std::vector<Inventario>> lista =
                conStock(base, token, *consultoraId, total, QStringLiteral("producto.nombre:ASC"));
            rows = co_await std::move(lista);
        } catch (const std::exception&) {
            failed = true;
        }
    }
    if (failed) throw ServiceException(kInventarioErrorConexion);
    co_return rows;
}

QCoro::Task<std::vector<Inventario>> InventarioService::getAllInventarios(QString token) {
    const QString base = m_baseUrl;
    const qint64 consultoraId = co_await inventarioConsultoraId();
    bool failed = false;
    std::vector<Inventario> rows;
    try {
        QCoro::Task<qint64> conteo = totalInventarios(base, token, false);
        const qint64 total = co_await std::move(conteo);
        QCoro::Task<std::vector<Inventario>> lista = conStock(base, token, consultoraId, total, std::nullopt);
        rows = co_await std::move(lista);
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed) throw ServiceException(kInventarioErrorConexion);
    co_return rows;
}

QCoro::Task<ServiceResultOf<Inventario>> InventarioService::registrarInventario(QString token, Consultora consultora,
                                                                                Producto producto, qint64 cantidad) {
    const QString base = m_baseUrl;
    if (!limites::cantidadValida(cantidad))
        co_return ServiceResultOf<Inventario>::fail(
            QStringLiteral("INVALID_QUANTITY"),
            QStringLiteral("La cantidad debe estar entre 0 y ") + limites::textoCantidadMaxima());
    auto operation = [base, token, consultora, producto, cantidad]() -> QCoro::Task<ServiceResultOf<Inventario>> {
        const qint64 productoId = producto.id.value_or(0);
        AltaUnica::Alta alta = altaDeEntrada(base, token, consultora.id, productoId, cantidad);
        // A row an unanswered try of this same add may have made is its own,
        // not one to add the units to again; once looked for and not there,
        // her row of the product takes the units, whatever the note said.
        auto revisando = AltaUnica::revisar(alta);
        if (const std::optional<HttpResponse> previa = co_await std::move(revisando)) {
            previa->throwIfTransportError();
            co_return ServiceResultOf<Inventario>::ok(Inventario::fromJson(previa->json()));
        }
        QCoro::Task<std::optional<Inventario>> busqueda = filaDeProducto(base, token, consultora.id, productoId);
        const std::optional<Inventario> fila = co_await std::move(busqueda);
        if (!fila) {
            auto creando = AltaUnica::crear(alta);
            const HttpResponse response = co_await std::move(creando);
            if (Api::accepted(response, {200, 201})) {
                soltarEntrada(consultora.id, productoId);
                co_return ServiceResultOf<Inventario>::ok(Inventario::fromJson(response.json()));
            }
            soltarEntrada(consultora.id, productoId);
            co_return BackendFailure::fromBody<Inventario>(response.body,
                                                           QStringLiteral("Error al crear el inventario"));
        }
        if (fila->id) anotarEntrada(consultora.id, productoId, cantidad, *fila->id);
        QCoro::Task<ServiceResultOf<Inventario>> subiendo = subirCantidad(base, token, *fila, cantidad);
        ServiceResultOf<Inventario> subido = co_await std::move(subiendo);
        soltarEntrada(consultora.id, productoId);
        co_return subido;
    };
    QCoro::Task<ServiceResultOf<Inventario>> guarded =
        Api::guarded<Inventario>(kInventarioNetworkError, QString(), std::move(operation));
    co_return co_await std::move(guarded);
}

QCoro::Task<ServiceResultOf<Inventario>> InventarioService::actualizarInventario(qint64 cantidad, qint64 id,
                                                                                 QString token) {
    if (cantidad < 0)
        co_return ServiceResultOf<Inventario>::fail(QStringLiteral("INVALID_QUANTITY"),
                                                    QStringLiteral("La cantidad no puede ser negativa"));
    const QString base = m_baseUrl;
    auto operation = [base, token, cantidad, id]() { return ponerCantidad(base, token, id, cantidad); };
    QCoro::Task<ServiceResultOf<Inventario>> guarded =
        Api::guarded<Inventario>(kInventarioNetworkError, QString(), std::move(operation));
    co_return co_await std::move(guarded);
}

QCoro::Task<ServiceResultOf<Inventario>> InventarioService::sumarInventario(Inventario fila, qint64 unidades,
                                                                            QString token,
                                                                            std::optional<qint64> vista) {
    const QString base = m_baseUrl;
    auto operation = [base, token, fila, unidades, vista]() {
        return subirCantidad(base, token, fila, unidades, vista);
    };
    QCoro::Task<ServiceResultOf<Inventario>> guarded =
        Api::guarded<Inventario>(kInventarioNetworkError, QString(), std::move(operation));
    co_return co_await std::move(guarded);
}

QCoro::Task<> InventarioService::eliminarInventario(QString token, qint64 id) {
    const QString base = m_baseUrl;
    const HttpResponse response = co_await Http::del(buildUrl(base, inventarioPath(id)), Http::jsonAuthHeaders(token));
    // Gone already (a try whose answer was lost): deleted, as asked.
    Api::expect(response, QStringLiteral("Error al eliminar inventario: "), Api::Failure::Body, {200, 204, 404});
}

QCoro::Task<> InventarioService::actualizarInventarioPorVenta(QString token, qint64 idProducto, qint64 cantidad,
                                                              qint64 idItem, qint64 idConsultora, bool isEdicion) {
    const QString queueUrl = m_queueBaseUrl + QStringLiteral("/api/inventarios/enqueue-update");
    const QString webhookUrl = m_webhookBaseUrl + QStringLiteral("/trigger-contingencia-colas");
    const QString base = m_baseUrl;
    const AuditoriaService auditoria = m_auditoria;

    json mensaje;
    mensaje["token"] = token.toStdString();
    mensaje["idProducto"] = idProducto;
    mensaje["cantidad"] = cantidad;
    mensaje["idItem"] = idItem;
    mensaje["idConsultora"] = idConsultora;
    mensaje["isEdicion"] = isEdicion;
    json sinToken = mensaje;
    sinToken.erase("token");
    const QString mensajeAuditoria = QString::fromStdString(sinToken.dump());

    QString failureType;
    QString failure;
    try {
        const HttpResponse queued = co_await Http::postJson(QUrl(queueUrl), Http::jsonAuthHeaders(token), mensaje);
        // Before any reading of the answer: a lost one counts as a transport
        // failure there, and the queue may hold the message, so the fallback
        // would move the stock twice.
        if (queued.sinRespuesta) {
            registrarAuditoria(auditoria, QStringLiteral("SIN_RESPUESTA"), false, mensajeAuditoria,
                               QStringLiteral("La cola no respondió; el cambio de stock no se envió de nuevo"));
            co_return;
        }
        if (Api::accepted(queued)) {
            qCDebug(lcServices).noquote() << kEncolado;
            co_return;
        }
        const HttpResponse webhook = co_await Http::postJson(QUrl(webhookUrl), Http::jsonHeaders(), mensaje);
        if (webhook.sinRespuesta) {
            // The webhook may have applied it: no second post.
            registrarAuditoria(auditoria, QStringLiteral("HTTP_") + QString::number(queued.status), false,
                               mensajeAuditoria,
                               QStringLiteral("Error HTTP: ") + QString::number(queued.status) + QStringLiteral(" - ") +
                                   withoutToken(queued.text(), token) +
                                   QStringLiteral("; la contingencia no respondió y no se envió de nuevo"));
            co_return;
        }
        const bool contingencia = Api::accepted(webhook);
        if (contingencia)
            qCDebug(lcServices).noquote() << kEncoladoContingencia;
        else
            qCWarning(lcServices).noquote() << kErrorEncolar + withoutToken(webhook.text(), token);
        registrarAuditoria(auditoria, QStringLiteral("HTTP_") + QString::number(queued.status), contingencia,
                           mensajeAuditoria,
                           QStringLiteral("Error HTTP: ") + QString::number(queued.status) + QStringLiteral(" - ") +
                               withoutToken(queued.text(), token));
        if (!contingencia) {
            auto avisando = avisarVentaSinStock(base, token, idProducto, cantidad);
            co_await std::move(avisando);
        }
        co_return;
    } catch (const std::exception& e) {
        failureType = errorTypeName(e);
        failure = withoutToken(failureText(e), token);
    }

    // The queue (or the first webhook post) failed without an answer: one
    // more try on the webhook. The record says whether the webhook took the
    // message, and is written whatever this post gives.
    bool contingencia = false;
    bool quizaAplicado = false;
    try {
        const HttpResponse webhook = co_await Http::postJson(QUrl(webhookUrl), Http::jsonHeaders(), mensaje);
        quizaAplicado = webhook.sinRespuesta;
        contingencia = Api::accepted(webhook);
        if (contingencia)
            qCDebug(lcServices).noquote() << kEncoladoContingencia;
        else
            qCWarning(lcServices).noquote() << kErrorEncolar + withoutToken(webhook.text(), token);
    } catch (const std::exception& e) {
        qCWarning(lcServices).noquote() << kErrorEncolar + withoutToken(failureText(e), token);
    }
    registrarAuditoria(auditoria, QStringLiteral("EXCEPTION_") + failureType, contingencia, mensajeAuditoria,
                       QStringLiteral("Error: ") + failure +
                           (quizaAplicado ? QStringLiteral("; la contingencia no respondió") : QString()));
    // A webhook that may have applied it is not told to her as a stock left unchanged.
    if (!contingencia && !quizaAplicado) {
        auto avisando = avisarVentaSinStock(base, token, idProducto, cantidad);
        co_await std::move(avisando);
    }
}
