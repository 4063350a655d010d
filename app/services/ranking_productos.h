#pragma once

#include <QCoroTask>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/json_read.h"

class VentasMensuales;

// The best sellers by units over all months of the month list, kept whole in
// the ranking cache so later readers need not recompute it.
//
// A product entry holds, in this order: "idProducto" (text), "producto" and
// "precio" of the first (newest) month item met, "cantidad" and "subtotal"
// summed over the months, "facturas" (one "factura" per month it sold in) and
// "clientes" (one list of buyers per month it sold in).
namespace RankingProductos {

using Json = models::Json;

// The two readers of the ranking differ in how strictly they read the months.
enum class Lector {
    // The modern home: items without an id or that are not maps are skipped,
    // a month without "items" has none, each value is made whole first.
    Inicio,
    // The classic home's table: a month without an "items" list fails, items
    // without an id form one product of their own, values added as they are.
    Clasico,
};

// The order the month list keeps and ranks in, newer first: negative when
// `a` comes before `b` ("anio", then "mes"; a missing one reads 0).
int compararMeses(const Json& a, const Json& b);

// The whole ranking of `meses` (newest month first), larger "cantidad" first;
// equal quantities keep the order in which the products were first met.
// Throws when a "cantidad" or "subtotal" is not a number or "items" is not a
// list (and, for the classic reader, when a month has no item list).
Json rankear(Json meses, Lector lector);

// The ranking as the cache keeps it, each buyer once:
// {"clientes": [buyer maps], "productos": [entries]}, an entry's "clientes"
// holding per month the places of its buyers in that list. Read and
// thrown as `rankear` does.
Json rankearCompacto(const Json& meses, Lector lector = Lector::Inicio);
// That form as the cache stores it (`rankearCompacto(meses).dump()`) with its
// first ten as `primerosDiezCompacto` gives them, no buyer copied on the way.
struct RankingEscrito {
    Json top;
    std::string texto;
};
RankingEscrito rankearEscrito(const Json& meses, Lector lector = Lector::Inicio);
// The same for the home, from the list as the summary builds it, given every
// buyer's text (`VentasMensuales::clientesTexto`): what `rankearEscrito` of
// its JSON gives, without building that JSON.
RankingEscrito rankearEscrito(const VentasMensuales& ventas, const std::vector<std::string>& clientesTexto);
// The home's ranking of `meses` (newest first, each month once) from
// `anterior`, the compact text stored for the same list with `mesAntes` (or
// nothing) where the month (anio, mes) now stands (or none): every other
// month's buyers are taken from it, and only that month's are placed again.
// What `rankearEscrito(meses)` shows, every product, figure, buyer and tie
// alike; none when `anterior` was not made from that list (the caller ranks
// it whole). Throws as `rankear` does.
std::optional<RankingEscrito> rankearMesCambiado(std::string anterior, const Json& meses, const Json* mesAntes,
                                                 int anio, int mes);
// Whether `ranking` has that form.
bool esCompacto(const Json& ranking);
// The compact form made the whole ranking `rankear` gives; an empty list
// when it is not one.
Json rankingEntero(Json compacto);
// One entry of the compact form with its buyers' maps in place of their
// places in `clientes` (the compact form's "clientes").
Json entradaEntera(Json entrada, const Json& clientes);
// Its first ten as `primerosDiez` takes them, their buyers whole.
Json primerosDiezCompacto(const Json& compacto);

// The first ten of a ranking. The cache may have been written unsorted (the
// product history keeps its own order), so a copy is sorted by "cantidad",
// larger first and stable, before it is cut.
Json primerosDiez(const Json& ranking);
// The same, moving the ten out of a list the caller no longer needs.
Json primerosDiez(Json&& ranking);

// The home's top ten: the cached ranking when its first entry carries a
// "clientes" or "facturas" list, otherwise ranked from `meses` (newest
// first; none: the cache's whole list), saved whole (awaited) and cut to ten. Throws when a month's values
// cannot be read.
QCoro::Task<Json> topProductosHistoricos(std::shared_ptr<const Json> meses);

// The classic table's top ten: any non-empty cached list, otherwise ranked
// from `meses`; the save is started and not awaited, so the rows show at once.
QCoro::Task<Json> topProductosHistoricosClasico(Json meses);
// Its two halves, so a table that keeps its month list need not copy it:
// the cached ten, or none when the cache holds no list; and the ten ranked
// from `meses`, the save started.
QCoro::Task<std::optional<Json>> topCacheadoClasico();
Json topDesdeMesesClasico(const Json& meses);

}  // namespace RankingProductos
