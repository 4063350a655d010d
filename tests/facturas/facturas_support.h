#pragma once
// Shared pieces of the invoice, line, instalment and receipt tests: the
// stand-in server with a signed-in consultant, a stock queue that records,
// invoices seeded as the backend holds them, and the PDF read back.
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "services/stock_queue.h"
#include "support/dev_server_fixture.h"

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

// A loopback server answering every request with one status and body.
class CannedServer {
public:
    CannedServer(int status, std::string body);
    ~CannedServer();
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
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

// A recorded request's decoded query value and header (any case of name).
std::string param(const json& request, const std::string& key);
std::string header(const json& request, const std::string& name);

// The PDF read back with poppler's tools.
int pdfPages(const QString& path);
QString pdfText(const QString& path, int page = 0);  // 0: every page
QImage pdfImage(const QString& path, int page, int dpi = 100);
// The first QR code found in the picture, or "<sin lectura>".
QString decodeQr(const QImage& image);

}  // namespace facturas_test
