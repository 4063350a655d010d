#pragma once
// Shared pieces of the invoice, line, instalment and receipt tests: the
// stand-in server with a signed-in consultant, a stock queue that records,
// invoices seeded as the backend holds them, and the PDF read back.
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "services/stock_queue.h"
#include "support/dev_server_fixture.h"
#include "support/local_http_server.h"
#include "support/qr.h"
#include "support/recorded_requests.h"

namespace facturas_test {

using json = nlohmann::ordered_json;

// Records every stock change it is given.
class RecordingStockQueue : public StockQueue {
public:
    struct Call {
        QString token;
        qint64 idProducto, cantidad, idItem, idConsultora;
        bool isEdicion;
    };
    std::vector<Call> calls;
    QCoro::Task<> actualizarInventarioPorVenta(QString token, qint64 idProducto, qint64 cantidad, qint64 idItem,
                                               qint64 idConsultora, bool isEdicion) override {
        calls.push_back({token, idProducto, cantidad, idItem, idConsultora, isEdicion});
        co_return;
    }
};

// A loopback server answering every request with one status and a plain
// text body, as the backend's error pages come.
class CannedServer : public testsupport::ScriptedServer {
public:
    CannedServer(int status, std::string body) : ScriptedServer(status, std::move(body), "text/plain") {}
};

class FacturasTest : public testsupport::DevServerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    QString base() { return dev().baseQUrl(); }
    // A consultant whose session (token and id) is in the secure store.
    testsupport::DevServerFixture::Account signIn(const json& fields = json::object(), bool withId = true);
    // One invoice of `account` with its lines and instalments; answers its id.
    long long seedFactura(const testsupport::DevServerFixture::Account& account, json factura,
                          json items = json::array(), json abonos = json::array());
    // The months in the cache "ventas_mensuales", as "yyyy-mm".
    std::vector<std::string> cachedMonths();

    QTemporaryDir folder;
};

using testsupport::header;
using testsupport::param;

// The message of the ServiceException `action` throws, or "<sin error>".
QString messageOf(const std::function<void()>& action);

// The PDF read back with poppler's tools.
int pdfPages(const QString& path);
QString pdfText(const QString& path, int page = 0);  // 0: every page
QStringList pdfFonts(const QString& path);           // the names of the embedded fonts
QImage pdfImage(const QString& path, int page, int dpi = 100);
using testsupport::decodeQr;

}  // namespace facturas_test
