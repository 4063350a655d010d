/*
 * Prepares each sales screen test and puts orders, lots, invoice lines and cost links on the test
 * server for it. SetUp replaces the app's openers and known folders, then signs in, and the seeded
 * orders, inventory row and invoice belong to that account. The seeding helpers feed each other: a
 * lot needs an order's id, and a link needs the ids of a line and a lot. The inventory row and the
 * invoice are created on first use and then shared by later calls.
 */
#pragma once
// The sales analytics screens' tests: the common screen fixture with doubles
// of the file and link openers, folders of the test's own, and a month of
// sold items whose lines are linked to cost lots on the stand-in.
#include <QLabel>
#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/app_context.h"
#include "platform/file_opener.h"
#include "platform/link_opener.h"
#include "providers/pais_provider.h"
#include "screens/common/screen_links.h"
#include "support/await.h"
#include "support/platform_fakes.h"
#include "support/screen_test.h"
#include "support/temp_folder.h"
#include "utils/xlsx_reader.h"
#include "widgets/modal_overlay.h"

namespace ventastest {

using json = nlohmann::ordered_json;
using testsupport::await;
using testsupport::spin;
using testsupport::waitFor;
using Account = testsupport::DevServerFixture::Account;

class VentasTest : public testsupport::ScreenTest {
protected:
    explicit VentasTest(QSize size = QSize(1280, 720)) : ScreenTest(size) {}

    void SetUp() override {
        ScreenTest::SetUp();
        // The provider is a singleton, so a country chosen in another test would carry over. It is
        // reset here and again in TearDown.
        PaisProvider::instance().resetForTesting();
        folders.useAsKnownFolders();
        auto opener = std::make_unique<testsupport::FakeFileOpener>(&opened);
        // The plain pointer is taken before the move, because the unique_ptr is empty afterwards.
        // AppContext owns the fake from then on.
        fileOpener = opener.get();
        AppContext::instance().setFileOpener(std::move(opener));
        auto links = std::make_unique<testsupport::FakeLinkOpener>(&links_);
        linkOpener = links.get();
        AppContext::instance().setLinkOpener(std::move(links));
        // Must come before any seeding, since the helpers write ana.consultoraId into their
        // records.
        ana = signIn();
    }
    void TearDown() override {
        // The base is torn down first, so whatever it still runs finds the fakes in place. They
        // must then go, because AppContext outlives this object and the fakes hold pointers to its
        // vectors.
        ScreenTest::TearDown();
        AppContext::instance().setFileOpener(nullptr);
        AppContext::instance().setLinkOpener(nullptr);
        AppContext::instance().setKnownFolders(nullptr);
        PaisProvider::instance().resetForTesting();
    }

    long long seedId(const std::string& collection, const json& record) { return dev().seedId(collection, record); }

    long long seedOrden(const std::string& numero) {
        return seedId("ordens", {{"numero", numero},
                                 {"fecha", "2026-02-01T10:00:00.000Z"},
                                 {"descuento", 30},
                                 {"consultora", ana.consultoraId}});
    }
    // The first call also creates the product and its inventory row, and later calls reuse that
    // row. The name given goes only on the lot; the product stays "Labial". Each lot says 10 units
    // and 0 sold, whatever is linked to it later.
    long long seedLote(long long orden, double costo, const std::string& nombre = "Labial") {
        if (!fila) {
            const long long producto = seedId("productos", {{"nombre", "Labial"}, {"precio", 10000}, {"codigo", 1001}});
            fila = seedId("inventarios", {{"producto", producto}, {"consultora", ana.consultoraId}, {"cantidad", 50}});
        }
        return seedId("costos", {{"fecha", "2026-02-01T10:00:00.000Z"},
                                 {"cantidad", 10},
                                 {"inventario", fila},
                                 {"orden", orden},
                                 {"costo", costo},
                                 {"precio", 10000},
                                 {"nombreProducto", nombre},
                                 {"descuento", 30},
                                 {"estado", "agregado"},
                                 {"vendidos", 0}});
    }
    // An invoice line; its id.
    long long seedLinea(const std::string& producto, long long cantidad) {
        // Zero means no invoice yet. Lines seeded later join the same one, and its total stays 0.
        if (!factura)
            factura = seedId("facturas", {{"numero", "00001"},
                                          {"consultora", ana.consultoraId},
                                          {"fecha", "2026-03-05T10:00:00.000Z"},
                                          {"estado", "Pagado"},
                                          {"total", 0},
                                          {"totalAbonos", 0}});
        return seedId("items", {{"factura", factura}, {"producto", producto}, {"cantidad", cantidad}});
    }
    // Writes just the link and leaves the lot's count of sold units alone. The order number is
    // stored as given, so the caller must pass the one that belongs to the lot.
    void seedLink(long long linea, long long lote, long long cantidad, const std::string& orden) {
        seedId("item-costos", {{"item", linea},
                               {"costo", lote},
                               {"cantidad", cantidad},
                               {"fecha", "2026-03-05T10:00:00.000Z"},
                               {"numeroOrden", orden}});
    }

    // A month of `n` products "Producto 01"…, the k-th selling n+1-k units at
    // 10,000 (largest first), each line linked to one lot of order "A-1" at
    // unit cost 4,000.
    ScreenLinks::VentasItems seedMes(int n) {
        // With n = 3, the products sell 3, 2 and 1 units, for subtotals of 30,000, 20,000 and
        // 10,000.
        const long long orden = seedOrden("A-1");
        const long long lote = seedLote(orden, 4000);
        auto items = std::make_shared<json>(json::array());
        for (int k = 1; k <= n; ++k) {
            char nombre[32];
            // The padding to two digits makes alphabetical order match the order of creation up to
            // 99.
            std::snprintf(nombre, sizeof nombre, "Producto %02d", k);
            const long long cantidad = n + 1 - k;
            const long long linea = seedLinea(nombre, cantidad);
            seedLink(linea, lote, cantidad, "A-1");
            // Product ids start at 101 and are made up here; no such products are seeded. The
            // invoice id is already set because seedLinea ran first.
            items->push_back({{"idProducto", 100 + k},
                              {"producto", nombre},
                              {"precio", 10000},
                              {"descuento", 0},
                              {"factura", factura},
                              {"cantidad", cantidad},
                              {"subtotal", cantidad * 10000},
                              {"clientes", json::array()},
                              {"ids", {linea}}});
        }
        return items;
    }

    // Counts the requests made so far, so a test can compare the number before and after a step.
    size_t costRequests() { return requestsTo("GET", "/item-costos").size(); }

    // The text of the open export outcome dialog ("" when none).
    QString outcomeText() {
        auto* dialog = topDialog<ModalOverlay>(2000);
        // A missing dialog and a dialog without the label both give an empty string, so an empty
        // result does not tell which it was.
        if (!dialog) return {};
        auto* text = dialog->findChild<QLabel*>("exportOutcomeText");
        return text ? text->text() : QString();
    }
    // Where that dialog says the file was saved ("" when it does not say).
    QString outcomePath() {
        auto* dialog = topDialog<ModalOverlay>(2000);
        auto* where = dialog ? dialog->findChild<QLabel*>("exportOutcomePath") : nullptr;
        return where ? where->text() : QString();
    }

    Account ana;
    // These two ids are 0 until first needed. GoogleTest builds a new fixture object for each
    // test, so no test sees another's rows.
    long long fila = 0;
    long long factura = 0;
    testsupport::TempFolder folders;
    // The fakes are given the addresses of these two lists, which is why they belong to the
    // fixture and not to SetUp.
    std::vector<QString> opened;
    std::vector<QUrl> links_;
    // Borrowed pointers, valid only until TearDown clears the openers.
    testsupport::FakeFileOpener* fileOpener = nullptr;
    testsupport::FakeLinkOpener* linkOpener = nullptr;
};

}  // namespace ventastest
