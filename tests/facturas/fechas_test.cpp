// Her dates are written as her wall-clock digits and stored as those digits
// with "Z": an invoice keeps its day and month in every screen, summary and
// document, whatever her time zone.
#include <QRegularExpression>

#include "facturas_support.h"
#include "screens/clients/cliente_recibos_tab.h"
#include "services/factura_service.h"
#include "services/pdf_service.h"
#include "support/await.h"
#include "support/scoped_time_zone.h"

using namespace facturas_test;
using testsupport::await;

namespace {

class FechasTest : public FacturasTest {};

TEST_F(FechasTest, AnInvoiceKeepsItsDayAndMonthInEveryZone) {
    for (const char* tz : {"America/Bogota", "Asia/Tokyo"}) {
        SCOPED_TRACE(tz);
        testsupport::ScopedTimeZone zone(tz);
        // The zone is really hers for this run.
        ASSERT_EQ(QDateTime(QDate(2026, 12, 1), QTime(0, 30), Qt::LocalTime).offsetFromUtc(),
                  std::string(tz) == "Asia/Tokyo" ? 9 * 3600 : -5 * 3600);
        dev().reset();
        SetUp();
        const auto ana = signIn();
        const QString token = QString::fromStdString(ana.jwt);
        const long long clienteId = dev().seedId(
            "clientes", {{"nombres", "Eva"}, {"idConsultora", ana.consultoraId}, {"consultora", ana.consultoraId}});
        Cliente cliente;
        cliente.id = clienteId;
        FacturaService service(base());

        // Created through the program at 00:30 on 1 December and 21:00 on
        // 30 November, her local time, then issued.
        const auto emitir = [&](QDateTime fecha, qint64 total) {
            Factura f = await(service.crearFactura(cliente, fecha, token));
            f.estado = QStringLiteral("Pagado");
            f.total = total;
            f.totalAbonos = total;
            return await(service.actualizarFactura(f, token));
        };
        const Factura dic = emitir(QDateTime(QDate(2026, 12, 1), QTime(0, 30), Qt::LocalTime), 1000);
        const Factura nov = emitir(QDateTime(QDate(2026, 11, 30), QTime(21, 0), Qt::LocalTime), 2000);
        // Sent as her digits without a zone; stored and answered with "Z".
        std::vector<std::string> enviadas;
        for (const json& r : dev().requestsTo("/facturas"))
            if (r.value("method", "") == "POST")
                enviadas.push_back(json::parse(r.value("body", "{}")).value("fecha", ""));
        EXPECT_EQ(enviadas, (std::vector<std::string>{"2026-12-01T00:30:00.000", "2026-11-30T21:00:00.000"}));
        EXPECT_EQ(await(service.getFactura(*dic.id, token)).fecha.toString(Qt::ISODateWithMs),
                  "2026-12-01T00:30:00.000Z");
        EXPECT_EQ(await(service.getFactura(*nov.id, token)).fecha.toString(Qt::ISODateWithMs),
                  "2026-11-30T21:00:00.000Z");

        // The month summaries, the full summary and the month's count.
        EXPECT_EQ(await(service.getResumenVentasMes(token, 2026, 12))["total"], 1000);
        EXPECT_EQ(await(service.getResumenVentasMes(token, 2026, 11))["total"], 2000);
        const json meses = await(service.getVentasMensuales(token)).json();
        ASSERT_EQ(meses.size(), 2u);
        EXPECT_EQ(meses[0]["mes"], 12);
        EXPECT_EQ(meses[0]["total"], 1000);
        EXPECT_EQ(meses[1]["mes"], 11);
        EXPECT_EQ(meses[1]["total"], 2000);
        for (const int mes : {11, 12}) {
            const auto [inicio, fin] = FacturaService::rangoMes(2026, mes);
            EXPECT_EQ(await(service.getTotalFacturas(token, inicio, fin)), 1) << mes;
        }

        // The client's receipts tab: the day shown and the day filters.
        const std::vector<Factura> recibos = await(service.getFacturasByCliente(clienteId, token));
        ASSERT_EQ(recibos.size(), 2u);
        const Factura& leidaDic = recibos[0].numero == dic.numero ? recibos[0] : recibos[1];
        const Factura& leidaNov = recibos[0].numero == dic.numero ? recibos[1] : recibos[0];
        EXPECT_EQ(ClienteRecibosTab::textoFecha(leidaDic), "01/12/2026");
        EXPECT_EQ(ClienteRecibosTab::textoFecha(leidaNov), "30/11/2026");
        FiltrosRecibos primeroDic;
        primeroDic.inicio = primeroDic.fin = QDate(2026, 12, 1);
        EXPECT_TRUE(ClienteRecibosTab::pasaFiltros(leidaDic, primeroDic));
        EXPECT_FALSE(ClienteRecibosTab::pasaFiltros(leidaNov, primeroDic));
        FiltrosRecibos hastaNov;
        hastaNov.fin = QDate(2026, 11, 30);
        EXPECT_TRUE(ClienteRecibosTab::pasaFiltros(leidaNov, hastaNov));
        EXPECT_FALSE(ClienteRecibosTab::pasaFiltros(leidaDic, hastaNov));

        // The PDF receipt.
        const QString pdfDic = await(PdfService().generarFacturaPdf(await(service.getFactura(*dic.id, token)),
                                                                    std::vector<Cuenta>{}, nullptr, "clasico"));
        EXPECT_TRUE(pdfText(pdfDic).contains(QStringLiteral("1/12/2026")));
        const QString pdfNov = await(PdfService().generarFacturaPdf(await(service.getFactura(*nov.id, token)),
                                                                    std::vector<Cuenta>{}, nullptr, "clasico"));
        EXPECT_TRUE(pdfText(pdfNov).contains(QStringLiteral("30/11/2026")));
    }
}

}  // namespace
