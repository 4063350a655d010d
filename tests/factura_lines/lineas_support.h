#pragma once
// The receipt line and instalment screens against the stand-in: a signed-in
// consultant in Colombia, the catalogue's categories, products in her stock
// and a draft receipt, with readers of what the server stored.
#include <QString>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "models/factura.h"
#include "providers/pais_provider.h"
#include "services/factura_service.h"
#include "services/inventario_service.h"
#include "support/await.h"
#include "support/screen_test.h"

namespace lineas_test {

using json = nlohmann::ordered_json;
using testsupport::await;
using testsupport::spin;
using testsupport::waitFor;

class LineasTest : public testsupport::ScreenTest {
protected:
    explicit LineasTest(QSize size = QSize(1000, 800)) : ScreenTest(size) {}

    void SetUp() override {
        ScreenTest::SetUp();
        // The provider is a single instance shared by the whole process, so it is cleared before
        // sign-in and again in TearDown; otherwise one test's country could reach the next.
        PaisProvider::instance().resetForTesting();
        ana = signIn({{"nombres", "Ana"}, {"apellidos", "Ríos"}});
        token = QString::fromStdString(ana.jwt);
        for (const auto& [id, nombre] :
             {std::pair{1, "Cuidado de la piel"}, std::pair{2, "Maquillaje"}, std::pair{3, "Fragancias"},
              std::pair{37, "Lanzamientos"}, std::pair{38, "Envíos"}})
            dev().seedOne("categorias", {{"id", id}, {"nombre", nombre}});
    }
    void TearDown() override {
        PaisProvider::instance().resetForTesting();
        ScreenTest::TearDown();
    }

    long long producto(const std::string& nombre, double precio, json categoria = nullptr,
                       json extra = json::object()) {
        json p = {{"nombre", nombre}, {"precio", precio}, {"categoria", categoria}, {"disponible", true}};
        // Fields in `extra` win over the defaults above, so a test can add a description or
        // replace the price.
        p.update(extra);
        return dev().seedId("productos", p);
    }
    // Her stock row of a product.
    long long fila(long long productoId, long long cantidad) {
        return dev().seedId("inventarios",
                            {{"producto", productoId}, {"consultora", ana.consultoraId}, {"cantidad", cantidad}});
    }
    Inventario inventario(long long filaId) {
        // A row that is not found becomes an empty Inventario, so the caller sees missing values,
        // not a failure here.
        return await(InventarioService().getInventarioById(token, filaId)).value_or(Inventario{});
    }
    // -1 marks a missing row or quantity, which keeps it apart from a real stock of 0.
    qint64 stock(long long filaId) { return inventario(filaId).cantidad.value_or(-1); }
    // The queue moves stock in the background: wait until it reads `esperado`.
    bool stockLlega(long long filaId, qint64 esperado) {
        return waitFor([&] { return stock(filaId) == esperado; }, 5000);
    }

    // Totals are stored as given, never worked out from the lines: a receipt seeded with items
    // still has total 0 unless `campos` sets it.
    long long seedFactura(json campos = json::object(), json items = json::array(), json abonos = json::array()) {
        json f = {{"numero", "00007"},
                  {"fecha", "2025-03-10T15:00:00.000Z"},
                  {"estado", "Borrador"},
                  {"total", 0},
                  {"totalAbonos", 0},
                  {"borrador", false},
                  {"consultora", ana.consultoraId},
                  {"cliente", clienteId()}};
        f.update(campos);
        const long long id = dev().seedId("facturas", f);
        // Lines and instalments can only point at the receipt once it has its id. Both arrays are
        // taken by value, so the caller's are left unchanged.
        for (auto& i : items) i["factura"] = id;
        for (auto& a : abonos) a["factura"] = id;
        if (!items.empty()) dev().seed({{"items", items}});
        if (!abonos.empty()) dev().seed({{"abonos", abonos}});
        return id;
    }
    Factura leer(long long facturaId) { return await(FacturaService().getFactura(facturaId, token)); }

    long long clienteId() {
        // Seeded on first use and then shared by the test's receipts; 0 means not seeded yet.
        // googletest builds a new fixture for each test, so the id never outlives its data.
        if (!m_cliente)
            m_cliente = seedClientes(ana, {{{"nombres", "Marta"},
                                            {"apellidos", "Gómez"},
                                            {"celular", "3001234567"},
                                            {"ciudad", "Bogotá"},
                                            {"tipoDocumento", "CC"},
                                            {"documento", "52345678"}}})[0];
        return m_cliente;
    }

    // The navigator's screens, bottom to top, by their object names.
    QStringList pila() const {
        QStringList out;
        // The last name is the screen on top, which tests check to see where a save led.
        for (int i = 0; i < nav->count(); ++i) out << nav->widget(i)->objectName();
        return out;
    }

    Account ana;
    QString token;

private:
    long long m_cliente = 0;
};

}  // namespace lineas_test
