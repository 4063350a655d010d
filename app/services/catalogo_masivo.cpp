/*
 * Builds the rows of a bulk catalogue template and applies a filled one. The importer loads the
 * consultant, catalogue and stock into one shared context before it writes anything, then runs the
 * entries in groups. A row adds its units first, then ties a cost lot to an order, then writes a
 * price. Rows that name the same order number share one look-up through the context. Row results
 * come back as values and are merged between groups, and the totals of the orders used are
 * recalculated once at the end.
 */
#include "services/catalogo_masivo.h"

#include <QCoroSignal>
#include <QHash>
#include <QObject>
#include <algorithm>
#include <map>
#include <memory>

#include "platform/app_context.h"
#include "services/consultora_service.h"
#include "services/costo_service.h"
#include "services/http/service_exception.h"
#include "services/inventario_service.h"
#include "services/orden_service.h"
#include "services/producto_service.h"
#include "services/session.h"
#include "services/stock_lotes.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/money.h"
#include "utils/pais.h"

namespace catalogo_masivo {

namespace {

const QString kSinSesion = QStringLiteral("No se encontró sesión de consultora.");

bool esEnvio(const Producto& p) {
    // The embedded category's id wins, and the plain id is the fallback. A product with neither
    // counts as not being shipping.
    const std::optional<qint64> categoria = p.categoria ? p.categoria->id : p.categoriaId;
    return categoria && *categoria == InventarioService::kCategoriaEnvios;
}

// One order number's look-up, shared by every row of an import that names it.
class OrdenPendiente : public QObject {
    Q_OBJECT
public:
    // Set before the signal goes out, so a row arriving afterwards reads the result instead of
    // waiting for a signal that has already passed.
    bool done = false;
    std::optional<Orden> orden;
    QString error;
Q_SIGNALS:
    void finished();
};

// Rows receive this by raw pointer, so it has to outlive their tasks. They add to the orders while
// they run, but the stock map changes only between groups.
struct Contexto {
    QString token;
    QString pais;
    Consultora consultora;
    std::map<qint64, Producto> catalogo;  // code -> product
    std::map<qint64, Inventario> stock;   // product id -> row
    QHash<QString, std::shared_ptr<OrdenPendiente>> ordenes;
};

// What one row reports back. Keeping it apart from the final result lets rows that overlap work
// without writing to shared counters.
struct Salida {
    int actualizados = 0;
    int nuevos = 0;
    std::vector<QString> errores;
    std::optional<qint64> productoId;
    std::optional<Inventario> fila;
};

QCoro::Task<> buscarOCrearOrden(std::shared_ptr<OrdenPendiente> pendiente, QString numero, Consultora consultora) {
    OrdenService service;
    auto buscando = service.buscarOrdenPorNumero(numero);
    const ServiceResultOf<Orden> found = co_await std::move(buscando);
    // A failed search is handled like an empty one: both go on to create the order. If the
    // creation reports success but brings no data, the error text is still filled in, so the
    // waiting rows have something to show.
    if (found.success && found.data) {
        pendiente->orden = found.data;
    } else {
        Orden nueva;
        nueva.id = 0;
        nueva.fecha = AppContext::instance().clock().now().toLocalTime();
        nueva.numero = numero;
        // A new order's discount matters beyond the order itself: the lot step uses the discount
        // of the answered order as the margin when it works out the cost.
        nueva.descuento = 30.0;
        nueva.consultora = models::Related<Consultora>::ofRecord(consultora);
        auto creando = service.crearOrden(nueva);
        const ServiceResultOf<Orden> created = co_await std::move(creando);
        if (created.success && created.data)
            pendiente->orden = created.data;
        else
            pendiente->error = created.errorMessage.isEmpty() ? QStringLiteral("no se pudo crear la orden")
                                                              : stock::textoFalla(created);
    }
    pendiente->done = true;
    Q_EMIT pendiente->finished();
}

QCoro::Task<std::shared_ptr<OrdenPendiente>> ordenPara(Contexto* ctx, QString numero) {
    std::shared_ptr<OrdenPendiente> pendiente = ctx->ordenes.value(numero);
    if (!pendiente) {
        pendiente = std::make_shared<OrdenPendiente>();
        // Stored before the first wait, so a second row with the same number finds this entry. If
        // two rows of a group both name order 55, the first searches or creates it and the second
        // waits, which avoids creating it twice.
        ctx->ordenes.insert(numero, pendiente);
        auto buscando = buscarOCrearOrden(pendiente, numero, ctx->consultora);
        co_await std::move(buscando);
    } else if (!pendiente->done) {
        // The local shared pointer keeps the emitting object alive during the wait.
        co_await qCoro(pendiente.get(), &OrdenPendiente::finished);
    }
    co_return pendiente;
}

// Whether the lot was stored as answered.
QCoro::Task<bool> adjuntarCosto(Contexto* ctx, CatalogoMasivoImportEntry entry, Producto producto,
                                std::optional<Inventario> fila, Salida* salida) {
    const QString inicio = QStringLiteral("Fila ") + QString::number(entry.fila);
    // The lot refers to the stock row by id, so it cannot be made without one. The units have
    // already been added by now, so the row gets an error but they are not taken back.
    if (!fila || !fila->id) {
        salida->errores.push_back(inicio +
                                  QStringLiteral(": no se pudo asociar costo a la orden (inventario sin id)."));
        co_return false;
    }
    QString numero = entry.numeroOrden.value_or(QString()).trimmed();
    // Rows with a missing or blank order number all share this one order.
    if (numero.isEmpty()) numero = QStringLiteral("Default");
    auto pidiendo = ordenPara(ctx, numero);
    const std::shared_ptr<OrdenPendiente> pendiente = co_await std::move(pidiendo);
    if (!pendiente->orden) {
        salida->errores.push_back(inicio + QStringLiteral(": no se pudo usar la orden «") + numero +
                                  QStringLiteral("»: ") + pendiente->error);
        co_return false;
    }
    const Orden orden = *pendiente->orden;
    const double precio = stock::precioPais(&producto, ctx->pais, true);
    // An order without a discount gives a margin of 0.
    const double margen = orden.descuento.value_or(0);
    const Costo lote =
        stock::nuevoLote(models::Related<Inventario>::ofId(*fila->id), orden, entry.cantidad,
                         Money::costoConMargen(precio, margen, Money::decimales(ctx->pais)),
                         producto.nombre.value_or(QString()), precio, margen, Money::decimales(ctx->pais));
    CostoService costos;
    auto creando = costos.crearCosto(lote);
    const ServiceResultOf<Costo> creado = co_await std::move(creando);
    if (creado.success) co_return true;
    salida->errores.push_back(inicio + QStringLiteral(": catálogo actualizado; no se registró el costo en la orden: ") +
                              stock::textoFalla(creado));
    // The lot may be stored: her next add of these units finishes it
    // without adding them again.
    if (esRespuestaPerdida(creado.errorMessage) || creado.errorCode == InventarioService::kSinCerteza) {
        // Failing to leave the note is only logged: an exception here would otherwise leave the
        // row's task and end the whole import.
        try {
            InventarioService::anotarLotePendiente(ctx->consultora.id, producto.id.value_or(0), entry.cantidad,
                                                   *fila->id);
        } catch (const std::exception& e) {
            qCWarning(lcServices).noquote() << "lote pendiente sin anotar:" << failureText(e);
        }
    }
    co_return false;
}

QCoro::Task<Salida> aplicarFila(Contexto* ctx, CatalogoMasivoImportEntry entry) {
    Salida salida;
    const QString inicio = QStringLiteral("Fila ") + QString::number(entry.fila);
    // Nothing to apply: no units, no price, and no blank price that asks for a rewrite. The row
    // ends without an error and without being counted.
    if (entry.cantidad == 0 && !entry.precio && !entry.precioVacio) co_return salida;
    const auto found = ctx->catalogo.find(entry.codigo);
    if (found == ctx->catalogo.end()) {
        salida.errores.push_back(inicio + QStringLiteral(": código ") + QString::number(entry.codigo) +
                                 QStringLiteral(" no corresponde a un producto activo."));
        co_return salida;
    }
    const Producto producto = found->second;
    if (!producto.id) co_return salida;
    if (entry.cantidad > 0) {
        // Read before any wait, from the stock as loaded or as updated by earlier groups. It
        // decides whether the row counts as updated or new.
        const bool teniaFila = ctx->stock.count(*producto.id) > 0;
        InventarioService inventarios;
        // An earlier add of this product still owed is settled first; with
        // these units on her row and their lot pending, only the lot is made.
        auto saldando = inventarios.saldarEntradaPrevia(ctx->token, ctx->consultora.id, *producto.id, entry.cantidad);
        ServiceResultOf<Inventario> registrado = co_await std::move(saldando);
        // Success has two meanings here. With data, the units are already on the row and only the
        // lot is owed; without data, nothing is pending and the units are registered as usual.
        // Adding 3 units in the first case would count them twice.
        const bool lotePendiente = registrado.success && registrado.data;
        if (registrado.success && !lotePendiente) {
            auto registrando = inventarios.registrarInventario(ctx->token, ctx->consultora, producto, entry.cantidad);
            registrado = co_await std::move(registrando);
        }
        // Covers both the settling and the registering. Stopping here means neither the lot nor
        // the price is tried for units that were not confirmed.
        if (!registrado.success) {
            salida.errores.push_back(inicio + QStringLiteral(": ") +
                                     (registrado.errorMessage.isEmpty()
                                          ? QStringLiteral("Error al registrar inventario")
                                          : stock::textoFalla(registrado)));
            co_return salida;
        }
        if (teniaFila)
            salida.actualizados = 1;
        else
            salida.nuevos = 1;
        if (registrado.data && registrado.data->id) {
            salida.productoId = producto.id;
            salida.fila = registrado.data;
        }
        auto adjuntando = adjuntarCosto(ctx, entry, producto, registrado.data, &salida);
        const bool conLote = co_await std::move(adjuntando);
        // The pending note goes only once the lot is stored. If the lot fails again, the note
        // stays for a later add of the same quantity.
        if (conLote && lotePendiente)
            InventarioService::quitarLotePendiente(ctx->consultora.id, *producto.id, entry.cantidad);
    }
    std::optional<double> precio = entry.precio;
    // In "CO" a blank price writes back the product's loaded price, if it has one. For other
    // countries a blank price writes nothing.
    if (!precio && entry.precioVacio && ctx->pais == QLatin1String("CO")) precio = producto.precio;
    if (precio) {
        ProductoService productos;
        auto escribiendo = productos.actualizarProductoPrecioPorPais(ctx->token, *producto.id, ctx->pais, *precio);
        const ServiceResultOf<Producto> escrito = co_await std::move(escribiendo);
        // A failed price leaves the stock change in place, so the message says the inventory went
        // through when the row had units.
        if (!escrito.success)
            salida.errores.push_back(inicio + QStringLiteral(": ") +
                                     (entry.cantidad >= 1 ? QStringLiteral("Inventario ok; ") : QString()) +
                                     QStringLiteral("precio no actualizado: ") + stock::textoFalla(escrito));
    }
    co_return salida;
}

}  // namespace

std::vector<PlantillaCatalogoRow> filasPlantilla(const std::vector<Producto>& productos, const QString& paisIn) {
    const QString pais = paisIn.isEmpty() ? QStringLiteral("CO") : paisIn.toUpper();
    const Pais& enPais = Pais::de(pais);
    std::vector<Producto> kept;
    for (const Producto& p : productos) {
        // The code is dereferenced further down when the rows are built, so products lacking it
        // must be dropped here.
        if (esEnvio(p) || !p.codigo || !p.id) continue;
        const std::optional<double>& regional = enPais.precioDe(p);
        if (!enPais.esPrecioNormal() && !(regional && *regional > 0)) continue;
        kept.push_back(p);
    }
    // The comparison is case-sensitive, so "Zeta" comes before "alfa". Unnamed products sort first
    // as empty text, and equal names keep the order they arrived in.
    std::stable_sort(kept.begin(), kept.end(), [](const Producto& a, const Producto& b) {
        return a.nombre.value_or(QString()).compare(b.nombre.value_or(QString()), Qt::CaseSensitive) < 0;
    });
    std::vector<PlantillaCatalogoRow> rows;
    for (const Producto& p : kept) {
        PlantillaCatalogoRow row;
        // Starts at 0 so that a row left untouched adds no units when the template is applied.
        row.cantidad = 0;
        row.codigo = *p.codigo;
        row.nombre = p.nombre.value_or(QString());
        row.precioRef = enPais.precioDe(p);
        rows.push_back(row);
    }
    return rows;
}

QCoro::Task<std::vector<PlantillaCatalogoRow>> cargarFilasPlantilla(QString paisIn) {
    const QString pais = paisIn.isEmpty() ? QStringLiteral("CO") : paisIn.toUpper();
    const Session::Lookup session = co_await Session::lookup();
    if (!session.token || !session.consultoraId) throw ServiceException(kSinSesion);
    ProductoService productos;
    auto cargando = productos.getAllProductosDisponibles(*session.token, pais);
    const std::vector<Producto> todos = co_await std::move(cargando);
    co_return filasPlantilla(todos, pais);
}

QString Resultado::texto() const {
    QStringList lines;
    lines << QStringLiteral("Actualizados: ") + QString::number(actualizados)
          << QStringLiteral("Nuevos en catálogo: ") + QString::number(nuevos)
          << QStringLiteral("Sin cambios: ") + QString::number(sinCambios);
    if (!erroresLectura.empty()) {
        // The empty string puts a blank line before the heading. Both error sections are left out
        // when they have no entries.
        lines << QString() << QStringLiteral("--- Errores de lectura ---");
        for (const QString& e : erroresLectura) lines << e;
    }
    if (!erroresAplicar.empty()) {
        lines << QString() << QStringLiteral("--- Errores al aplicar ---");
        for (const QString& e : erroresAplicar) lines << e;
    }
    return lines.join(u'\n');
}

QCoro::Task<Resultado> importar(CatalogoMasivoParseResult leido, QString paisIn) {
    Resultado resultado;
    // Rows that could not be read do not stop the import: their messages are carried along and the
    // readable entries are still applied.
    resultado.erroresLectura = leido.errors;
    auto ctx = std::make_shared<Contexto>();
    ctx->pais = paisIn.isEmpty() ? QStringLiteral("CO") : paisIn.toUpper();
    const Session::Lookup session = co_await Session::lookup();
    if (!session.token || !session.consultoraId) throw ServiceException(kSinSesion);
    ctx->token = *session.token;
    ConsultoraService consultoras;
    auto leyendo = consultoras.getConsultora(*session.consultoraId);
    ctx->consultora = co_await std::move(leyendo);

    ProductoService productos;
    auto cargando = productos.getAllProductosDisponibles(ctx->token, ctx->pais);
    const std::vector<Producto> disponibles = co_await std::move(cargando);
    for (const Producto& p : disponibles)
        if (!esEnvio(p) && p.codigo) ctx->catalogo[*p.codigo] = p;
    InventarioService inventarios;
    auto cargandoStock = inventarios.getInventariosConsultoraCualquierStock(ctx->token);
    const std::vector<Inventario> filas = co_await std::move(cargandoStock);
    for (const Inventario& fila : filas)
        if (const std::optional<qint64> id = fila.productoId()) ctx->stock[*id] = fila;

    // One entry per code: a later row replaces an earlier one in its place.
    std::vector<CatalogoMasivoImportEntry> entradas;
    // Maps a code to its position in the list. Codes 10, 20, 10 with quantities 2, 1, 5 leave two
    // entries: 10 with quantity 5, then 20 with 1. Quantities are replaced, not summed, and no
    // code runs twice at the same time.
    std::map<qint64, size_t> porCodigo;
    for (const CatalogoMasivoImportEntry& e : leido.entries) {
        const auto it = porCodigo.find(e.codigo);
        if (it == porCodigo.end()) {
            porCodigo[e.codigo] = entradas.size();
            entradas.push_back(e);
        } else {
            entradas[it->second] = e;
        }
    }

    // With 23 entries the groups cover positions 0 to 9, 10 to 19 and 20 to 22.
    for (size_t start = 0; start < entradas.size(); start += kTamanoGrupo) {
        const size_t end = std::min(entradas.size(), start + kTamanoGrupo);
        // The tasks start as they are made, so the group's rows run together.
        std::vector<QCoro::Task<Salida>> grupo;
        for (size_t i = start; i < end; ++i) grupo.push_back(aplicarFila(ctx.get(), entradas[i]));
        std::vector<Salida> salidas;
        // Awaited in entry order, so the errors follow that order whichever row finishes first. An
        // exception from a row leaves the import here, before later groups and the recalculation
        // of totals.
        for (auto& task : grupo) salidas.push_back(co_await std::move(task));
        for (const Salida& s : salidas) {
            resultado.actualizados += s.actualizados;
            resultado.nuevos += s.nuevos;
            resultado.erroresAplicar.insert(resultado.erroresAplicar.end(), s.errores.begin(), s.errores.end());
            if (s.productoId && s.fila) ctx->stock[*s.productoId] = *s.fila;
        }
    }
    // Orders that could be neither found nor created are skipped, as they have no id to
    // recalculate.
    std::vector<qint64> usadas;
    for (const std::shared_ptr<OrdenPendiente>& pendiente : std::as_const(ctx->ordenes))
        if (pendiente && pendiente->orden) usadas.push_back(pendiente->orden->id);
    auto recalculando = stock::recalcularTotalesOrdenes(std::move(usadas));
    co_await std::move(recalculando);
    co_return resultado;
}

}  // namespace catalogo_masivo

#include "catalogo_masivo.moc"
