#pragma once

#include <QtGlobal>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "models/cliente.h"
#include "models/json_read.h"

// The month list as the summaries build it: per month its totals and its
// sold products, each with the buyer of every line. Tens of thousands of
// lines share a few hundred buyers, so each buyer's map is kept once and the
// lines point at it. Written out or made JSON, each month keeps the same
// shape: its buyers once, in "clientes", and each item's "clientes" their
// places in that month's list. A buyer taken from a receipt is kept as its
// record and its map written only when the list is made JSON or text: ten
// thousand maps built at once are most of a first summary's time.
class VentasMensuales {
public:
    using Json = models::Json;

    struct Producto {
        std::optional<qint64> idProducto;
        Json producto;  // the first line's values, as that line held them
        Json precio;
        Json descuento;
        Json factura;
        qint64 cantidad = 0;
        qint64 subtotal = 0;
        std::vector<std::uint32_t> clientes;  // per line with a buyer: its place in `clientes()`
        std::vector<std::optional<qint64>> ids;
    };

    struct Mes {
        int mes = 0;
        int anio = 0;
        qint64 total = 0;
        qint64 totalAbonos = 0;
        qint64 cantidadRecibos = 0;
        std::vector<Producto> items;
    };

    std::vector<Mes> meses;  // newest first, as built

    // A buyer's map, kept once; its place for `Producto::clientes`.
    std::uint32_t agregarCliente(Json cliente);
    // A buyer kept as its record; its map is `Cliente::toJson()`.
    std::uint32_t agregarCliente(const Cliente& cliente);
    // The record of the buyer at `lugar`; empty when it was added as a map.
    std::optional<Cliente> registroCliente(std::uint32_t lugar) const;
    // Whether the buyer at `lugar` was kept as a record equal to `cliente`.
    bool esCliente(std::uint32_t lugar, const Cliente& cliente) const;
    size_t cantidadClientes() const { return m_cantidadClientes; }
    // The map of the buyer at `lugar`, and every buyer's map by place:
    // written on each call.
    Json clienteJson(std::uint32_t lugar) const;
    std::vector<Json> clientes() const;

    // The list, each month with its own buyers once:
    // [{"mes", "anio", "total", "totalAbonos", "cantidadRecibos", "items":
    //   [{"idProducto", "producto", "cantidad", "precio", "subtotal",
    //     "descuento", "factura", "clientes": [place, ...], "ids"}],
    //   "clientes": [buyer map, ...]}], buyers in the order lines first name them.
    Json json() const;
    Json mesJson(const Mes& mes) const;
    // `json().dump()`, written without building the JSON: each buyer is
    // written out once and its text copied into each month that has it.
    // Throws as `dump()` does on a text that is not UTF-8.
    std::string texto() const;
    // One month of it, `{...}`, given every buyer's text (`clientesTexto()`).
    std::vector<std::string> clientesTexto() const;
    static std::string textoMes(const Mes& mes, const std::vector<std::string>& clientesTexto);

    // A stored month record made compact as above: buyer maps found in its
    // items move into the month's "clientes" (each once, compared whole) and
    // the items keep their places. A record already compact stays as it is.
    // True when it changed.
    static bool compactarMes(Json& mes);
    // An item's "clientes" of `mes` with each place replaced by that buyer's
    // map; a map (an older record) stays, a place outside the list is left
    // out. Empty when the item has no list.
    static Json clientesDelItem(const Json& mes, const Json& item);

private:
    // A buyer taken from a receipt is kept as its record (its texts shared
    // with the receipt's, not copied); its map is written only when asked.
    using Guardado = std::variant<Cliente, Json>;
    std::uint32_t guardar(Guardado cliente);
    const Guardado& guardado(std::uint32_t lugar) const;

    // In blocks that never move: one heap call per buyer, or one vector
    // copying them all as it grows, cost a first summary more than the
    // records themselves.
    static constexpr size_t kClientesPorBloque = 512;
    std::vector<std::vector<Guardado>> m_clientes;
    size_t m_cantidadClientes = 0;
};
