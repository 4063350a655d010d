/*
 * Holds quantity, subtotal and discount as the texts the form shows and keeps them in step around
 * the unit price m_precio. A changed quantity or discount recalculates the subtotal; a typed
 * subtotal works the discount back instead. While m_precio has no value, neither calculation does
 * anything. Text that cannot be read is kept as typed so the error checks can name the problem,
 * and valores turns accepted texts into the numbers to store. Several rules differ between a new
 * line and an edited one.
 */
#include "screens/facturas/item_factura_precios.h"

#include <cmath>

#include "services/stock_lotes.h"
#include "utils/money.h"
#include "utils/pais.h"
#include "utils/utils.h"

ItemFacturaPrecios::ItemFacturaPrecios(Modo modo, QString pais) : m_modo(modo), m_pais(std::move(pais)) {
    if (m_modo == Modo::Nuevo) m_descuento.clear();
}

double ItemFacturaPrecios::getPrecioProducto(const Producto* producto, const QString& pais) {
    return stock::precioPais(producto, pais, false);
}

QString ItemFacturaPrecios::dinero(double amount, const QString& pais) {
    return Utils::formatCurrency(Money::redondear(amount, 0), 0, pais);
}

// Reads a whole number and nothing else: " 12 " gives 12, while "", "2.5", "3a" and a value too
// large for 64 bits give none. A minus sign is accepted, so callers check the range themselves.
std::optional<qint64> ItemFacturaPrecios::entero(const QString& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
}

Money::Lectura ItemFacturaPrecios::leerMonto(const QString& text, const QString& pais) {
    // The receipt keeps whole amounts in every country.
    return Money::leer(text, Pais::de(pais), 0);
}

std::optional<qint64> ItemFacturaPrecios::leerDinero(const QString& text, const QString& pais) {
    const Money::Lectura lectura = leerMonto(text, pais);
    if (!lectura.valor) return std::nullopt;
    return qint64(*lectura.valor);
}

QString ItemFacturaPrecios::agruparDinero(const QString& text, const QString& pais) {
    return Money::agrupar(text, Pais::de(pais), 0);
}

QString ItemFacturaPrecios::errorDinero(const QString& text, const QString& pais, const QString& requerido) {
    const Money::Lectura lectura = leerMonto(text, pais);
    if (!lectura.error.isEmpty()) return lectura.error;
    if (!lectura.valor) return requerido;  // empty, or only the symbol and separators
    return {};
}

void ItemFacturaPrecios::seleccionar(double precioPais) {
    m_precio = precioPais;
    m_cantidad = QStringLiteral("1");
    m_subtotal = dinero(precioPais);
}

// The stored amounts are written as they are, without calcularSubtotal, so opening a line does not
// change what it charges. m_precio is not touched here.
void ItemFacturaPrecios::cargarLinea(qint64 cantidad, qint64 subtotal, std::optional<qint64> descuento, bool obsequio,
                                     qint64 precioGuardado) {
    m_cantidad = QString::number(cantidad);
    m_subtotal = dinero(double(subtotal));
    m_descuento = QString::number(descuento.value_or(0));
    m_obsequio = obsequio;
    // Turning the gift off brings back the stored unit price, so a line
    // saved as a gift is charged again from its price.
    m_subtotalGuardado = QString::number(precioGuardado);
    m_descuentoGuardado = m_descuento;
}

void ItemFacturaPrecios::cantidadEditada(const QString& text) {
    m_cantidad = text;
    calcularSubtotal();
}

void ItemFacturaPrecios::subtotalEditado(const QString& text) {
    m_subtotal = text;
    // Empty or refused: left as typed, nothing worked back; the save says why.
    if (!leerDinero(text)) return;
    m_subtotal = agruparDinero(text, m_pais);
    // A decimal separator just typed: what follows is refused at the save,
    // and a rule rewriting the amount now would drop what she typed.
    if (m_subtotal.endsWith(Pais::de(m_pais).separadorDecimal)) return;
    if (m_modo == Modo::Edicion || !m_sinDescuento) calcularDescuentoDesdePrecio();
}

// Numbers out of range are pulled to the nearest end: 150 becomes 100 and -5 becomes 0; an emptied
// field becomes 0 too. Unreadable text such as "1x" stays and leaves the subtotal alone, for
// errorDescuento to refuse.
void ItemFacturaPrecios::descuentoEditado(const QString& text) {
    if (m_modo == Modo::Nuevo && m_sinDescuento) return;
    m_descuento = text;
    if (text.trimmed().isEmpty()) {
        m_descuento = QStringLiteral("0");
    } else {
        const std::optional<qint64> valor = entero(text);
        if (!valor) return;
        if (*valor < 0)
            m_descuento = QStringLiteral("0");
        else if (*valor > 100)
            m_descuento = QStringLiteral("100");
    }
    calcularSubtotal();
}

// Turning it on keeps the subtotal and drops the discount; turning it off works the discount back
// from the subtotal. With one unit priced 10000 and charged 8000, on gives 0 and off gives 20.
void ItemFacturaPrecios::setSinDescuento(bool on) {
    if (m_modo != Modo::Nuevo || on == m_sinDescuento) return;
    m_sinDescuento = on;
    if (on)
        m_descuento = QStringLiteral("0");
    else
        calcularDescuentoDesdePrecio();
}

void ItemFacturaPrecios::setObsequio(bool on) {
    // A repeated "on" must stop here, or the gift's zeros would overwrite the amounts saved for
    // turning it off.
    if (on == m_obsequio) return;
    m_obsequio = on;
    if (on) {
        m_subtotalGuardado = m_subtotal;
        m_descuentoGuardado = m_descuento;
        m_subtotal = dinero(0);
        m_descuento = QStringLiteral("0");
        return;
    }
    // The discount has to be back before calcularSubtotal runs, since it enters the result: 2
    // units at 10000 with 10 % give 18000 again. Without a price the saved subtotal stands.
    m_subtotal = dinero(double(leerDinero(m_subtotalGuardado.value_or(QStringLiteral("0"))).value_or(0)));
    m_descuento = m_descuentoGuardado.value_or(QStringLiteral("0"));
    calcularSubtotal();
}

bool ItemFacturaPrecios::incrementar(qint64 limite) {
    const qint64 actual = cantidadSuelta();
    if (actual >= limite) return false;
    m_cantidad = QString::number(actual + 1);
    calcularSubtotal();
    return true;
}

void ItemFacturaPrecios::decrementar() {
    const qint64 actual = cantidadSuelta();
    if (actual <= 1) return;
    m_cantidad = QString::number(actual - 1);
    calcularSubtotal();
}

// Three units at 10000 with 15 % give 30000 * 0.85 = 25500. A discount that cannot be read counts
// as 0, and a new line with an empty quantity keeps its subtotal.
void ItemFacturaPrecios::calcularSubtotal() {
    if (!m_precio) return;
    if (m_modo == Modo::Nuevo && m_cantidad.isEmpty()) return;
    double amount = double(cantidadSuelta()) * *m_precio;
    const qint64 descuento = entero(m_descuento).value_or(0);
    const bool aplica = m_modo == Modo::Edicion || !m_sinDescuento;
    if (aplica && descuento > 0) amount *= 1.0 - double(descuento) / 100.0;
    m_subtotal = dinero(amount);
}

void ItemFacturaPrecios::calcularDescuentoDesdePrecio() {
    if (!m_precio) return;
    qint64 cantidad = 0;
    if (m_modo == Modo::Nuevo) {
        if (m_sinDescuento || m_cantidad.isEmpty()) return;
        cantidad = cantidadSuelta();
    } else {
        const std::optional<qint64> estricta = entero(m_cantidad);
        if (!estricta) return;
        cantidad = *estricta;
    }
    const std::optional<qint64> escrito = leerDinero(m_subtotal);
    if (!escrito) return;
    const double full = double(cantidad) * *m_precio;
    const double typed = double(*escrito);
    if (full > typed) {
        // The percentage is rounded but the typed amount stays: 12345 out of 20000 is 38.275 %
        // off, shown as 38, and the subtotal is not redone as 12400.
        const double percent = Money::redondear((full - typed) / full * 100.0, 0);
        // An amount below zero would give more than 100, as -5000 out of 20000 gives 125; the full
        // price is then put back.
        if (percent >= 0 && percent <= 100) {
            m_descuento = QString::number(qint64(percent));
        } else {
            m_descuento = QStringLiteral("0");
            m_subtotal = dinero(full);
        }
    } else if (full < typed) {
        // She charges more than the catalogue price: no discount.
        m_descuento = QStringLiteral("0");
        m_subtotal = dinero(typed);
    } else {
        // The full price: no discount, whatever a partial amount typed on the
        // way gave.
        m_descuento = QStringLiteral("0");
    }
}

QString ItemFacturaPrecios::errorCantidad(qint64 limite) const {
    if (m_cantidad.isEmpty())
        return m_modo == Modo::Nuevo ? QStringLiteral("Indica la cantidad")
                                     : QStringLiteral("Por favor ingrese la cantidad");
    const std::optional<qint64> cantidad = entero(m_cantidad);
    // Nothing is sold in zero or fewer units, and a unit price cannot be
    // worked out of them.
    if (!cantidad || *cantidad < 1) return QStringLiteral("Ingresa número válido");
    if (*cantidad > limite) return QStringLiteral("Valor mayor al stock");
    return {};
}

QString ItemFacturaPrecios::errorSubtotal() const {
    return errorDinero(m_subtotal, m_pais, QStringLiteral("Por favor ingrese el valor a cobrar"));
}

QString ItemFacturaPrecios::errorDescuento() const {
    if (m_descuento.trimmed().isEmpty()) return {};
    const std::optional<qint64> descuento = entero(m_descuento);
    if (!descuento)
        return m_modo == Modo::Nuevo ? QStringLiteral("Por favor ingrese un número válido")
                                     : QStringLiteral("Ingresa número válido");
    if (*descuento < 0) return QStringLiteral("El descuento no puede ser menor a 0");
    if (*descuento > 100) return QStringLiteral("El descuento no puede ser mayor a 100");
    return {};
}

// Gives none unless the subtotal reads and the quantity is at least 1, which also keeps zero out
// of the division. An unreadable discount turns into 0 without notice, so the error checks have to
// run first.
std::optional<ItemFacturaPrecios::Valores> ItemFacturaPrecios::valores(qint64 precioGuardado) const {
    const std::optional<qint64> cantidad = entero(m_cantidad);
    const std::optional<qint64> subtotal = leerDinero(m_subtotal);
    if (!cantidad || *cantidad < 1 || !subtotal) return std::nullopt;
    const qint64 descuento = m_descuento.trimmed().isEmpty() ? 0 : entero(m_descuento).value_or(0);
    const double porUnidad = double(*subtotal) / double(*cantidad);
    Valores v;
    v.cantidad = *cantidad;
    v.subtotal = *subtotal;
    if (m_modo == Modo::Edicion) {
        // The stored price is raised but not lowered: with 10000 stored, 2 units for 24000 save
        // 12000, while for 15000 they keep 10000 and the discount accounts for the difference.
        v.precio = porUnidad > double(precioGuardado) ? qint64(Money::redondear(porUnidad, 0)) : precioGuardado;
        v.descuento = descuento;
        return v;
    }
    if (m_sinDescuento) {
        // With "Sin descuento" on, the unit price carries any reduction: 2 units for 15000 save
        // 7500. It is rounded, so 3 units for 10000 save 3333 while the subtotal stays 10000.
        v.precio = qint64(Money::redondear(porUnidad, 0));
        return v;
    }
    // A gift (subtotal 0) keeps the catalogue price as its unit price.
    const qint64 catalogo = qint64(Money::redondear(m_precio.value_or(0), 0));
    v.precio = porUnidad > double(catalogo) ? qint64(Money::redondear(porUnidad, 0)) : catalogo;
    // Below 1 the discount is left unset on a new line, where an edited one stores 0.
    if (descuento >= 1) v.descuento = descuento;
    return v;
}
