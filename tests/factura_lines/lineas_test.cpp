// The new-line and edit-line forms against the stand-in: what reaches the
// backend, the receipt's total, and her stock after any sequence of adds,
// edits, deletes and retries.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "lineas_support.h"
#include "screens/facturas/edit_item_factura_screen.h"
#include "screens/facturas/item_factura_form.h"
#include "screens/facturas/item_factura_lineas.h"
#include "screens/facturas/new_item_factura_screen.h"
#include "services/http/service_exception.h"
#include "widgets/busy_button.h"
#include "widgets/controls.h"
#include "widgets/form_field.h"

using namespace lineas_test;

namespace {

class LineasFormTest : public LineasTest {
protected:
    void SetUp() override {
        LineasTest::SetUp();
        labial = producto("Labial Mate Rubí", 50000, 2);
        crema = producto("Crema Hidratante", 30000, 1);
        filaLabial = fila(labial, 10);
        filaCrema = fila(crema, 3);
        facturaId = seedFactura();
    }

    void escribir(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    // A new line through its form; answers whether it saved.
    bool agregar(long long filaId, std::function<void(ItemFacturaForm*)> llenar) {
        auto* screen = open(new NewItemFacturaScreen(leer(facturaId), inventario(filaId)));
        llenar(screen->form());
        return guardado(screen);
    }
    // A saved form takes itself off the stack, so it may be gone once the save ends.
    template <class Screen>
    static bool guardado(Screen* screen) {
        QPointer<Screen> vivo(screen);
        await(screen->guardarItem());
        return !vivo || vivo->isGuardado();
    }
    std::vector<json> lineasPosteadas() {
        std::vector<json> out;
        for (const json& r : requests("POST", "/items")) out.push_back(bodyOf(r));
        return out;
    }

    long long labial = 0, crema = 0, filaLabial = 0, filaCrema = 0, facturaId = 0;
};

}  // namespace

// A receipt of two lines: one whose discount was typed as a subtotal, one
// gift. Each line is sent once, listed once, and the total is their sum.
TEST_F(LineasFormTest, TwoLinesOneDiscountedOneGift) {
    ASSERT_TRUE(agregar(filaLabial, [&](ItemFacturaForm* f) {
        escribir(f->cantidadEdit(), QStringLiteral("2"));
        escribir(f->subtotalEdit(), QStringLiteral("90000"));
        EXPECT_EQ(f->subtotalEdit()->text(), QStringLiteral("$90.000"));
        EXPECT_EQ(f->descuentoEdit()->text(), QStringLiteral("10"));
        f->notasEdit()->setPlainText(QStringLiteral("tono 3"));
    }));
    EXPECT_EQ(lastSnack(), QStringLiteral("Item agregado correctamente"));
    // The receipt opened on its lines, and the spent form is gone from under it.
    EXPECT_EQ(pila().last(), QStringLiteral("ViewFacturaScreen"));
    EXPECT_FALSE(pila().contains(QStringLiteral("NewItemFacturaScreen")));

    ASSERT_TRUE(agregar(filaCrema, [&](ItemFacturaForm* f) { f->obsequioSwitch()->click(); }));

    const std::vector<json> posted = lineasPosteadas();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].dump(), json({{"factura", facturaId},
                                      {"producto", "Labial Mate Rubí"},
                                      {"idProducto", labial},
                                      {"cantidad", 2},
                                      {"precio", 50000},
                                      {"subtotal", 90000},
                                      {"isObsequio", false},
                                      {"descuento", 10},
                                      {"notas", "tono 3"}})
                                    .dump());
    EXPECT_EQ(posted[1].dump(), json({{"factura", facturaId},
                                      {"producto", "Crema Hidratante"},
                                      {"idProducto", crema},
                                      {"cantidad", 1},
                                      {"precio", 30000},
                                      {"subtotal", 0},
                                      {"isObsequio", true}})
                                    .dump());
    const json stored = bodyOf(requests("PUT", "/facturas/").back());
    EXPECT_FALSE(stored.contains("items"));  // the backend lists new lines itself
    EXPECT_EQ(stored["total"], 90000);
    // Only the total: the paid total as read would undo a payment stored since.
    EXPECT_FALSE(stored.contains("estado"));
    EXPECT_FALSE(stored.contains("totalAbonos"));
    EXPECT_EQ(leer(facturaId).items.size(), 2u);
    EXPECT_TRUE(stockLlega(filaLabial, 8));
    EXPECT_TRUE(stockLlega(filaCrema, 2));
}

// Zero or negative units are refused before anything is sent.
TEST_F(LineasFormTest, QuantityBelowOneIsRefused) {
    auto* nueva = open(new NewItemFacturaScreen(leer(facturaId), inventario(filaLabial)));
    escribir(nueva->form()->cantidadEdit(), QStringLiteral("0"));
    await(nueva->guardarItem());
    EXPECT_EQ(nueva->form()->cantidadField()->errorText(), QStringLiteral("Ingresa número válido"));
    escribir(nueva->form()->cantidadEdit(), QStringLiteral("11"));
    await(nueva->guardarItem());
    EXPECT_EQ(nueva->form()->cantidadField()->errorText(), QStringLiteral("Valor mayor al stock"));
    EXPECT_TRUE(requests("POST", "/items").empty());
}

// The edit form lets the quantity reach her stock on hand plus the line's
// own units, and no further: the plus stops there and a typed quantity
// above it is refused.
TEST_F(LineasFormTest, EditLimitedToStockPlusStoredQuantity) {
    const long long l = dev().seedId("items", {{"factura", facturaId},
                                               {"producto", "Crema Hidratante"},
                                               {"idProducto", crema},
                                               {"cantidad", 2},
                                               {"precio", 30000},
                                               {"subtotal", 60000}});
    Factura f = leer(facturaId);
    auto* screen = open(new EditItemFacturaScreen(f, f.items.at(0)));
    ASSERT_TRUE(waitFor([&] { return screen->inventario().has_value(); }));
    EXPECT_EQ(screen->disponible(), 5);
    for (int i = 0; i < 4; ++i) screen->form()->masButton()->click();
    EXPECT_EQ(screen->form()->cantidadEdit()->text(), QStringLiteral("5"));
    EXPECT_EQ(screen->form()->subtotalEdit()->text(), QStringLiteral("$150.000"));
    EXPECT_EQ(snack(), QStringLiteral("No hay stock suficiente: 5 producto(s) disponible(s)"));
    escribir(screen->form()->cantidadEdit(), QStringLiteral("6"));
    await(screen->guardarItem());
    EXPECT_EQ(screen->form()->cantidadField()->errorText(), QStringLiteral("Valor mayor al stock"));
    EXPECT_TRUE(requests("PUT", "/items/").empty());

    escribir(screen->form()->cantidadEdit(), QStringLiteral("5"));
    ASSERT_TRUE(guardado(screen));
    const json body = bodyOf(requestsTo("PUT", "/items/" + std::to_string(l)).back());
    EXPECT_EQ(body["cantidad"], 5);
    EXPECT_EQ(body["descuento"], 0);
    EXPECT_TRUE(stockLlega(filaCrema, 0));

    // A product she holds no row of: only the line's own units.
    const long long sinFila = producto("Sérum", 20000, 1);
    dev().seedId("items", {{"factura", facturaId},
                           {"producto", "Sérum"},
                           {"idProducto", sinFila},
                           {"cantidad", 2},
                           {"precio", 20000},
                           {"subtotal", 40000}});
    f = leer(facturaId);
    auto* otra = open(new EditItemFacturaScreen(f, f.items.back()));
    await(otra->cargarInventario());  // her stock read: none for this product
    otra->form()->masButton()->click();
    EXPECT_EQ(otra->form()->cantidadEdit()->text(), QStringLiteral("2"));
    EXPECT_EQ(snack(), QStringLiteral("No hay stock suficiente: 2 producto(s) disponible(s)"));
}

// Her stock after any sequence equals the stock before minus the units on
// the receipt's live lines, whatever failed and was tried again on the way.
TEST_F(LineasFormTest, StockAfterSequences) {
    enum class Op { Agregar, Editar, Eliminar };
    struct Paso {
        Op op;
        qint64 cantidad;    // units of the add or edit
        std::string falla;  // "METHOD path" failing once before this step; "" none
        bool reintentar;    // the step is pressed again after its failure
    };
    struct Caso {
        const char* nombre;
        std::vector<Paso> pasos;
        qint64 stockFinal;
        size_t lineas;
    };
    const std::vector<Caso> casos = {
        {"agregar", {{Op::Agregar, 2, "", false}}, 8, 1},
        {"agregar, falla el recibo, reintento", {{Op::Agregar, 2, "PUT /facturas/*", true}}, 8, 1},
        {"agregar, falla la relectura, reintento con otra cantidad",
         {{Op::Agregar, 2, "GET /facturas/*", false}, {Op::Agregar, 3, "", false}},
         7,
         1},
        {"agregar y editar", {{Op::Agregar, 2, "", false}, {Op::Editar, 4, "", false}}, 6, 1},
        {"editar, falla despues del PUT, reintento",
         {{Op::Agregar, 2, "", false}, {Op::Editar, 4, "GET /facturas/*", true}},
         6,
         1},
        {"editar dos veces",
         {{Op::Agregar, 1, "", false}, {Op::Editar, 3, "", false}, {Op::Editar, 2, "", false}},
         8,
         1},
        {"agregar y eliminar", {{Op::Agregar, 3, "", false}, {Op::Eliminar, 0, "", false}}, 10, 0},
        {"eliminar rechazado", {{Op::Agregar, 3, "", false}, {Op::Eliminar, 0, "DELETE /items/*", false}}, 7, 1},
        {"eliminar, falla el recibo, reintento",
         {{Op::Agregar, 3, "", false}, {Op::Eliminar, 0, "PUT /facturas/*", true}},
         10,
         0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        dev().seed(
            {{"inventarios",
              json::array(
                  {{{"id", filaLabial}, {"producto", labial}, {"consultora", ana.consultoraId}, {"cantidad", 10}}})}});
        facturaId = seedFactura();
        NewItemFacturaScreen* nueva = nullptr;
        EditItemFacturaScreen* edicion = nullptr;
        for (const Paso& p : c.pasos) {
            // The screens and the receipt are read before the failure is armed.
            std::optional<Factura> f;
            if (p.op == Op::Agregar && !nueva)
                nueva = open(new NewItemFacturaScreen(leer(facturaId), inventario(filaLabial)));
            if (p.op != Op::Agregar) f = leer(facturaId);
            if (p.op == Op::Editar) {
                edicion = open(new EditItemFacturaScreen(*f, f->items.at(0)));
                ASSERT_TRUE(waitFor([&] { return edicion->inventario().has_value(); }));
            }
            if (!p.falla.empty()) {
                const auto blank = p.falla.find(' ');
                dev().failPath(p.falla.substr(0, blank), p.falla.substr(blank + 1), 500, 1);
            }
            const int veces = p.reintentar ? 2 : 1;
            if (p.op == Op::Agregar) {
                escribir(nueva->form()->cantidadEdit(), QString::number(p.cantidad));
                bool ok = false;
                for (int i = 0; i < veces; ++i) ok = guardado(nueva);
                EXPECT_EQ(ok, p.falla.empty() || p.reintentar);
                if (ok) nueva = nullptr;
            } else if (p.op == Op::Editar) {
                escribir(edicion->form()->cantidadEdit(), QString::number(p.cantidad));
                bool ok = false;
                for (int i = 0; i < veces; ++i) ok = guardado(edicion);
                EXPECT_TRUE(ok);
            } else {
                for (int i = 0; i < veces; ++i) {
                    try {
                        await(ItemFacturaLineas::eliminar(*f, f->items.at(0)));
                    } catch (const ServiceException& e) {
                        EXPECT_FALSE(p.falla.empty());
                        if (p.falla.rfind("DELETE", 0) == 0) {
                            EXPECT_EQ(e.message(), QStringLiteral("Error al eliminar el item."));
                        }
                    }
                }
            }
            spin(50);
        }
        EXPECT_TRUE(stockLlega(filaLabial, c.stockFinal)) << "stock " << stock(filaLabial);
        const Factura final = leer(facturaId);
        EXPECT_EQ(final.items.size(), c.lineas);
        nav->popUntil([](const QString& route) { return route == QStringLiteral("/home"); });
        spin(20);
    }
}

// A refused delete returns no stock and writes no receipt.
TEST_F(LineasFormTest, RefusedDeleteChangesNothing) {
    const long long l = dev().seedId("items", {{"factura", facturaId},
                                               {"producto", "Labial Mate Rubí"},
                                               {"idProducto", labial},
                                               {"cantidad", 2},
                                               {"precio", 50000},
                                               {"subtotal", 100000}});
    dev().seed({{"facturas", json::array({{{"id", facturaId},
                                           {"numero", "00007"},
                                           {"fecha", "2025-03-10T15:00:00.000Z"},
                                           {"estado", "Pendiente"},
                                           {"total", 100000},
                                           {"totalAbonos", 0},
                                           {"consultora", ana.consultoraId}}})}});
    dev().failPath("DELETE", "/items/" + std::to_string(l), 404, 1);
    const Factura f = leer(facturaId);
    try {
        await(ItemFacturaLineas::eliminar(f, f.items.at(0)));
        ADD_FAILURE() << "el borrado rechazado no falló";
    } catch (const ServiceException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Error al eliminar el item."));
    }
    spin(200);
    EXPECT_EQ(stock(filaLabial), 10);
    EXPECT_TRUE(requests("PUT", "/facturas/").empty());

    // Accepted: the units come back and an issued receipt's state follows its total.
    const Factura despues = await(ItemFacturaLineas::eliminar(f, f.items.at(0)));
    EXPECT_TRUE(stockLlega(filaLabial, 12));
    EXPECT_EQ(despues.total, 0);
    EXPECT_EQ(despues.estado, QStringLiteral("Pagado"));
}

// A save that went through leaves a form that cannot save again, also when
// the receipt it opened is closed (for example after "Eliminar Recibo").
TEST_F(LineasFormTest, SavedFormCannotBeSubmittedAgain) {
    auto* nueva = open(new NewItemFacturaScreen(leer(facturaId), inventario(filaLabial)));
    QPointer<NewItemFacturaScreen> vivo(nueva);
    ASSERT_TRUE(guardado(nueva));
    ASSERT_EQ(pila().last(), QStringLiteral("ViewFacturaScreen"));
    nav->pop(true);  // the receipt closes
    spin(50);
    EXPECT_NE(pila().last(), QStringLiteral("NewItemFacturaScreen"));
    EXPECT_FALSE(vivo);
    EXPECT_EQ(requests("POST", "/items").size(), 1u);
}

// A line stored without its product (none, or id 0) cannot be saved: the
// save would write product 0 and its units could never go back.
TEST_F(LineasFormTest, ALineWithoutAProductIsRefusedAtItsProduct) {
    for (const json& idProducto : {json(nullptr), json(0)}) {
        SCOPED_TRACE(idProducto.dump());
        json linea = {
            {"factura", facturaId}, {"producto", "Envío"}, {"cantidad", 1}, {"precio", 8000}, {"subtotal", 8000}};
        if (!idProducto.is_null()) linea["idProducto"] = idProducto;
        const long long l = dev().seedId("items", linea);
        Factura f = leer(facturaId);
        ItemFactura item;
        for (const ItemFactura& i : f.items)
            if (i.id == l) item = i;
        auto* screen = open(new EditItemFacturaScreen(f, item));
        escribir(screen->form()->cantidadEdit(), QStringLiteral("1"));
        await(screen->guardarItem());
        EXPECT_EQ(screen->productoError(),
                  QStringLiteral("Este item no tiene un producto del inventario. Elimínalo y agrégalo de nuevo."));
        EXPECT_FALSE(screen->isGuardado());
        EXPECT_TRUE(requests("PUT", "/items/").empty());
        // Nothing of hers was looked up for it either.
        EXPECT_TRUE(requests("GET", "/inventarios").empty());
        nav->pop();
        spin(5);
    }
}

// A line stored whose receipt total could not be written (both forms): she
// reads that the line is stored and the total pending, leaving asks nothing,
// and the same button finishes the total with one write, the line not
// written again.
TEST_F(LineasFormTest, ALineStoredWhoseTotalFailedIsToldAsStored) {
    for (const bool nueva : {true, false}) {
        SCOPED_TRACE(nueva ? "nueva" : "editada");
        const long long id = seedFactura();
        const std::string ruta = "/facturas/" + std::to_string(id);
        if (!nueva)
            dev().seedId("items", {{"factura", id},
                                   {"producto", "Crema Hidratante"},
                                   {"idProducto", crema},
                                   {"cantidad", 1},
                                   {"precio", 30000},
                                   {"subtotal", 30000}});
        const Factura f = leer(id);
        dev().clearRequests();
        QWidget* screen = nullptr;
        std::function<QCoro::Task<>()> guardar;
        if (nueva) {
            auto* s = open(new NewItemFacturaScreen(f, inventario(filaLabial)));
            escribir(s->form()->cantidadEdit(), QStringLiteral("1"));
            screen = s;
            guardar = [s] { return s->guardarItem(); };
        } else {
            auto* s = open(new EditItemFacturaScreen(f, f.items.at(0)));
            ASSERT_TRUE(waitFor([&] { return s->inventario().has_value(); }));
            escribir(s->form()->cantidadEdit(), QStringLiteral("2"));
            screen = s;
            guardar = [s] { return s->guardarItem(); };
        }
        dev().failPath("PUT", ruta, 500, 1);
        await(guardar());
        EXPECT_EQ(snack(), QStringLiteral("El item quedó guardado, pero el total del recibo quedó pendiente. «%1» lo "
                                          "completa sin repetir el item.")
                               .arg(nueva ? QStringLiteral("Agregar Item") : QStringLiteral("Guardar Cambios")));
        if (!nueva) shot(QStringLiteral("item_guardado_total_pendiente"));
        EXPECT_FALSE(dynamic_cast<BackHandler*>(screen)->handleBack()) << "asked before leaving a stored line";
        EXPECT_EQ(nav->currentScreen(), screen);
        await(guardar());
        EXPECT_EQ(pila().last(), QStringLiteral("ViewFacturaScreen"));
        EXPECT_EQ(requests("POST", "/items").size() + requests("PUT", "/items/").size(), 1u);
        EXPECT_EQ(requestsTo("PUT", ruta).size(), 2u);  // the failed write and the one that stored the total
        EXPECT_EQ(leer(id).total, nueva ? 50000 : 60000);
        while (nav->count() > 1) nav->pop();
        spin(5);
    }
}
