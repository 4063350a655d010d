/*
 * Gives the receipt screen tests a fixture that swaps three application-wide services for doubles,
 * signs in an account and seeds data under it. The doubles write into vectors the fixture owns, so
 * a test drives a screen and then reads what was recorded. Signing in comes before any seeding,
 * because the seeded rows carry the account. TearDown takes the doubles out again while the
 * vectors they point to still exist.
 */
#pragma once
// The receipt screens against the stand-in: Ana signed in, a stock queue
// and a file opener that record, folders of the test's own, and receipts
// seeded as the backend holds them.
#include <QLabel>
#include <QListView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "models/factura.h"
#include "screens/facturas/factura_detalle_listas.h"
#include "screens/facturas/factura_ui.h"
#include "platform/app_context.h"
#include "platform/file_opener.h"
#include "platform/known_folders.h"
#include "services/factura_service.h"
#include "services/stock_queue.h"
#include "support/await.h"
#include "support/screen_test.h"
#include "widgets/confirm_dialog.h"
#include "widgets/modal_overlay.h"

namespace factura_screens {

using json = nlohmann::ordered_json;
using testsupport::await;
using testsupport::spin;
using testsupport::waitFor;

// Every stock change it is given, in order.
class StockRecorder : public StockQueue {
public:
    struct Call {
        qint64 idProducto, cantidad, idItem, idConsultora;
        bool isEdicion;
    };
    // The sink is borrowed, so it has to outlive the recorder.
    explicit StockRecorder(std::vector<Call>* sink) : m_sink(sink) {}
    QCoro::Task<> actualizarInventarioPorVenta(QString, qint64 idProducto, qint64 cantidad, qint64 idItem,
                                               qint64 idConsultora, bool isEdicion) override {
        m_sink->push_back({idProducto, cantidad, idItem, idConsultora, isEdicion});
        co_return;
    }

private:
    std::vector<Call>* m_sink;
};

class OpenerRecorder : public FileOpener {
public:
    OpenerRecorder(std::vector<QString>* sink, FileOpenOutcome outcome) : m_sink(sink), m_outcome(outcome) {}
    // The path is recorded before the outcome is given, so a test that plays a failed opening
    // still sees which file was tried.
    QCoro::Task<FileOpenOutcome> open(QString path) override {
        m_sink->push_back(path);
        co_return m_outcome;
    }

private:
    std::vector<QString>* m_sink;
    FileOpenOutcome m_outcome;
};

// Both folders are one directory, so a test finds a written file there whichever of the two the
// program chose.
class FolderIn : public KnownFolders {
public:
    explicit FolderIn(QString dir) : m_dir(std::move(dir)) {}
    QString documents() const override { return m_dir; }
    QString temporary() const override { return m_dir; }

private:
    QString m_dir;
};

class FacturaScreenTest : public testsupport::ScreenTest {
protected:
    explicit FacturaScreenTest(QSize size = QSize(800, 900)) : ScreenTest(size) {}

    void SetUp() override {
        ScreenTest::SetUp();
        // Every queue the factory makes writes to the same vector, so the calls outlast the queue
        // that received them.
        StockQueue::setFactory([this] { return std::make_shared<StockRecorder>(&stock); });
        AppContext::instance().setFileOpener(std::make_unique<OpenerRecorder>(&opened, FileOpenOutcome::Opened));
        AppContext::instance().setKnownFolders(std::make_unique<FolderIn>(folder.path()));
        ana = signIn({{"nombres", "Ana"}, {"apellidos", "Ruiz"}, {"celular", "3001112233"}});
    }
    void TearDown() override {
        ScreenTest::TearDown();
        // The doubles point into this fixture, and its members go once the test ends; leaving them
        // installed would hand the next user dangling pointers.
        StockQueue::setFactory({});
        AppContext::instance().setFileOpener(nullptr);
        AppContext::instance().setKnownFolders(std::make_unique<KnownFolders>());
    }

    void setOpenerOutcome(FileOpenOutcome outcome) {
        // The new opener shares the old sink, so earlier paths stay in it until the test clears
        // them.
        AppContext::instance().setFileOpener(std::make_unique<OpenerRecorder>(&opened, outcome));
    }

    // A client of Ana's, stored as the program stores it; its id.
    long long seedCliente(json fields = json::object()) {
        json row = {{"nombres", "Eva María"},
                    {"apellidos", "Núñez Prada"},
                    {"celular", "3001234567"},
                    {"ciudad", "Medellín"},
                    {"direccion", "Calle 10 # 20-30"},
                    {"barrio", "Laureles"},
                    {"tipoDocumento", "CC"},
                    {"documento", "1020304050"},
                    {"email", "eva@example.com"},
                    {"genero", "Dama"},
                    {"esProspecto", false}};
        // update() replaces the keys given and keeps the other defaults; it throws on anything but
        // an object, hence the check.
        if (fields.is_object()) row.update(fields);
        return dev().seedClientes(ana, {row}).front();
    }
    // A receipt of Ana's with its lines and instalments; its id.
    long long seedFactura(json fields, json items = json::array(), json abonos = json::array()) {
        json row = {{"numero", "00001"},    {"fecha", "2025-03-10T15:00:00.000Z"},
                    {"estado", "Borrador"}, {"total", 0},
                    {"totalAbonos", 0},     {"borrador", false},
                    {"causa", nullptr},     {"consultora", ana.consultoraId}};
        // Overrides go in before the row is stored, so a test can set the client, state or date,
        // or even another consultant.
        if (fields.is_object()) row.update(fields);
        const long long id = dev().seedId("facturas", row);
        // Lines and instalments need the id of the stored receipt, so it is seeded first. Both
        // arrays came by value, and the caller's copies stay unstamped.
        for (auto& i : items) i["factura"] = id;
        for (auto& a : abonos) a["factura"] = id;
        if (!items.empty()) dev().seed({{"items", items}});
        if (!abonos.empty()) dev().seed({{"abonos", abonos}});
        return id;
    }
    static json linea(const std::string& producto, long long idProducto, int cantidad, long long subtotal) {
        // The price is a whole division: 10000 over 3 units gives 3333, so price times quantity
        // can fall short of the subtotal. A quantity of 0 divides by 1.
        json l = {{"producto", producto}, {"precio", subtotal / std::max(1, cantidad)},
                  {"cantidad", cantidad}, {"subtotal", subtotal},
                  {"isObsequio", false},  {"descuento", 0}};
        // Zero or less makes a line with no product id at all, not one with a zero id.
        if (idProducto > 0) l["idProducto"] = idProducto;
        return l;
    }
    // The receipt as the backend answers it (client, lines, instalments).
    Factura leer(long long id) { return await(FacturaService().getFactura(id, QString::fromStdString(ana.jwt))); }
    // Answers the question on top with its confirm (true) or second action.
    bool answer(bool confirm, int ms = 4000) {
        ConfirmDialog* dialog = topDialog<ConfirmDialog>(ms);
        // False means no question came up, so callers should check the result.
        if (!dialog) return false;
        if (confirm)
            dialog->onConfirm();
        else
            dialog->onAccionSecundaria();
        spin(5);
        return true;
    }
    QString dialogTitle() {
        // An overlay of another kind gives an empty title, the same as no overlay.
        auto* d = dynamic_cast<ConfirmDialog*>(ModalOverlay::topmost(window.get()));
        if (!d) return {};
        auto* title = d->findChild<QLabel*>(QStringLiteral("confirmTitle"));
        return title ? title->text() : QString();
    }

    Account ana;
    std::vector<StockRecorder::Call> stock;
    std::vector<QString> opened;
    // GoogleTest builds a fresh fixture for each test, so the folder starts empty and is removed
    // with it.
    QTemporaryDir folder;
};

}  // namespace factura_screens
