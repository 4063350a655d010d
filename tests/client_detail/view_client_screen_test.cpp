// The client detail's frame: "Devolver a Prospecto", the company and
// referrer rows, and the contact links.
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QScrollArea>
#include <QScrollBar>
#include <QGuiApplication>
#include <QPushButton>

#include "client_detail_support.h"
#include "services/storage_service.h"
#include "utils/clock.h"

namespace clientdetail {
namespace {

class ViewClientScreenTest : public ClientDetailTest {
protected:
    // A client with esProspecto false and a referral state, which is what gives the screen its
    // options menu and so the way back to prospect.
    Cliente convertida() { return seedCliente({{"estadoReferido", "concretado"}}); }
    // Requests that look up who referred a client.
    int referrerLookups() {
        // Counts the query parameters named prospecto, adding one for each match. Requests to the
        // same path that filter by something else add nothing.
        int n = 0;
        for (const auto& r : dev().requestsTo("/referidos"))
            for (const auto& p : r["params"]) n += p[0] == "prospecto";
        return n;
    }
};

// Follows a successful return to prospect from the dialog to the request, the cached list, the
// navigation and the message.
TEST_F(ViewClientScreenTest, DevolverWithoutReceiptsLeavesOnlyTheClientList) {
    const Cliente eva = convertida();
    // The cache is static and is filled by hand, list and owner together, so that the check at the
    // end can see it emptied.
    ClienteService::s_cachedClientes = std::vector<Cliente>{eva};
    ClienteService::s_cachedClientesConsultoraId = ana.consultoraId;
    ViewClientScreen* screen = open(eva);
    ASSERT_TRUE(screen->hasOptionsMenu());
    // The base screen and the detail. The wait below needs depth 1 with ClientesScreen on top, so
    // the detail has to be gone and not merely covered.
    ASSERT_EQ(nav->depth(), 2);

    // Not awaited, because the operation goes on only after the dialog is answered, and it is
    // answered a few lines below.
    screen->mostrarDialogoConvertirAProspecto();
    auto* confirm = topDialog<ConfirmDialog>();
    ASSERT_NE(confirm, nullptr);
    confirm->onConfirm();
    ASSERT_TRUE(waitFor([&] { return nav->depth() == 1 && nav->currentScreen()->objectName() == "ClientesScreen"; }));

    const json puts = requests("PUT", "/clientes/" + std::to_string(*eva.id));
    ASSERT_EQ(puts.size(), 1u);
    // Compared as text, so the body must hold exactly these two fields in this order; sending the
    // whole client would fail here.
    EXPECT_EQ(puts[0]["body"].get<std::string>(), R"({"esProspecto":true,"estadoReferido":"pendiente"})");
    EXPECT_FALSE(ClienteService::s_cachedClientes.has_value());
    EXPECT_EQ(snack(), "Cliente devuelto a prospecto exitosamente");
}

// Three separate ways to be refused, each with a freshly opened screen because the receipts are
// loaded per screen. The check at the end covers the three together: no PUT may have gone out.
TEST_F(ViewClientScreenTest, DevolverIsRefusedWhileReceiptsAreUnknownOrPresent) {
    const Cliente eva = convertida();

    {  // the receipts' load failed: she cannot know whether there are any
        SCOPED_TRACE("carga fallida");
        // Fails a single request, so the next block's receipts load normally.
        dev().failPath("GET", "/facturas", 500, 1);
        ViewClientScreen* screen = open(eva);
        ASSERT_TRUE(screen->recibosTab()->errorText().has_value());
        // Can be awaited, since this refusal ends with a message and opens no dialog that would
        // wait for an answer.
        await(screen->mostrarDialogoConvertirAProspecto());
        EXPECT_EQ(ModalOverlay::topmost(window.get()), nullptr);
        EXPECT_TRUE(snack().startsWith("No se pudieron cargar los recibos"));
    }
    {  // an annulled receipt still counts as a receipt
        SCOPED_TRACE("con recibos");
        seedFactura(eva, {{"estado", "Anulado"}});
        ViewClientScreen* screen = open(eva);
        // Left running without await, because this refusal is a modal that stays up until its
        // button is pressed below.
        screen->mostrarDialogoConvertirAProspecto();
        ModalOverlay* refusal = topDialog<ModalOverlay>();
        ASSERT_NE(refusal, nullptr);
        EXPECT_EQ(refusal->objectName(), "noSePuedeDevolver");
        auto* ok = refusal->findChild<QPushButton*>("entendido");
        ASSERT_NE(ok, nullptr);
        ok->click();
        EXPECT_TRUE(waitFor([&] { return ModalOverlay::topmost(window.get()) == nullptr; }));
    }
    {  // still loading
        SCOPED_TRACE("cargando");
        // The request is left without an answer, which keeps the receipts tab loading for as long
        // as the check needs.
        dev().failPath("GET", "/facturas", devserver::FailMode::Hang, 1);
        // open() cannot be used here: it waits for the receipts too, and would fail its
        // expectation on a load that never finishes.
        auto* screen = new ViewClientScreen(eva, 0);
        nav->push(screen);
        // Once the follow-up tab has finished, the receipts tab still loading is due to the held
        // request and not to a screen that has only just started.
        ASSERT_TRUE(waitFor([&] { return !screen->seguimientoTab()->isLoading(); }));
        ASSERT_TRUE(screen->recibosTab()->isLoading());
        await(screen->mostrarDialogoConvertirAProspecto());
        EXPECT_EQ(ModalOverlay::topmost(window.get()), nullptr);
        EXPECT_EQ(snack(), "Espera a que carguen los recibos del cliente.");
    }
    EXPECT_TRUE(requests("PUT", "/clientes").empty());
}

// When the server refuses the change, she must see the status code in the message and remain on
// the same screen object, not on a new copy of it.
TEST_F(ViewClientScreenTest, ARefusedDevolverKeepsTheScreen) {
    const Cliente eva = convertida();
    dev().failPath("PUT", "/clientes/*", 500);
    ViewClientScreen* screen = open(eva);
    screen->mostrarDialogoConvertirAProspecto();
    auto* confirm = topDialog<ConfirmDialog>();
    ASSERT_NE(confirm, nullptr);
    confirm->onConfirm();
    ASSERT_TRUE(waitFor([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), "Error al devolver a prospecto: el servidor respondió con un error (código 500).");
    EXPECT_EQ(nav->currentScreen(), screen);
}

// The menu needs both a non-empty estadoReferido and an esProspecto that is really false. The
// first case passes on the helper's default of false, while a null flag counts as unknown and
// hides the menu just as true does.
TEST_F(ViewClientScreenTest, OptionsOnlyForAConvertedClient) {
    struct Case {
        json fields;
        bool menu;
    } cases[] = {
        {{{"estadoReferido", "activo"}}, true},
        {{{"estadoReferido", ""}}, false},
        {{{"estadoReferido", nullptr}}, false},
        {{{"estadoReferido", "activo"}, {"esProspecto", nullptr}}, false},
        {{{"estadoReferido", "activo"}, {"esProspecto", true}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields.dump());
        // Built on the stack and not pushed, since hasOptionsMenu can be asked right after
        // construction, without waiting for the tabs to load.
        ViewClientScreen screen(seedCliente(c.fields), 0);
        EXPECT_EQ(screen.hasOptionsMenu(), c.menu);
    }
}

// A birthday in the current month wins over gender, so the first client gets the gift icon
// although she is a "Caballero". Otherwise "Caballero" gives the man, and "Dama" or a null gender
// gives the woman.
TEST_F(ViewClientScreenTest, HeaderBadgeByBirthdayAndGender) {
    // Taken from the app's clock rather than the system date, so the cases hold whatever day that
    // clock is set to.
    const QDate hoy = AppContext::instance().clock().now().date();
    // Pads the month to two digits: 3 gives 1990-03-01T00:00:00.000Z.
    auto dia = [](int month) { return QString("1990-%1-01T00:00:00.000Z").arg(month, 2, 10, QChar('0')); };
    const QString esteMes = dia(hoy.month());
    // The following month, wrapping at the end of the year: March gives 3 % 12 + 1 = 4 and
    // December gives 12 % 12 + 1 = 1. It can never equal the current one.
    const QString otroMes = dia(hoy.month() % 12 + 1);
    struct Case {
        json fields;
        const char* icon;
    } cases[] = {
        {{{"cumple", esteMes.toStdString()}, {"genero", "Caballero"}}, "card_giftcard"},
        {{{"cumple", otroMes.toStdString()}, {"genero", nullptr}}, "woman"},
        {{{"genero", "Dama"}}, "woman"},
        {{{"genero", "Caballero"}}, "man"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields.dump());
        ViewClientScreen screen(seedCliente(c.fields), 0);
        EXPECT_EQ(screen.badgeIcon(), c.icon);
    }
}

TEST_F(ViewClientScreenTest, CompanyAndReferrerRowsLoadOnce) {
    const long long empresa = dev().seed(
        {{"empresas",
          json::array({{{"nombre", "Lumbre SAS"}, {"consultora", ana.consultoraId}}})}})["empresas"][0]["id"];
    // The surname ends in a blank on purpose; the header is expected to show "Rosa Pérez" without
    // it.
    const Cliente madrina = seedCliente({{"nombres", "Rosa"}, {"apellidos", "Pérez "}});
    const Cliente eva = seedCliente({{"estadoReferido", "concretado"}, {"idEmpresa", empresa}});
    dev().seed(
        {{"referidos", json::array({{{"refiere", *madrina.id}, {"prospecto", *eva.id}, {"fecha", "2024-01-01"}}})}});

    ViewClientScreen* screen = open(eva);
    // Opening sections, changing tab and resizing are the actions that could rebuild the rows, so
    // they are done before the lookups are counted.
    screen->toggleSection("personal");
    screen->toggleSection("belleza");
    screen->setCurrentTab(2);
    window->resize(1000, 700);
    spin(20);
    const QStringList texts = screen->headerTexts();
    EXPECT_TRUE(texts.contains("Lumbre SAS"));
    EXPECT_TRUE(texts.contains("Rosa Pérez"));
    EXPECT_TRUE(texts.contains("No especificado"));  // no skin type
    EXPECT_EQ(screen->referidorLookups(), 1);
    EXPECT_EQ(referrerLookups(), 1);

    // A company that cannot be read shows its id; no referrer row without "concretado".
    const Cliente otra = seedCliente({{"estadoReferido", "activo"}, {"idEmpresa", 424242}});
    ViewClientScreen* second = open(otra);
    second->toggleSection("personal");
    EXPECT_TRUE(second->headerTexts().contains("ID: 424242"));
    EXPECT_EQ(second->referidorLookups(), 0);
    EXPECT_EQ(referrerLookups(), 1);  // none since the first screen's
}

TEST_F(ViewClientScreenTest, WithoutAnAppForTheLinkTheNumberIsCopiedAndSaid) {
    // Reports that no link can be opened, as on a computer with no application for it.
    struct NoHandler : LinkOpener {
        bool canOpen(const QUrl&) const override { return false; }
        bool open(const QUrl&) override { return false; }
    };
    // Replaces the recording opener set by SetUp; TearDown clears whichever one is in place.
    AppContext::instance().setLinkOpener(std::make_unique<NoHandler>());
    const Cliente eva = seedCliente({{"celular", "3001234567"}});
    ViewClientScreen* screen = open(eva);
    await(screen->abrirWhatsApp());
    // No country has been saved in this test, so the number gets the +57 prefix. The message must
    // end with the same text that was copied, so she can still read it off the screen.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("+57 3001234567"));
    EXPECT_TRUE(snack().startsWith(QStringLiteral("No se pudo abrir WhatsApp en este equipo.")));
    EXPECT_TRUE(snack().endsWith(QStringLiteral("+57 3001234567")));
    EXPECT_EQ(snackKind(), SnackKind::Warning);
}

// Only the digits of the stored mobile survive: "300 123-4567&x=1" becomes 30012345671, the last 1
// coming from "x=1". The country prefix goes in front, 57 by default and 52 after "MX" is saved.
TEST_F(ViewClientScreenTest, ContactLinksUseTheStoredCountryAndOnlyDigits) {
    const Cliente eva = seedCliente({{"celular", "300 123-4567&x=1"}});
    ViewClientScreen* screen = open(eva);
    await(screen->llamar());
    // Saved between two calls on the same open screen, so the second passes only if the country is
    // read at each call and not kept from when the screen was opened.
    await(StorageService::savePais("MX"));
    await(screen->llamar());
    await(screen->abrirWhatsApp());
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].toString(), "tel:+5730012345671");
    EXPECT_EQ(links[1].toString(), "tel:+5230012345671");
    // The WhatsApp link carries the number inside a longer address, where a surviving "&x=" would
    // be read as one more parameter.
    EXPECT_TRUE(links[2].toString().contains("5230012345671"));
    EXPECT_FALSE(links[2].toString().contains("&x="));

    // The phone action depends on the width: absent at 1200 and present at 800. The spin after
    // each resize lets the layout catch up before asking.
    window->resize(1200, 800);
    spin(20);
    EXPECT_FALSE(screen->hasPhoneAction());
    window->resize(800, 800);
    spin(20);
    EXPECT_TRUE(screen->hasPhoneAction());
}

}  // namespace
}  // namespace clientdetail

namespace clientdetail {
namespace {

// The data cards take the room they need, up to two fifths of the window,
// and the receipts tab scrolls as one column under them: its open filters
// keep their heights and the window is never pushed past its size.
TEST_F(ViewClientScreenTest, HeaderAndReceiptFiltersKeepTheirHeightsAtEverySize) {
    const Cliente eva = seedCliente({{"nombres", "Eva"},
                                     {"apellidos", "Núñez"},
                                     {"email", "eva@example.com"},
                                     {"direccion", "Calle 45"},
                                     {"barrio", "Chapinero"},
                                     {"ciudad", "Bogotá"},
                                     {"tipoPiel", "mixta"},
                                     {"necesidad", "Hidratación"}});
    // Numbers run from 00010 to 00015; six cards are enough to compete with the header and the
    // open filters for height.
    for (int i = 0; i < 6; ++i)
        seedFactura(eva, {{"numero", "0001" + std::to_string(i)},
                          {"fecha", "2025-03-12T15:00:00.000Z"},
                          {"estado", "Pendiente"},
                          {"total", 1000},
                          {"totalAbonos", 0}});
    ViewClientScreen* screen = open(eva);
    ASSERT_EQ(screen->recibosTab()->facturas().size(), 6u);
    screen->recibosTab()->setFiltrosOpen(true);
    auto* header = screen->findChild<QScrollArea*>(QStringLiteral("clienteHeader"));
    ASSERT_TRUE(header);
    for (const QSize size : {QSize(1600, 1000), QSize(1280, 720), QSize(800, 600)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        spin(50);
        // A layout whose minimum is larger than the size asked for would force the window to grow,
        // and this would then differ.
        EXPECT_EQ(window->size(), size);
        // Both cards closed fit whole at every size.
        EXPECT_EQ(header->verticalScrollBar()->maximum(), 0);
        for (auto* input : screen->recibosTab()->findChildren<QLineEdit*>()) {
            // Fields that are not on display are skipped, as their height says nothing about the
            // layout.
            if (input->isVisible()) {
                EXPECT_GE(input->height(), input->sizeHint().height());
            }
        }
        auto* estado = screen->recibosTab()->findChild<QComboBox*>(QStringLiteral("reciboEstado"));
        ASSERT_TRUE(estado);
        EXPECT_GE(estado->height(), estado->sizeHint().height());
    }
    // Opened, the personal card gets the room it needs at 1600x1000.
    screen->toggleSection(QStringLiteral("personal"));
    window->resize(1600, 1000);
    spin(50);
    // The height the content asks for. The header must reach it, or 400, two fifths of the
    // 1000-high window, if the content asks for more.
    const int natural = header->widget()->sizeHint().height();
    EXPECT_GE(header->height(), std::min(natural, 400));
    EXPECT_GT(header->height(), 140);
    // Closed again, it gives the room back: the tabs come up under it.
    const int opened = header->height();
    screen->toggleSection(QStringLiteral("personal"));
    spin(50);
    EXPECT_LT(header->height(), opened);
    // Closed, the header is exactly as tall as its content: no blank strip is left under it and
    // nothing is cut off.
    EXPECT_EQ(header->height(), header->widget()->sizeHint().height());
    EXPECT_EQ(header->verticalScrollBar()->maximum(), 0);
}

}  // namespace
}  // namespace clientdetail

namespace clientdetail {
namespace {

// Walking the receipts with the arrows brings each card into view in the
// tab's column.
TEST_F(ViewClientScreenTest, ArrowsThroughTheReceiptsScrollTheColumn) {
    const Cliente eva = seedCliente({{"nombres", "Eva"}, {"apellidos", "Núñez"}});
    for (int i = 0; i < 6; ++i)
        seedFactura(eva, {{"numero", "0002" + std::to_string(i)},
                          {"fecha", "2025-03-12T15:00:00.000Z"},
                          {"estado", "Pendiente"},
                          {"total", 1000},
                          {"totalAbonos", 0}});
    ViewClientScreen* screen = open(eva);
    // The smallest size used here, with the filters open above the cards, so the last of the six
    // receipts starts out of view.
    window->resize(800, 600);
    screen->recibosTab()->setFiltrosOpen(true);
    spin(50);
    QListView* list = screen->recibosTab()->list();
    QScrollArea* column = screen->recibosTab()->scrollArea();
    // The list gets the focus and starts at row 0, so five presses of Down must end at row 5, the
    // last receipt.
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(list->model()->index(0, 0));
    for (int i = 0; i < 5; ++i) QTest::keyClick(list, Qt::Key_Down);
    spin(20);
    EXPECT_EQ(list->currentIndex().row(), 5);
    // The scrolling has to happen in the tab's outer column, not inside the list itself.
    EXPECT_GT(column->verticalScrollBar()->value(), 0);
    const QRect card = list->visualRect(list->currentIndex());
    // visualRect answers in the list's own coordinates, so the corner is translated to the
    // column's visible area before being compared with it.
    const QPoint top = list->viewport()->mapTo(column->viewport(), card.topLeft());
    EXPECT_GE(top.y(), 0);
    // At least the upper half of the card must be in view: in a 300-high area, a card 100 high may
    // start no lower than 250.
    EXPECT_LE(top.y() + card.height() / 2, column->viewport()->height());
}

}  // namespace
}  // namespace clientdetail
