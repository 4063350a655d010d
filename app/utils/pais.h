#pragma once

#include <QChar>
#include <QString>
#include <vector>

// What differs between the countries she can sell in, in one table: money
// (symbol, separators, decimals kept), the product's price field, and the
// phone (dial prefix, flag, mask, length). Every rule by country reads it.
struct Pais {
    enum class CampoPrecio { Precio, Mxn, Pen };

    QString codigo;         // "CO", "MX", "PE"
    QString simboloMoneda;  // "$", "S/. "
    QChar separadorMiles;
    QChar separadorDecimal;
    int decimalesDinero = 0;        // what her money keeps: pesos whole, soles with céntimos
    bool signoTrasSimbolo = false;  // "$-1.234" rather than "-$1.234"
    CampoPrecio campoPrecio = CampoPrecio::Precio;
    const char* clavePrecio = "precio";  // the product's field in the backend
    QString etiquetaPrecio;              // the price column of the catalogue workbook
    QString prefijo;                     // "+57"
    QString bandera;                     // flag image resource
    QString mascaraTelefono;             // "XXX XXX XXXX"
    int digitosTelefono = 0;
    double unidadEjeVentas = 100000;  // step the sales chart's value axis is rounded to

    // The countries offered, in the order of the selectors.
    static const std::vector<Pais>& todos();
    // The country of exactly this code, or null.
    static const Pais* buscar(const QString& codigo);
    // The country of this code; any other code reads as Colombia.
    static const Pais& de(const QString& codigo);
    static const Pais& colombia();

    bool esPrecioNormal() const { return campoPrecio == CampoPrecio::Precio; }
    // A product's price field for this country (`precio`, `mxn` or `pen`).
    template <typename Producto>
    const auto& precioDe(const Producto& producto) const {
        return campoPrecio == CampoPrecio::Mxn ? producto.mxn
                                               : (campoPrecio == CampoPrecio::Pen ? producto.pen : producto.precio);
    }
};
