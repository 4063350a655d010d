// A new receipt: the client and date she chose, the next number of her
// numbering, and a second press after a failure that makes no second receipt.
#include <QLabel>
#include <QPushButton>

#include "config/settings.h"
#include "services/http/service_exception.h"
#include "support/dropping_proxy.h"
#include "support/test_env.h"
#include "widgets/date_pickers.h"

#include "screens/facturas/new_factura_screen.h"
#include "screens/facturas/view_factura_screen.h"
#include "services/cache_service.h"
#include "services/cliente_service.h"
#include "factura_screens_support.h"

namespace factura_screens {
namespace {

class NewFacturaTest : public FacturaScreenTest {
protected:
    Cliente cliente(json fields = json::object()) {
        const long long id = seedCliente(std::move(fields));
        const long long f = seedFactura({{"numero", "99999"}, {"borrador", true}, {"cliente", id}});
        return *leer(f).cliente;  // read back as the program reads a client
    }
    NewFacturaScreen* abrir(std::optional<Cliente> c) { return open(new NewFacturaScreen(std::move(c))); }
};

TEST_F(NewFacturaTest, APresetClientShowsAtOnceWithItsPhoneWhenItHasOne) {
    struct Case {
        const char* celular;
        bool linea;
    };
    for (const Case& c : {Case{"3001234567", true}, Case{"", false}}) {
        SCOPED_TRACE(c.celular);
        NewFacturaScreen* screen = abrir(cliente({{"celular", c.celular}}));
        EXPECT_EQ(screen->clienteTexto(), "Eva María Núñez Prada");
        auto* celular = screen->findChild<QLabel*>(QStringLiteral("clienteCelular"));
        EXPECT_EQ(celular->isVisibleTo(screen), c.linea);
        if (c.linea) {
            EXPECT_EQ(celular->text(), "Celular: 3001234567");
        }
        nav->pop();
        spin(5);
    }
    NewFacturaScreen* vacia = abrir(std::nullopt);
    EXPECT_EQ(vacia->clienteTexto(), "Seleccione un cliente");
}

TEST_F(NewFacturaTest, SiguienteNumbersAfterEveryReceiptOfHersAndOpensTheDraftOnItsHeader) {
    const Cliente eva = cliente();  // its receipt "99999" is deleted and still counts
    json rows = json::array();
    for (int i = 0; i < 40; ++i)
        rows.push_back({{"numero", "x"},
                        {"fecha", "2025-01-01T10:00:00.000Z"},
                        {"estado", i % 3 == 0   ? "Anulado"
                                   : i % 3 == 1 ? "Borrador"
                                                : "Pagado"},
                        {"total", 0},
                        {"totalAbonos", 0},
                        {"borrador", i % 2 == 0},
                        {"consultora", ana.consultoraId}});
    dev().seed({{"facturas", rows}});
    NewFacturaScreen* screen = abrir(eva);
    const QDateTime abierta = screen->fecha();
    screen->siguienteButton()->click();
    ASSERT_TRUE(waitFor([&] { return nav->currentScreen()->objectName() == "ViewFacturaScreen"; }));
    const json post = requestsTo("POST", "/facturas").at(0);
    const json body = bodyOf(post);
    EXPECT_EQ(body["numero"], "00042");
    EXPECT_EQ(body["estado"], "Borrador");
    EXPECT_EQ(body["cliente"], *eva.id);
    EXPECT_EQ(body["consultora"], ana.consultoraId);
    EXPECT_EQ(body["fecha"], models::formatWallClock(abierta));  // with the time it opened
    auto* detail = qobject_cast<ViewFacturaScreen*>(nav->currentScreen());
    EXPECT_EQ(detail->currentTab(), 0);
    EXPECT_FALSE(detail->origen().has_value());
    EXPECT_EQ(detail->factura().numero, "00042");
    EXPECT_FALSE(screen->isBusy());
    EXPECT_EQ(nav->depth(), 3);  // the new-receipt screen stays below
}

TEST_F(NewFacturaTest, WithoutAClientNothingIsSent) {
    NewFacturaScreen* screen = abrir(std::nullopt);
    screen->siguienteButton()->click();
    spin(20);
    EXPECT_EQ(snack(), "Por favor, seleccione un cliente");
    EXPECT_EQ(requestsTo("POST", "/facturas").size(), 0u);
}

TEST_F(NewFacturaTest, APickedDayIsItsMidnight) {
    NewFacturaScreen* screen = abrir(cliente());
    const QDate hoy = screen->fecha().date();
    auto picking = screen->seleccionarFecha();
    auto* picker = topDialog<CustomDatePickerDialog>();
    ASSERT_NE(picker, nullptr);
    picker->okButton()->click();  // the day already shown
    await(std::move(picking));
    EXPECT_EQ(screen->fecha(), QDateTime(hoy, QTime(0, 0)));
    EXPECT_EQ(screen->fechaTexto(), QStringLiteral("Fecha: ") + hoy.toString(u"dd/MM/yyyy"));
}

TEST_F(NewFacturaTest, ASecondPressAfterAFailedRefreshResumesWithTheReceiptAlreadyMade) {
    const Cliente eva = cliente();
    NewFacturaScreen* screen = abrir(eva);
    // The month's refresh counts the month first: that count fails, once
    // the receipt's own number was counted.
    dev().server().beforeNext("POST", "/facturas", [this] { dev().failPath("GET", "/facturas/count", 500, 1); });
    await(screen->guardarFactura());
    EXPECT_EQ(snack(), "Error al crear el recibo.");
    EXPECT_EQ(nav->currentScreen(), screen);
    ASSERT_TRUE(screen->creada().has_value());
    EXPECT_EQ(requestsTo("POST", "/facturas").size(), 1u);
    const std::optional<qint64> id = screen->creada()->id;

    // She changes the day, then presses again: the same receipt takes it.
    screen->setDia(QDate(2025, 2, 14));
    await(screen->guardarFactura());
    ASSERT_TRUE(waitFor([&] { return nav->currentScreen()->objectName() == "ViewFacturaScreen"; }));
    EXPECT_EQ(requestsTo("POST", "/facturas").size(), 1u);
    const json put = requests("PUT", "/facturas/").at(0);
    EXPECT_EQ(bodyOf(put)["fecha"], "2025-02-14T00:00:00.000");
    // Only what changed: a payment stored since the receipt was made stays.
    EXPECT_FALSE(bodyOf(put).contains("totalAbonos"));
    EXPECT_FALSE(bodyOf(put).contains("estado"));
    EXPECT_EQ(qobject_cast<ViewFacturaScreen*>(nav->currentScreen())->factura().id, id);
}

// "Siguiente" stores the draft but its answer is lost, and the look after
// it gets no list either: she reads that it may be stored. Left, and made
// again from a new form for the same client and day (another time of the
// day), the draft of the lost try is found instead of a second one made.
TEST_F(NewFacturaTest, ALostDraftMadeAgainFromANewFormIsFound) {
    testsupport::DroppingProxy proxy(dev().port());
    Settings::setInstance(testsupport::settingsFor(proxy.base()));
    const Cliente eva = cliente();
    NewFacturaScreen* screen = abrir(eva);
    const QDate dia = screen->fecha().date();
    proxy.dropAnswerTo("POST", "/facturas");
    dev().server().beforeNext("POST", "/facturas", [this] { dev().failPath("GET", "/facturas", 500, 1); });
    await(screen->guardarFactura());
    EXPECT_EQ(proxy.dropped(), 1);
    EXPECT_EQ(snack(), kTextoSinRespuesta);
    EXPECT_EQ(nav->currentScreen(), screen);
    shot(QStringLiteral("recibo_nuevo_respuesta_perdida"));
    nav->pop();
    spin(5);

    NewFacturaScreen* otra = abrir(eva);
    otra->setDia(dia);
    await(otra->guardarFactura());
    ASSERT_TRUE(waitFor([&] { return nav->currentScreen()->objectName() == "ViewFacturaScreen"; }));
    EXPECT_EQ(requestsTo("POST", "/facturas").size(), 1u);
    const json post = requestsTo("POST", "/facturas").at(0);
    EXPECT_EQ(qobject_cast<ViewFacturaScreen*>(nav->currentScreen())->factura().numero,
              QString::fromStdString(bodyOf(post)["numero"].get<std::string>()));
    Settings::setInstance(dev().settings());
}

}  // namespace
}  // namespace factura_screens
