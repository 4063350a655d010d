// One receipt the readers refuse among good ones: every list shows the rest
// and says what it left out, as the home and the monthly list do.
#include "facturas_support.h"
#include "services/abono_service.h"
#include "services/cartera_service.h"
#include "services/factura_service.h"
#include "support/await.h"

using namespace facturas_test;
using testsupport::await;

namespace {

class RecibosIlegiblesTest : public FacturasTest {
protected:
    void SetUp() override {
        FacturasTest::SetUp();
        ana = signIn();
        token = QString::fromStdString(ana.jwt);
        cliente = dev().seedId("clientes", {{"nombres", "Eva"}, {"idConsultora", ana.consultoraId}});
        const json vencido = json::array({{{"valor", 5000},
                                           {"fecha", "2025-04-10T10:00:00.000Z"},
                                           {"estado", "Pendiente"},
                                           {"recordatorio", false}}});
        for (const char* numero : {"00001", "00002", "00003"})
            ids.push_back(seedFactura(
                ana, {{"numero", numero}, {"total", 10000}, {"cliente", cliente}},
                json::array({{{"producto", "Labial"}, {"cantidad", 1}, {"precio", 10000}, {"subtotal", 10000}}}),
                vencido));
    }
    // Damages receipt `i` as the cases say: its total, or one of its lines.
    void danar(size_t i, const json& campos) { dev().server().patchRecord("facturas", ids[i], campos); }

    testsupport::DevServerFixture::Account ana;
    QString token;
    long long cliente = 0;
    std::vector<long long> ids;
};

TEST_F(RecibosIlegiblesTest, EachListShowsTheRestAndSaysWhatItLeftOut) {
    struct Caso {
        json dano;
        bool enCartera;  // the receivables read amounts and states only
    };
    for (const Caso& caso : {Caso{{{"total", -1}}, true}, Caso{{{"total", 9200000000000000000LL}}, true},
                             Caso{{{"fecha", "mañana"}}, false}}) {
        const json& dano = caso.dano;
        SCOPED_TRACE(dano.dump());
        danar(1, dano);

        // The receipts list and the client's tab keep it in its place, marked.
        for (const std::vector<Factura>& lista : {await(FacturaService(base()).getFacturas(token)),
                                                  await(FacturaService(base()).getFacturasByCliente(cliente, token))}) {
            ASSERT_EQ(lista.size(), 3u);
            int ilegibles = 0;
            for (const Factura& f : lista) {
                if (f.ilegible) {
                    ++ilegibles;
                    EXPECT_EQ(f.numero, "00002");
                    EXPECT_EQ(f.total, 0);
                } else {
                    EXPECT_EQ(f.total, 10000);
                }
            }
            EXPECT_EQ(ilegibles, 1);
        }

        // The overdue instalments and the receivables count the other two.
        auto omitidas = std::make_shared<qint64>(0);
        const std::vector<AbonoPendiente> pendientes = await(AbonoService(base()).getAbonosPendientes(token, omitidas));
        EXPECT_EQ(pendientes.size(), 2u);
        EXPECT_EQ(*omitidas, 1);
        const CarteraService::Periodo periodo =
            await(CarteraService(base()).getPeriodo(token, std::nullopt, std::nullopt));
        EXPECT_EQ(periodo.estadisticas.omitidas, caso.enCartera ? 1 : 0);
        EXPECT_EQ(periodo.estadisticas.totalVentas, caso.enCartera ? 20000 : 30000);

        danar(1, {{"total", 10000}, {"fecha", "2025-03-10T15:00:00.000Z"}});
    }
}

}  // namespace
