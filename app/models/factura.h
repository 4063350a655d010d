#pragma once

// Invoice records: Factura ("Recibo"), ItemFactura (a line),
// Abono (an instalment). Money is in whole currency units.

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

#include "models/catalogo.h"
#include "models/cliente.h"
#include "models/consultora.h"
#include "models/json_read.h"

struct ItemFactura {
    std::optional<qint64> id;
    std::optional<qint64> pedido;
    std::optional<QString> producto;  // product name as sold
    std::optional<qint64> precio;
    std::optional<qint64> cantidad;
    std::optional<qint64> subtotal;
    std::optional<QString> notas;
    std::optional<qint64> idProducto;
    std::optional<bool> isObsequio;
    std::optional<qint64> descuento;  // percent
    std::optional<QString> foto;
    std::optional<qint64> factura;  // invoice id
    // Read from "item_costos" only when it is a JSON array; written as "costos".
    std::optional<std::vector<ItemCosto>> costos;

    static ItemFactura fromJson(const models::Json& json);
    models::Json toJson() const;  // 13 keys
};

struct Abono {
    std::optional<qint64> id;
    qint64 valor = 0;  // required
    QDateTime fecha;   // invalid when missing or unreadable ("Sin fecha")
    std::optional<QString> notas;
    QString estado;                 // required: "Pendiente" or "Pagado"
    bool recordatorio = false;      // required
    std::optional<qint64> factura;  // invoice id, given as an id or as the invoice's object

    static Abono fromJson(const models::Json& json);
    models::Json toJson() const;  // 7 keys
};

struct Factura {
    std::optional<qint64> id;
    QString numero;          // required
    QDateTime fecha;         // required
    QString estado;          // required
    qint64 total = 0;        // required
    qint64 totalAbonos = 0;  // required
    bool borrador = false;   // soft-deletion flag; missing gives false
    std::optional<QString> causa;
    Consultora consultora;           // required, nested
    std::optional<Cliente> cliente;  // nested, deciphered like any client
    std::vector<ItemFactura> items;  // missing gives an empty list
    std::vector<Abono> abonos;       // missing gives an empty list
    // A record the reader refused, kept in a list only so that she can find
    // it: its id, number and date as far as they read, nothing counted.
    bool ilegible = false;

    static Factura fromJson(const models::Json& json);
    // What of a refused record can be shown: never throws.
    static Factura ilegibleDe(const models::Json& json);
    models::Json toJson() const;  // 12 keys
};
