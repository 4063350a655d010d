// Pictures of every screen of the receipt lines and instalments with
// demo-like data at 1280×720, 800×600 and 1600×1000, to look at. Taken only
// when VALDORA_SCREENSHOT_DIR names a folder.
#include <QDir>
#include <QLineEdit>
#include <QToolButton>
#include <QTest>

#include "lineas_support.h"
#include "screens/facturas/abono_widgets.h"
#include "screens/facturas/edit_abono_screen.h"
#include "screens/facturas/edit_item_factura_screen.h"
#include "screens/facturas/generar_abonos_screen.h"
#include "screens/facturas/item_factura_form.h"
#include "widgets/confirm_dialog.h"
#include "screens/facturas/new_abono_screen.h"
#include "screens/facturas/new_item_factura_screen.h"
#include "screens/facturas/select_inventario_screen.h"
#include "widgets/form_field.h"

using namespace lineas_test;

namespace {

// Works on the receipt fixture's seeded data, so the pictures show what the forms draw from real
// answers. It compares no images: the assertions only stop the run when a screen did not get into
// the state to be pictured.
class CapturasLineasTest : public LineasTest {
protected:
    void SetUp() override {
        m_dir = qEnvironmentVariable("VALDORA_SCREENSHOT_DIR");
        // The skip returns from here before the base set-up, so an ordinary run signs nobody in
        // and seeds nothing, and googletest then leaves out the test body.
        if (m_dir.isEmpty()) GTEST_SKIP() << "VALDORA_SCREENSHOT_DIR sin definir";
        QDir().mkpath(m_dir);
        LineasTest::SetUp();
    }
    // Saves the window as it stands at three sizes. The name carries only the width, as in
    // new_abono_800.png, so a fourth size needs a width of its own or it overwrites a picture. The
    // window stays at 1600×1000 afterwards, which is how the next screen opens.
    void capturar(const QString& nombre) {
        for (const QSize size : {QSize(1280, 720), QSize(800, 600), QSize(1600, 1000)}) {
            window->resize(size);
            // Lets the event loop lay out and repaint at the new size before the grab.
            spin(150);
            window->grab().save(QStringLiteral("%1/%2_%3.png").arg(m_dir, nombre).arg(size.width()));
        }
    }
    QString m_dir;
};

}  // namespace

TEST_F(CapturasLineasTest, AllScreens) {
    const char* nombres[] = {"Labial Mate Rubí Intenso",
                             "Base Líquida Cobertura Total 24h",
                             "Crema Hidratante Rosas",
                             "Perfume Floral Noche",
                             "Rímel Volumen Extremo",
                             "Sérum Vitamina C",
                             "Envío Express",
                             "Flete Nacional",
                             "Delineador Líquido",
                             "Kit Regalo Navidad"};
    // One category per name, by position. 99 is not among the categories the fixture seeds, so the
    // last product shows how an unknown one is drawn.
    const int categorias[] = {2, 2, 1, 3, 2, 1, 38, 38, 2, 99};
    std::vector<long long> filas;
    // Prices climb from 25000 to 90700 (25000 + 9 × 7300) and stock from 2 to 11 units, so the
    // rows differ.
    for (int i = 0; i < 10; ++i)
        filas.push_back(fila(producto(nombres[i], 25000 + i * 7300, categorias[i],
                                      {{"descripcion", "Acabado suave y de larga duración, ideal para el día a día."}}),
                             2 + i));
    // Only the stock row's id was kept, so the product's id is read back through it for the
    // receipt line.
    const long long labial = inventario(filas[0]).productoId().value_or(0);
    // The line is 2 × 50000 less 10 %, hence 90000, and the instalments of 40000 and 50000 cover
    // one paid and one pending with a reminder. The receipt's total is given outright, not added
    // up from these.
    const long long facturaId = seedFactura({{"estado", "Pendiente"}, {"total", 180000}},
                                            json::array({{{"producto", nombres[0]},
                                                          {"idProducto", labial},
                                                          {"cantidad", 2},
                                                          {"precio", 50000},
                                                          {"subtotal", 90000},
                                                          {"descuento", 10}}}),
                                            json::array({{{"valor", 40000},
                                                          {"fecha", "2025-03-10T00:00:00.000Z"},
                                                          {"estado", "Pagado"},
                                                          {"recordatorio", false},
                                                          {"notas", "Efectivo"}},
                                                         {{"valor", 50000},
                                                          {"fecha", "2025-04-10T00:00:00.000Z"},
                                                          {"estado", "Pendiente"},
                                                          {"recordatorio", true},
                                                          {"notas", ""}}}));
    const Factura f = leer(facturaId);

    auto* picker = open(new SelectInventarioScreen(f));
    // Without this wait the picture could catch the list still loading.
    ASSERT_TRUE(waitFor([&] { return !picker->isLoading(); }));
    capturar(QStringLiteral("select_inventario"));
    picker->searchField()->setText(QStringLiteral("lab"));
    capturar(QStringLiteral("select_inventario_busqueda"));
    // No seeded product name contains this text, which brings up the empty result.
    picker->searchField()->setText(QStringLiteral("xyz"));
    capturar(QStringLiteral("select_inventario_sin_resultados"));
    nav->pop();

    auto* nueva = open(new NewItemFacturaScreen(f, inventario(filas[1])));
    nueva->form()->cantidadEdit()->setFocus();
    capturar(QStringLiteral("new_item_factura"));
    // Leaving with a change asks first, on its safe answer.
    nueva->form()->incrementar();
    // Unlike pop(), back() lets the form ask about the unsaved unit added just above.
    nav->back();
    auto* salir = topDialog<ConfirmDialog>();
    ASSERT_NE(salir, nullptr);
    capturar(QStringLiteral("new_item_factura_salir"));
    salir->onAccionSecundaria();
    spin(20);
    nav->pop();

    auto* edicion = open(new EditItemFacturaScreen(f, f.items.at(0)));
    // The form opens before its stock is read, so the picture waits for that answer.
    ASSERT_TRUE(waitFor([&] { return edicion->inventario().has_value(); }));
    capturar(QStringLiteral("edit_item_factura"));
    nav->pop();

    // A line stored without its product, refused at its product.
    ItemFactura sinProducto = f.items.at(0);
    // Changed on a copy: the later screens still open from the receipt with its product intact.
    sinProducto.idProducto = 0;
    auto* huerfana = open(new EditItemFacturaScreen(f, sinProducto));
    await(huerfana->guardarItem());
    capturar(QStringLiteral("edit_item_factura_sin_producto"));
    nav->pop();

    open(new NewAbonoScreen(f));
    capturar(QStringLiteral("new_abono"));
    // The cast is unchecked and holds because the form opened just above is on top of the stack.
    auto* cero = static_cast<NewAbonoScreen*>(nav->currentScreen());
    cero->valorField()->edit()->setText(QStringLiteral("$0"));
    await(cero->guardarAbono());
    capturar(QStringLiteral("new_abono_cero"));
    nav->pop();

    // The second instalment seeded, the pending one with a reminder.
    auto* editar = open(new EditAbonoScreen(f, f.abonos.at(1), QStringLiteral("abonos")));
    editar->clienteToggle()->click();
    capturar(QStringLiteral("edit_abono"));
    nav->pop();

    auto* plan = open(new GenerarAbonosScreen(f));
    plan->cuotasField()->edit()->setText(QStringLiteral("6"));
    plan->primerAbonoField()->edit()->setText(QStringLiteral("$20.000"));
    plan->generarAbonos();
    plan->seleccionarFila(2);
    capturar(QStringLiteral("generar_abonos"));
    // The same screen generates again, from three instalments and a first one of 0, so this
    // picture also shows the earlier plan replaced.
    plan->cuotasField()->edit()->setText(QStringLiteral("3"));
    plan->primerAbonoField()->edit()->setText(QStringLiteral("0"));
    plan->generarAbonos();
    capturar(QStringLiteral("generar_abonos_tres"));
    // Stored, with the receipt's balance owed.
    dev().failPath("PUT", "/facturas/*", 500, 1);
    // The armed failure hits a single receipt write, so the picture shows the plan after a save
    // that could not update the receipt.
    await(plan->guardarAbonos());
    capturar(QStringLiteral("generar_abonos_guardados"));
}
