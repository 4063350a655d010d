#pragma once
// The client detail against the stand-in: the common screen fixture with
// Ana signed in and a recording link opener.
#include <QLineEdit>
#include <QListView>
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/app_context.h"
#include "platform/link_opener.h"
#include "screens/clients/cliente_recibos_tab.h"
#include "screens/clients/cliente_referidos_tab.h"
#include "screens/clients/cliente_seguimiento_tab.h"
#include "screens/clients/view_client_screen.h"
#include "services/cliente_service.h"
#include "support/await.h"
#include "support/platform_fakes.h"
#include "support/screen_test.h"
#include "widgets/confirm_dialog.h"
#include "widgets/modal_overlay.h"
#include "widgets/controls.h"
#include "widgets/theme.h"

namespace clientdetail {

using json = nlohmann::ordered_json;
using testsupport::await;
using Account = testsupport::DevServerFixture::Account;

using testsupport::spin;
using testsupport::waitFor;

using RecordingLinks = testsupport::FakeLinkOpener;

class ClientDetailTest : public testsupport::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        AppContext::instance().setLinkOpener(std::make_unique<RecordingLinks>(&links));
        ana = signIn();
    }
    void TearDown() override {
        ScreenTest::TearDown();
        // The opener holds the address of links, a member of this fixture, so it is dropped here
        // before the fixture is destroyed.
        AppContext::instance().setLinkOpener(nullptr);
    }

    // A plain client record of Ana's, as the detail is given it.
    Cliente seedCliente(json fields) {
        json row = {{"nombres", "Eva"},
                    {"apellidos", "Núñez"},
                    {"celular", "300 123 4567"},
                    {"fijo", ""},
                    {"idConsultora", ana.consultoraId},
                    {"esProspecto", false}};
        // A call with {} arrives as a null json, which update() would reject by throwing, so the
        // defaults then stand alone.
        if (fields.is_object()) row.update(fields);
        return Cliente::fromPlainJson(dev().seedOne("clientes", row));
    }
    // Needs a client that already has an id, as seedCliente returns; fields given by the test
    // replace these defaults key by key.
    long long seedFactura(const Cliente& c, json fields) {
        json row = {{"numero", "00001"},     {"fecha", "2025-03-10T15:00:00.000Z"},
                    {"estado", "Pendiente"}, {"total", 0},
                    {"totalAbonos", 0},      {"borrador", false},
                    {"causa", nullptr},      {"consultora", ana.consultoraId},
                    {"cliente", *c.id}};
        if (fields.is_object()) row.update(fields);
        return dev().seedId("facturas", row);
    }
    long long seedTarea(const Cliente& c, json fields) {
        json row = {{"fecha", "2025-01-10T15:00:00.000Z"},
                    {"nombre", "Seguimiento"},
                    {"tipo", "llamada"},
                    {"estado", "agendar"},
                    {"cliente", *c.id},
                    {"consultora", ana.consultoraId},
                    {"categoria", "postventa"},
                    {"resultado", nullptr},
                    {"descripcion", ""},
                    {"idPedido", 0},
                    {"numeroPedido", ""}};
        if (fields.is_object()) row.update(fields);
        return dev().seedId("tareas", row);
    }

    // Waits for three tabs plus the company and referrer lookups. A load that never ends fails the
    // expectation here, though the screen is still returned.
    ViewClientScreen* open(const Cliente& c) {
        auto* screen = new ViewClientScreen(c, 0);
        nav->push(screen);
        EXPECT_TRUE(waitFor([screen] {
            return !screen->recibosTab()->isLoading() && !screen->seguimientoTab()->isLoading() &&
                   !screen->referidosTab()->isLoading() && !screen->isCargandoEmpresa() &&
                   !screen->isCargandoReferidor();
        }));
        return screen;
    }

    Account ana;
    std::vector<QUrl> links;
};

}  // namespace clientdetail
