#pragma once

// Catalogue and stock records: Categoria, Subcategoria,
// Producto, Orden, Costo, Inventario, ItemCosto.
//
// Related records that may arrive as an object or as a bare id are held in
// models::Related<T> (record, id, or nothing). Prices, costs and order
// amounts are doubles.

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

#include "models/consultora.h"
#include "models/json_read.h"

struct ItemFactura;  // models/factura.h
struct Inventario;

struct Subcategoria {
    std::optional<qint64> id;  // an integer, else read via text ("12" gives 12)
    std::optional<QString> nombre;
    std::optional<QString> foto;
    std::optional<qint64> categoriaId;  // "categoria": an integer, or an object's "id" via text; a text fails

    static Subcategoria fromJson(const models::Json& json);
    models::Json toJson() const;
};

struct Categoria {
    std::optional<qint64> id;
    std::optional<QString> nombre;
    std::optional<QString> foto;
    std::optional<std::vector<Subcategoria>> subcategorias;  // missing: empty field, written as null

    static Categoria fromJson(const models::Json& json);
    models::Json toJson() const;
};

struct Producto {
    std::optional<qint64> id;
    std::optional<QString> nombre;
    std::optional<QString> descripcion;
    std::optional<double> precio;  // Colombia; read via text
    std::optional<QString> foto;
    std::optional<bool> esLanzamiento;
    std::optional<qint64> subcategoriaId;
    std::optional<Subcategoria> subcategoria;  // only from fromJson (nested); not written
    std::optional<qint64> categoriaId;         // not written
    std::optional<Categoria> categoria;        // only from fromJson (nested)
    std::optional<qint64> codigo;
    std::optional<qint64> puntos;
    std::optional<double> mxn;  // Mexico; read via text
    std::optional<double> pen;  // Peru; read via text

    // Category and subcategory nested as objects (the product service's
    // answers); a bare integer fails.
    static Producto fromJson(const models::Json& json);
    // Category and subcategory as bare ids (the product nested in a stock
    // row); an object fails.
    static Producto fromJson2(const models::Json& json);
    // "subcategoria" as {"id": subcategoriaId} or null; "categoria" as the
    // category record or null.
    models::Json toJson() const;
};

struct Orden {
    qint64 id = 0;                  // required
    QDateTime fecha;                // required
    std::optional<QString> numero;  // as text (123 reads "123")
    std::optional<double> precioTotalSinIva;
    std::optional<double> descuento;
    std::optional<double> valorDescuento;
    std::optional<double> iva;
    std::optional<double> importeTotal;
    std::optional<double> valorTotalPagado;
    std::optional<double> cargoPedido;
    models::Related<Consultora> consultora;  // record or id; written as held

    static Orden fromJson(const models::Json& json);
    models::Json toJson() const;
};

struct Costo {
    qint64 id = 0;                           // required
    QDateTime fecha;                         // required
    qint64 cantidad = 0;                     // required
    models::Related<Inventario> inventario;  // record or id; written as held
    models::Related<Orden> orden;            // record or id; written as held
    double costo = 0;                        // required
    double precio = 0;                       // required
    QString nombreProducto;                  // required
    std::optional<double> descuento;
    QString estado;  // as text; missing gives ""
    std::optional<qint64> vendidos;
    std::optional<QString> createdAt;  // "created_at", date text
    std::optional<QString> updatedAt;  // "updated_at", date text

    static Costo fromJson(const models::Json& json);
    models::Json toJson() const;
};

struct Inventario {
    std::optional<qint64> id;
    std::optional<qint64> cantidad;
    models::Related<Producto> producto;      // record (read by Producto::fromJson2) or id; written as the id
    models::Related<Consultora> consultora;  // record or id; written as the id
    std::optional<QString> publishedAt;      // "published_at", date text
    std::optional<QString> createdAt;        // "created_at", date text
    std::optional<QString> updatedAt;        // "updated_at", date text
    std::vector<Costo> costos;               // missing gives an empty list

    static Inventario fromJson(const models::Json& json);
    models::Json toJson() const;

    // A new stock row with the given values; a value not given keeps the old.
    Inventario copyWith(std::optional<models::Related<Producto>> producto = std::nullopt,
                        std::optional<std::vector<Costo>> costos = std::nullopt) const;

    // The held id, the held record's "id", or empty.
    std::optional<qint64> productoId() const;
};

struct ItemCosto {
    qint64 id = 0;                      // required
    models::Related<ItemFactura> item;  // required: an integer id or an object
    models::Related<Costo> costo;       // required: an integer id or an object
    qint64 cantidad = 0;                // required
    QDateTime fecha;                    // required
    QString numeroOrden;                // missing gives ""

    static ItemCosto fromJson(const models::Json& json);
    models::Json toJson() const;
};
