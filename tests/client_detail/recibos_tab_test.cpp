// The receipts tab: filters by number, state and day bounds, and the totals
// of the receipts shown (annulled ones listed but never counted).
#include "client_detail_support.h"

namespace clientdetail {
namespace {

class RecibosTabTest : public ClientDetailTest {};

// One filter combination and what it must leave. An empty numero or an unset optional means that
// filter is not touched after the reset; saldo is ventas minus abonos in each row.
struct FiltroCase {
    const char* name;
    QString numero;
    std::optional<QString> estado;
    std::optional<QDate> inicio;
    std::optional<QDate> fin;
    QStringList numeros;  // shown, in order
    double ventas, abonos, saldo;
};

// The five live receipts sit around 10 March so that each day bound has a receipt just inside it
// and one just outside. One load serves the whole table, as filtering works on the receipts
// already held.
TEST_F(RecibosTabTest, FiltersAndTotalsOfTheReceiptsShown) {
    const Cliente eva = seedCliente({});
    // Stored dates are her wall-clock digits: the day shown is the one stored.
    seedFactura(eva, {{"numero", "00012"},
                      {"fecha", "2025-03-09T23:30:00.000Z"},
                      {"estado", "Pendiente"},
                      {"total", 100000},
                      {"totalAbonos", 30000}});  // 09/03 23:30
    // The first instant of the 10th: a start bound of that day must keep it while dropping the one
    // stored at 23:30 on the 9th.
    seedFactura(eva, {{"numero", "00120"},
                      {"fecha", "2025-03-10T00:00:00.000Z"},
                      {"estado", "Pagado"},
                      {"total", 80000},
                      {"totalAbonos", 50000}});  // 10/03 00:00
    // The last minute of the 10th, so an end bound taken as midnight at the start of that day
    // would lose it. Being annulled, it is listed but adds nothing to the sums.
    seedFactura(eva, {{"numero", "00021"},
                      {"fecha", "2025-03-10T23:59:00.000Z"},
                      {"estado", "Anulado"},
                      {"total", 50000},
                      {"totalAbonos", 10000},
                      {"causa", "Cliente desistió"}});  // 10/03 23:59
    seedFactura(eva, {{"numero", "00030"},
                      {"fecha", "2025-03-11T00:00:00.000Z"},
                      {"estado", "Borrador"},
                      {"total", 20000},
                      {"totalAbonos", 0}});  // 11/03 00:00
    // Lower-case "pagado" is found by the "Pagado" filter, yet the sums below take its 4000 of
    // instalments and not its full 10000.
    seedFactura(eva, {{"numero", "00044"},
                      {"fecha", "2025-03-12T15:00:00.000Z"},
                      {"estado", "pagado"},
                      {"total", 10000},
                      {"totalAbonos", 4000}});                                    // 12/03
    // The borrador flag is what hides this one; the receipt above whose estado is "Borrador" stays
    // listed and counted. Hence 5 loaded out of 6 seeded.
    seedFactura(eva, {{"numero", "00099"}, {"borrador", true}, {"total", 999}});  // deleted

    ViewClientScreen* screen = open(eva);
    ClienteRecibosTab* tab = screen->recibosTab();
    ASSERT_FALSE(tab->errorText().has_value());
    ASSERT_EQ(tab->facturas().size(), 5u);

    const QDate d10(2025, 3, 10);
    // With no filters, ventas is 100000 + 80000 + 20000 + 10000 = 210000. A receipt in state
    // "Pagado" counts as paid in full whatever its instalments say, so 00120 gives 80000 and not
    // 50000: abonos is 30000 + 80000 + 0 + 4000 = 114000, and saldo is 96000.
    const FiltroCase cases[] = {
        {"sin filtros", {}, {}, {}, {}, {"00044", "00030", "00021", "00120", "00012"}, 210000, 114000, 96000},
        {"fragmento de número", "12", {}, {}, {}, {"00120", "00012"}, 180000, 110000, 70000},
        {"el número no se recorta", " 12", {}, {}, {}, {}, 0, 0, 0},
        {"desde el día elegido", {}, {}, d10, {}, {"00044", "00030", "00021", "00120"}, 110000, 84000, 26000},
        {"hasta el día elegido, entero", {}, {}, {}, d10, {"00021", "00120", "00012"}, 180000, 110000, 70000},
        {"un solo día", {}, {}, d10, d10, {"00021", "00120"}, 80000, 80000, 0},
        {"estado sin importar mayúsculas",
         {},
         QStringLiteral("Pagado"),
         {},
         {},
         {"00044", "00120"},
         90000,
         84000,
         6000},
        {"anulado: listado, no sumado", {}, QStringLiteral("Anulado"), {}, {}, {"00021"}, 0, 0, 0},
        {"borrador: sumado", {}, QStringLiteral("Borrador"), {}, {}, {"00030"}, 20000, 0, 20000},
    };
    for (const FiltroCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The tab is shared by the cases, so without this reset one case's filters would narrow
        // the next.
        tab->limpiarFiltros();
        if (!c.numero.isEmpty()) tab->numeroField()->setText(c.numero);  // as she types
        if (c.estado) tab->setEstadoFiltro(c.estado);
        if (c.inicio) tab->setFechaInicio(c.inicio);
        if (c.fin) tab->setFechaFin(c.fin);
        QStringList shown;
        for (const Factura& f : tab->mostradas()) shown << f.numero;
        EXPECT_EQ(shown, c.numeros);
        EXPECT_DOUBLE_EQ(tab->totales().ventas, c.ventas);
        EXPECT_DOUBLE_EQ(tab->totales().abonos, c.abonos);
        EXPECT_DOUBLE_EQ(tab->totales().saldo, c.saldo);
        if (c.numeros.isEmpty()) {
            EXPECT_EQ(tab->emptyText(), "No hay recibos que coincidan con los filtros");
        }
    }

    // The last case left a state filter on, so getting back 5 receipts and a saldo of 96000 shows
    // that the reset really clears it.
    tab->limpiarFiltros();
    EXPECT_TRUE(tab->numeroField()->text().isEmpty());
    EXPECT_FALSE(tab->filtros().inicio.has_value());
    EXPECT_EQ(tab->mostradas().size(), 5u);
    EXPECT_DOUBLE_EQ(tab->totales().saldo, 96000);
}

// An empty client and a failed load both show no receipts; errorText is what tells them apart.
TEST_F(RecibosTabTest, NoReceiptsAndAFailedLoad) {
    const Cliente eva = seedCliente({});
    ViewClientScreen* screen = open(eva);
    EXPECT_TRUE(screen->recibosTab()->mostradas().empty());
    EXPECT_EQ(screen->recibosTab()->emptyText(), "No hay recibos registrados");
    EXPECT_EQ(screen->recibosTab()->list()->model()->rowCount(), 0);  // no totals row either

    // Set after the first screen has loaded, so the 500 meets the second screen's request.
    dev().failPath("GET", "/facturas", 500);
    ViewClientScreen* failed = open(eva);
    ASSERT_TRUE(failed->recibosTab()->errorText().has_value());
    EXPECT_EQ(*failed->recibosTab()->errorText(), "Error al conectar con el servidor.");
    // Filtering after a failed load must cope with having no receipts to filter.
    failed->recibosTab()->setNumeroFiltro("1");
    EXPECT_TRUE(failed->recibosTab()->mostradas().empty());
}

TEST_F(RecibosTabTest, ACardOpensTheReceiptFromTheClient) {
    const Cliente eva = seedCliente({});
    seedFactura(eva, {{"numero", "00007"}, {"total", 1000}});
    ViewClientScreen* screen = open(eva);
    // The argument is a position among the cards, not a receipt id; with a single receipt it is 0.
    screen->recibosTab()->abrirFactura(0);
    spin(5);
    ASSERT_NE(nav->currentScreen(), screen);
    EXPECT_EQ(nav->currentScreen()->objectName(), "ViewFacturaScreen");
    // Back to the client first, so that the new-receipt screen is also reached from her detail and
    // not from the receipt.
    nav->pop();
    spin(5);
    screen->recibosTab()->nuevaFactura();
    spin(5);
    EXPECT_EQ(nav->currentScreen()->objectName(), "NewFacturaScreen");
}

}  // namespace
}  // namespace clientdetail
