// The line price rules, without a screen: each case is a country, a price,
// the steps she takes on the form and what the fields then show and a save
// would send.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "screens/facturas/abono_campos.h"
#include "screens/facturas/abono_plan.h"
#include "screens/facturas/item_factura_precios.h"

namespace {

using Modo = ItemFacturaPrecios::Modo;
using Paso = std::function<void(ItemFacturaPrecios&)>;

// The expected results come in two groups because they can differ: a discount shown as "0" or left
// as unreadable text is sent as no discount at all on a new line.
struct PreciosCaso {
    const char* nombre;
    const char* pais;
    double precio;
    std::vector<Paso> pasos;
    const char* subtotal;   // as shown
    const char* descuento;  // as shown
    qint64 precioEnviado;
    std::optional<qint64> descuentoEnviado;
    qint64 subtotalEnviado;
};

// The step runs later, inside the test loop, so the lambda keeps the pointer itself; that works
// because the callers pass string literals, which live for the whole program.
Paso pasoCantidad(const char* t) {
    return [t](ItemFacturaPrecios& f) { f.cantidadEditada(QString::fromUtf8(t)); };
}
// Replaces the whole text in one edit. To imitate typing, a case lists several of these steps, one
// for each partial amount.
Paso pasoSubtotal(const char* t) {
    return [t](ItemFacturaPrecios& f) { f.subtotalEditado(QString::fromUtf8(t)); };
}
Paso pasoDescuento(const char* t) {
    return [t](ItemFacturaPrecios& f) { f.descuentoEditado(QString::fromUtf8(t)); };
}
Paso pasoSinDescuento(bool on) {
    return [on](ItemFacturaPrecios& f) { f.setSinDescuento(on); };
}
Paso pasoObsequio(bool on) {
    return [on](ItemFacturaPrecios& f) { f.setObsequio(on); };
}
// The limit of 100 is far above the quantities used in the cases, so the increment is not refused
// here.
Paso pasoMas() {
    return [](ItemFacturaPrecios& f) { f.incrementar(100); };
}

}  // namespace

// Runs each case on a fresh line, then compares the texts shown with the values a save would send.
TEST(LineaPrecios, NewLineRulesPerCountry) {
    // A new line starts with quantity 1. A discount lowers the subtotal: 3 × 40000 less 10% is
    // 108000. A subtotal under the full price becomes a discount, 90000 of 100000 being 10%, while
    // one above it raises the unit price, 120000 / 2 = 60000. With discounts switched off the
    // subtotal is divided instead, 100000 / 3 = 33333, and the typed 100000 is still what is sent.
    // Discounts are held between 0 and 100, and a rounded one, 11 for 80000 of 90000, does not
    // alter the typed subtotal.
    const std::vector<PreciosCaso> casos = {
        {"descuento tipeado",
         "CO",
         40000,
         {pasoCantidad("3"), pasoDescuento("10")},
         "$108.000",
         "10",
         40000,
         10,
         108000},
        {"descuento tipeado",
         "MX",
         40000,
         {pasoCantidad("3"), pasoDescuento("10")},
         "$108,000",
         "10",
         40000,
         10,
         108000},
        {"descuento tipeado",
         "PE",
         40000,
         {pasoCantidad("3"), pasoDescuento("10")},
         "S/. 108,000",
         "10",
         40000,
         10,
         108000},
        {"subtotal menor da descuento",
         "CO",
         50000,
         {pasoCantidad("2"), pasoSubtotal("90000")},
         "$90.000",
         "10",
         50000,
         10,
         90000},
        {"subtotal con signos",
         "CO",
         50000,
         {pasoCantidad("2"), pasoSubtotal("$90.000")},
         "$90.000",
         "10",
         50000,
         10,
         90000},
        {"subtotal mayor sube el precio",
         "CO",
         50000,
         {pasoCantidad("2"), pasoSubtotal("120000")},
         "$120.000",
         "0",
         60000,
         std::nullopt,
         120000},
        {"subtotal mayor sube el precio",
         "MX",
         50000,
         {pasoCantidad("2"), pasoSubtotal("120000")},
         "$120,000",
         "0",
         60000,
         std::nullopt,
         120000},
        {"sin descuento divide",
         "CO",
         50000,
         {pasoCantidad("3"), pasoSinDescuento(true), pasoSubtotal("100000")},
         "$100.000",
         "0",
         33333,
         std::nullopt,
         100000},
        {"obsequio guarda el precio",
         "CO",
         50000,
         {pasoCantidad("2"), pasoObsequio(true)},
         "$0",
         "0",
         50000,
         std::nullopt,
         0},
        {"obsequio deshecho",
         "CO",
         50000,
         {pasoCantidad("2"), pasoDescuento("10"), pasoObsequio(true), pasoObsequio(false)},
         "$90.000",
         "10",
         50000,
         10,
         90000},
        {"obsequio y mas recalcula",
         "CO",
         50000,
         {pasoObsequio(true), pasoMas()},
         "$100.000",
         "0",
         50000,
         std::nullopt,
         100000},
        {"descuento sobre 100", "CO", 50000, {pasoCantidad("2"), pasoDescuento("150")}, "$0", "100", 50000, 100, 0},
        {"descuento negativo",
         "CO",
         50000,
         {pasoCantidad("2"), pasoDescuento("-5")},
         "$100.000",
         "0",
         50000,
         std::nullopt,
         100000},
        {"descuento no numerico se queda",
         "CO",
         50000,
         {pasoCantidad("2"), pasoDescuento("1a")},
         "$100.000",
         "1a",
         50000,
         std::nullopt,
         100000},
        // Sol prices carry céntimos; the line keeps whole units, rounded half
        // away from zero.
        {"precio con decimales", "PE", 45.5, {}, "S/. 46", "", 46, std::nullopt, 46},
        {"precio con decimales", "PE", 45.9, {pasoCantidad("3")}, "S/. 138", "", 46, std::nullopt, 138},
        {"redondeo del descuento",
         "CO",
         30000,
         {pasoCantidad("3"), pasoSubtotal("80000")},
         "$80.000",
         "11",
         30000,
         11,
         80000},
        // Retyped key by key up to the full price: the discount of the
        // partial amounts on the way does not stay.
        {"precio completo retecleado",
         "CO",
         18900,
         {pasoSubtotal("1"), pasoSubtotal("18"), pasoSubtotal("189"), pasoSubtotal("1890"), pasoSubtotal("18900")},
         "$18.900",
         "0",
         18900,
         std::nullopt,
         18900},
        {"sin precio", "MX", 0, {pasoCantidad("2")}, "$0", "", 0, std::nullopt, 0},
        {"sin precio y subtotal",
         "MX",
         0,
         {pasoCantidad("2"), pasoSubtotal("5000")},
         "$5,000",
         "0",
         2500,
         std::nullopt,
         5000},
    };
    for (const PreciosCaso& c : casos) {
        SCOPED_TRACE(std::string(c.nombre) + " " + c.pais);
        ItemFacturaPrecios f(Modo::Nuevo, QString::fromUtf8(c.pais));
        // The price must be chosen before the steps run, since the rules that link quantity,
        // subtotal and discount depend on it.
        f.seleccionar(c.precio);
        for (const Paso& paso : c.pasos) paso(f);
        EXPECT_EQ(f.subtotal(), QString::fromUtf8(c.subtotal));
        EXPECT_EQ(f.descuento(), QString::fromUtf8(c.descuento));
        const auto v = f.valores();
        // Stops here if there is nothing to send, because the checks below dereference v.
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(v->precio, c.precioEnviado);
        EXPECT_EQ(v->descuento, c.descuentoEnviado);
        EXPECT_EQ(v->subtotal, c.subtotalEnviado);
    }
}

// A price missing for a country gives 0 and is not borrowed from another column: the Peruvian one
// is left unset here while the other two have values. A null product also gives 0.
TEST(LineaPrecios, CountryPriceTakesOnlyItsColumn) {
    Producto p;
    p.precio = 50000;
    p.mxn = 900;
    EXPECT_EQ(ItemFacturaPrecios::getPrecioProducto(&p, QStringLiteral("CO")), 50000);
    EXPECT_EQ(ItemFacturaPrecios::getPrecioProducto(&p, QStringLiteral("MX")), 900);
    EXPECT_EQ(ItemFacturaPrecios::getPrecioProducto(&p, QStringLiteral("PE")), 0);
    EXPECT_EQ(ItemFacturaPrecios::getPrecioProducto(nullptr, QStringLiteral("CO")), 0);
}

// Both ends hold without an error: the refused increment reports false and leaves the quantity and
// subtotal as they were, and the second decrement stays at 1 instead of reaching 0.
TEST(LineaPrecios, PlusStopsAtTheLimitAndMinusAtOne) {
    ItemFacturaPrecios f(Modo::Nuevo, QStringLiteral("CO"));
    f.seleccionar(1000);
    // The line starts at 1, so with a limit of 2 the first call moves it to the limit and the next
    // has no room.
    EXPECT_TRUE(f.incrementar(2));
    EXPECT_FALSE(f.incrementar(2));
    EXPECT_EQ(f.cantidad(), QStringLiteral("2"));
    EXPECT_EQ(f.subtotal(), QStringLiteral("$2.000"));
    f.decrementar();
    f.decrementar();
    EXPECT_EQ(f.cantidad(), QStringLiteral("1"));
}

// Typed without a price, so no rule rewrites the texts.
TEST(LineaPrecios, FieldChecks) {
    // The error texts are kept for both modes because the wording differs: an empty quantity and
    // an unreadable discount have one message on a new line and another on an edited one.
    struct Caso {
        Modo modo;
        const char* cantidad;
        const char* subtotal;
        const char* descuento;
        const char* errorCantidad;
        const char* errorSubtotal;
        const char* errorDescuento;
    };
    // The stock is 3, so a quantity of 3 passes and 4 does not. The highest amount accepted is
    // 1.000.000.000.000 itself. The text of twenty nines does not fit in 64 bits, yet it must
    // still be reported as too large and not as unreadable.
    const Caso casos[] = {
        {Modo::Nuevo, "", "$1", "", "Indica la cantidad", "", ""},
        {Modo::Edicion, "", "$1", "0", "Por favor ingrese la cantidad", "", ""},
        {Modo::Nuevo, "0", "$1", "", "Ingresa número válido", "", ""},
        {Modo::Edicion, "-2", "$1", "7", "Ingresa número válido", "", ""},
        {Modo::Nuevo, "1.5", "$1", "", "Ingresa número válido", "", ""},
        {Modo::Nuevo, "4", "$1", "", "Valor mayor al stock", "", ""},
        {Modo::Edicion, "4", "$1", "", "Valor mayor al stock", "", ""},
        {Modo::Nuevo, "3", "1a", "x", "", "Ingresa un valor válido", "Por favor ingrese un número válido"},
        {Modo::Edicion, "3", "abc", "x", "", "Ingresa un valor válido", "Ingresa número válido"},
        // Past the bound of every amount: refused at the field, naming it.
        {Modo::Nuevo, "3", "1000000000001", "", "", "El valor no puede ser mayor a $1.000.000.000.000", ""},
        {Modo::Edicion, "3", "99999999999999999999", "", "", "El valor no puede ser mayor a $1.000.000.000.000", ""},
        {Modo::Nuevo, "3", "$1.000.000.000.000", "", "", "", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.cantidad) + "|" + c.subtotal + "|" + c.descuento);
        ItemFacturaPrecios f(c.modo, QStringLiteral("CO"));
        f.cantidadEditada(QString::fromUtf8(c.cantidad));
        f.subtotalEditado(QString::fromUtf8(c.subtotal));
        // An empty discount in the table means the field is not touched, which is not the same as
        // editing it to an empty text.
        if (*c.descuento) f.descuentoEditado(QString::fromUtf8(c.descuento));
        EXPECT_EQ(f.errorCantidad(3), QString::fromUtf8(c.errorCantidad));
        EXPECT_EQ(f.errorSubtotal(), QString::fromUtf8(c.errorSubtotal));
        EXPECT_EQ(f.errorDescuento(), QString::fromUtf8(c.errorDescuento));
        // What she typed past the bound stays as she typed it.
        if (!f.errorSubtotal().isEmpty()) {
            // This also covers the unreadable texts "1a" and "abc": a refused subtotal is not
            // reformatted, so she can correct what she wrote.
            EXPECT_EQ(f.subtotal(), QString::fromUtf8(c.subtotal));
        }
    }
}

// One reader for the money typed on a receipt. The line's Subtotal is fed
// key by key as the form does; the instalment's Valor and the plan's first
// payment are checked as a save checks them.
TEST(LineaPrecios, EveryReceiptMoneyTextReadsAlike) {
    // One text goes through three checks, so a row holds three messages. They differ where the
    // fields have their own wording or limits, not in how the number is read.
    struct Caso {
        const char* texto;
        const char* errorSubtotal;
        std::optional<qint64> subtotalEnviado;
        const char* errorAbono;
        const char* errorPrimer;
    };
    const char* maximo = "El valor no puede ser mayor a $1.000.000.000.000";
    // Zero separates the three fields: a line may cost nothing and a first payment may be absent,
    // but an instalment must be above 0. The largest amount, 1000000000000, reads correctly in all
    // three, and the first payment then refuses it for exceeding the total of 100000. Decimals, a
    // minus sign and digits outside ASCII are refused everywhere.
    const Caso casos[] = {
        {"1.000,50", "Ingresa un valor sin decimales", std::nullopt, "Ingresa un valor sin decimales",
         "Ingresa un valor sin decimales"},
        {"-5", "El valor no puede ser negativo", std::nullopt, "El valor no puede ser negativo",
         "El valor no puede ser negativo"},
        {"", "Por favor ingrese el valor a cobrar", std::nullopt, "Por favor ingrese el valor",
         "Por favor ingrese el valor"},
        {"0", "", 0, "El valor del abono debe ser mayor a 0", ""},
        {"\u0665\u0660\u0660\u0660", "Ingresa un valor válido", std::nullopt, "Por favor ingrese un valor válido",
         "Por favor ingrese un valor válido"},
        {"1000000000001", maximo, std::nullopt, maximo, maximo},
        {"1000000000000", "", 1'000'000'000'000, "", "El valor no puede ser mayor al total de la factura"},
        {"25000", "", 25000, "", ""},
        {"$25.000", "", 25000, "", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        const QString texto = QString::fromUtf8(c.texto);
        ItemFacturaPrecios f(Modo::Nuevo, QStringLiteral("CO"));
        f.seleccionar(50000);
        // Choosing the product has already filled in a subtotal, so it is emptied first; otherwise
        // the typed characters would be added after it.
        f.subtotalEditado(QString());
        // Each character is appended to the text as last shown, not to the raw input, so the
        // grouping added on the way is read back too: "$2.500" followed by 0 becomes "$2.5000" and
        // must end as "$25.000".
        for (const QChar ch : texto) f.subtotalEditado(f.subtotal() + ch);
        EXPECT_EQ(f.errorSubtotal(), QString::fromUtf8(c.errorSubtotal));
        const auto v = f.valores();
        // Reduces the result to its subtotal so that a refused line, which has no values, compares
        // equal to an empty expectation.
        EXPECT_EQ(v ? std::optional<qint64>(v->subtotal) : std::nullopt, c.subtotalEnviado);
        EXPECT_EQ(
            AbonoCampos::errorValorAbono(AbonoCampos::textoDinero(texto, QStringLiteral("CO")), QStringLiteral("CO")),
            QString::fromUtf8(c.errorAbono));
        EXPECT_EQ(AbonoPlan::errorPrimerAbono(texto, 100000, QStringLiteral("CO")), QString::fromUtf8(c.errorPrimer));
    }
    // Her country's separators: in Mexico the comma groups and the point
    // starts the decimals.
    EXPECT_EQ(AbonoCampos::errorValorAbono(QStringLiteral("1,000.50"), QStringLiteral("MX")),
              QStringLiteral("Ingresa un valor sin decimales"));
    EXPECT_EQ(ItemFacturaPrecios::leerDinero(QStringLiteral("$1,000"), QStringLiteral("MX")), 1000);
}

// An edited line starts from what was saved, and the current price for her country may be absent.
// Unlike a new line, it sends a discount of 0 as a number.
TEST(LineaPrecios, EditedLineRules) {
    struct Caso {
        const char* nombre;
        // These are the values stored with the line; precioPais is the price found today, and it
        // is empty when there is none.
        qint64 cantidad, subtotalGuardado, precioGuardado;
        std::optional<qint64> descuentoGuardado;
        std::optional<double> precioPais;
        std::vector<Paso> pasos;
        const char* subtotal;
        const char* descuento;
        qint64 precioEnviado;
        qint64 descuentoEnviado;
    };
    // With a price, the rules work as on a new line: 25000 / 2 raises it to 12500, 18000 of 20000
    // gives 10%, and 10001 / 2 = 5000.5 rounds up to 5001. Changing the quantity keeps the saved
    // discount, so 3 × 50000 less 10% is 135000. Without a country price, neither quantity nor
    // subtotal recalculates anything and the stored 50000 is sent. Switching a gift off restores 2
    // × 50000. A quantity such as "2x" gives no basis for a discount, so it stays at 0.
    const std::vector<Caso> casos = {
        {"sube el precio", 2, 20000, 10000, std::nullopt, 10000, {pasoSubtotal("25000")}, "$25.000", "0", 12500, 0},
        {"baja sin bajar el precio",
         2,
         20000,
         10000,
         std::nullopt,
         10000,
         {pasoSubtotal("18000")},
         "$18.000",
         "10",
         10000,
         10},
        {"medio hacia arriba", 2, 10000, 5000, std::nullopt, 5000, {pasoSubtotal("10001")}, "$10.001", "0", 5001, 0},
        {"mismo precio", 2, 100000, 50000, std::nullopt, 50000, {pasoSubtotal("120000")}, "$120.000", "0", 60000, 0},
        {"descuento 0 se envia", 2, 100000, 50000, 0, 50000, {}, "$100.000", "0", 50000, 0},
        {"precio completo retecleado",
         2,
         90000,
         50000,
         10,
         50000,
         {pasoSubtotal("1"), pasoSubtotal("10000"), pasoSubtotal("100000")},
         "$100.000",
         "0",
         50000,
         0},
        {"cantidad recalcula", 2, 100000, 50000, 10, 50000, {pasoCantidad("3")}, "$135.000", "10", 50000, 10},
        {"sin fila no recalcula",
         2,
         100000,
         50000,
         std::nullopt,
         std::nullopt,
         {pasoCantidad("3"), pasoSubtotal("90000")},
         "$90.000",
         "0",
         50000,
         0},
        {"obsequio sin descuento se apaga",
         2,
         0,
         50000,
         std::nullopt,
         50000,
         {pasoObsequio(false)},
         "$100.000",
         "0",
         50000,
         0},
        {"cantidad no entera no calcula descuento",
         2,
         100000,
         50000,
         std::nullopt,
         50000,
         {pasoCantidad("2x"), pasoSubtotal("50000")},
         "$50.000",
         "0",
         50000,
         0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        ItemFacturaPrecios f(Modo::Edicion, QStringLiteral("CO"));
        // The case name is part of the test: a name that begins with "obsequio" loads the line as
        // a gift, so renaming a case can change what it checks.
        const bool regalo = std::string(c.nombre).rfind("obsequio", 0) == 0;
        // The saved line is loaded first, then today's price, and the steps come last so that they
        // act on both.
        f.cargarLinea(c.cantidad, c.subtotalGuardado, c.descuentoGuardado, regalo, c.precioGuardado);
        f.setPrecio(c.precioPais);
        for (const Paso& paso : c.pasos) paso(f);
        EXPECT_EQ(f.subtotal(), QString::fromUtf8(c.subtotal));
        EXPECT_EQ(f.descuento(), QString::fromUtf8(c.descuento));
        // Matched by its exact name, this case checks the shown texts and not the values to send;
        // the comparison must follow the name if it changes.
        if (std::string(c.nombre) == "cantidad no entera no calcula descuento") continue;
        // The stored price is handed over for the save; the case without a country price expects
        // it back unchanged as 50000.
        const auto v = f.valores(c.precioGuardado);
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(v->precio, c.precioEnviado);
        // The expectation is wrapped in an optional so that a missing discount fails here even
        // when 0 is expected.
        EXPECT_EQ(v->descuento, std::optional<qint64>(c.descuentoEnviado));
    }
}
