/*
 * Holds the country table and the lookups over it. The table is built once, at first use, and not
 * changed afterwards, so the references and pointers handed out stay valid while the program runs
 * normally.
 */
#include "utils/pais.h"

namespace {

std::vector<Pais> paisesTabla() {
    Pais co;
    co.codigo = QStringLiteral("CO");
    co.simboloMoneda = QStringLiteral("$");
    co.separadorMiles = u'.';
    co.separadorDecimal = u',';
    co.decimalesDinero = 0;
    co.signoTrasSimbolo = true;
    co.campoPrecio = Pais::CampoPrecio::Precio;
    co.clavePrecio = "precio";
    co.etiquetaPrecio = QStringLiteral("Precio normal");
    co.prefijo = QStringLiteral("+57");
    co.bandera = QStringLiteral(":/images/flags/co.png");
    co.mascaraTelefono = QStringLiteral("XXX XXX XXXX");
    co.digitosTelefono = 10;
    co.unidadEjeVentas = 100000;

    // Starts as a copy of Colombia: what is not set here, such as the "$" symbol, whole-number
    // money and the ten-digit phone mask, carries over. A change to `co` can therefore reach
    // Mexico.
    Pais mx = co;
    mx.codigo = QStringLiteral("MX");
    mx.separadorMiles = u',';
    mx.separadorDecimal = u'.';
    mx.signoTrasSimbolo = false;
    mx.campoPrecio = Pais::CampoPrecio::Mxn;
    mx.clavePrecio = "mxn";
    mx.etiquetaPrecio = QStringLiteral("Precio MXN");
    mx.prefijo = QStringLiteral("+52");
    mx.bandera = QStringLiteral(":/images/flags/mx.png");
    mx.unidadEjeVentas = 5000;

    // Copied from Mexico, not Colombia, so the comma for thousands, the point for decimals and the
    // sign before the symbol come from there.
    Pais pe = mx;
    pe.codigo = QStringLiteral("PE");
    pe.simboloMoneda = QStringLiteral("S/. ");
    pe.decimalesDinero = 2;
    pe.campoPrecio = Pais::CampoPrecio::Pen;
    pe.clavePrecio = "pen";
    pe.etiquetaPrecio = QStringLiteral("Precio PEN");
    pe.prefijo = QStringLiteral("+51");
    pe.bandera = QStringLiteral(":/images/flags/pe.png");
    pe.mascaraTelefono = QStringLiteral("XXX XXX XXX");
    pe.digitosTelefono = 9;
    pe.unidadEjeVentas = 1000;
    // Colombia must stay first, because `colombia()` takes the front entry as the fallback.
    return {co, mx, pe};
}

}  // namespace

const std::vector<Pais>& Pais::todos() {
    static const std::vector<Pais> paises = paisesTabla();
    return paises;
}

const Pais* Pais::buscar(const QString& codigo) {
    for (const Pais& pais : todos())
        if (pais.codigo == codigo) return &pais;
    return nullptr;
}

const Pais& Pais::colombia() { return todos().front(); }

const Pais& Pais::de(const QString& codigo) {
    // The lookup is exact, so "pe" or an empty code finds nothing and gives Colombia; callers must
    // trim and upper-case beforehand if needed.
    const Pais* pais = buscar(codigo);
    return pais ? *pais : colombia();
}
