#pragma once

#include <QString>
#include <optional>

#include "models/catalogo.h"
#include "utils/money.h"

// The price rules of a receipt line, shared by the new-line and the edit-line
// forms: the country price, the subtotal from quantity, price and discount,
// the discount worked back from a typed subtotal, the gift switch and the
// unit price stored with the line. It holds the texts of the form's fields
// and changes them as the rules say; the forms only show them, so the rules
// are tested without a screen.
class ItemFacturaPrecios {
public:
    // A new line has the "Sin descuento" box, sends its discount only from 1
    // on and stores the catalogue price; an edited line has no box, always
    // sends its discount and starts from the line's stored price.
    enum class Modo { Nuevo, Edicion };

    // `pais` is her country's code, read once by the form.
    ItemFacturaPrecios(Modo modo, QString pais);

    // A product's price in her country, without standing in another
    // country's column for a missing one; 0 without product or price.
    static double getPrecioProducto(const Producto* producto, const QString& pais);
    // The amount written as money in `pais`'s format, whole units.
    static QString dinero(double amount, const QString& pais);
    // A whole number as typed (blanks around allowed), else none.
    static std::optional<qint64> entero(const QString& text);
    // A money text of a receipt form read by `pais`'s separators, as every
    // money field reads it (Money::leer), in whole units: a decimal part, a
    // sign, other text or a figure past the bound is refused with its reason.
    static Money::Lectura leerMonto(const QString& text, const QString& pais);
    // The amount of such a text; none when it is empty or refused.
    static std::optional<qint64> leerDinero(const QString& text, const QString& pais);
    // What a money field shows as she types: the amount grouped in `pais`'s
    // format, a decimal separator just typed kept; empty when the text does
    // not read.
    static QString agruparDinero(const QString& text, const QString& pais);
    // The check of a money field at a save: `requerido` for an empty text,
    // the reader's reason for a refused one, else empty.
    static QString errorDinero(const QString& text, const QString& pais, const QString& requerido);

    // The texts of the fields, as the form shows them.
    const QString& cantidad() const { return m_cantidad; }
    const QString& subtotal() const { return m_subtotal; }
    const QString& descuento() const { return m_descuento; }
    bool obsequio() const { return m_obsequio; }
    bool sinDescuento() const { return m_sinDescuento; }

    // A new line for a picked row: quantity 1, the subtotal at its price.
    void seleccionar(double precioPais);
    // An edited line as stored: its texts, with the price still unknown.
    void cargarLinea(qint64 cantidad, qint64 subtotal, std::optional<qint64> descuento, bool obsequio,
                     qint64 precioGuardado);
    // The country price of the line's stock row, once it is loaded.
    void setPrecio(std::optional<double> precioPais) { m_precio = precioPais; }

    // What she types, field by field.
    void cantidadEditada(const QString& text);
    void subtotalEditado(const QString& text);
    void descuentoEditado(const QString& text);  // validarDescuento
    void setSinDescuento(bool on);
    void setObsequio(bool on);
    // Plus and minus. `incrementar` answers false, changing nothing, when
    // the quantity already reached `limite`.
    bool incrementar(qint64 limite);
    void decrementar();

    void calcularSubtotal();
    void calcularDescuentoDesdePrecio();

    // The field checks of a save: an empty text when the field passes.
    QString errorCantidad(qint64 limite) const;
    QString errorSubtotal() const;
    QString errorDescuento() const;

    // What a save sends, once the checks passed.
    struct Valores {
        qint64 cantidad = 0;
        qint64 subtotal = 0;
        qint64 precio = 0;                // unit price
        std::optional<qint64> descuento;  // none: not sent
    };
    // `precioGuardado`: the line's stored unit price (an edited line).
    std::optional<Valores> valores(qint64 precioGuardado = 0) const;

private:
    qint64 cantidadSuelta() const { return entero(m_cantidad).value_or(0); }
    QString dinero(double amount) const { return dinero(amount, m_pais); }
    std::optional<qint64> leerDinero(const QString& text) const { return leerDinero(text, m_pais); }

    Modo m_modo;
    QString m_pais;
    QString m_cantidad;
    QString m_subtotal;
    QString m_descuento = QStringLiteral("0");
    bool m_obsequio = false;
    bool m_sinDescuento = false;
    std::optional<QString> m_subtotalGuardado;
    std::optional<QString> m_descuentoGuardado;
    std::optional<double> m_precio;
};
