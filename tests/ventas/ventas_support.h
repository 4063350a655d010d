/*
 * Builds month summaries and their product items as JSON and supplies the fixture that pins the
 * clock, so tests can write expected dates and figures as constants. Items go into mes(), and
 * demoMeses() combines both into a longer list.
 */
#pragma once
// Month lists for the sales analytics tests, shaped as the month cache holds
// them, and a screen fixture with a fixed "today" (5 March 2026, local).
#include <QDate>
#include <QDateTime>

#include "models/json_read.h"
#include "providers/pais_provider.h"
#include "support/screen_test.h"
#include "support/test_clock.h"

namespace ventastest {

using models::Json;

inline const QDate kHoy(2026, 3, 5);

inline Json mes(int anio, int m, double total, double abonos, int recibos = 1, Json items = Json::array()) {
    return {{"mes", m},
            {"anio", anio},
            {"total", total},
            {"totalAbonos", abonos},
            {"cantidadRecibos", recibos},
            {"items", std::move(items)}};
}

// The unit price is worked out from the subtotal in whole numbers: 2 for 2000 gives 1000. A
// quantity of 0 gives price 0 instead of dividing by zero.
inline Json item(int id, const std::string& nombre, int cantidad, int subtotal) {
    return {{"idProducto", id},
            {"producto", nombre},
            {"precio", cantidad ? subtotal / cantidad : 0},
            {"descuento", 0},
            {"factura", id * 10},
            {"cantidad", cantidad},
            {"subtotal", subtotal},
            {"clientes", Json::array({{{"id", 1}, {"nombres", "Eva"}}})},
            {"ids", Json::array({id})}};
}

// `n` months ending in March 2026, newest first, with figures like a real
// consultant's (hundreds of thousands of pesos, most of it paid).
inline Json demoMeses(int n) {
    Json out = Json::array();
    QDate d(2026, 3, 1);
    const char* productos[] = {"Crema Hidratante Rosa Mosqueta 50 ml",
                               "Labial Mate Terracota",
                               "Perfume Brisa 90 ml",
                               "Base Líquida Tono Medio",
                               "Desodorante Roll-on Sin Alcohol",
                               "Máscara de Pestañas Volumen"};
    for (int i = 0; i < n; ++i) {
        const double total = 450000 + ((i * 7919) % 11) * 95000;
        // The newest month is 45 % paid, every fourth one from the second on 70 %, the rest in
        // full: i = 0 gives 202500 of 450000, i = 1 gives 980000 of 1400000.
        const double abonos = total * (i == 0 ? 0.45 : (i % 4 == 1 ? 0.7 : 1.0));
        Json items = Json::array();
        for (int p = 0; p < 6; ++p)
            items.push_back(item(p + 1, productos[p], 1 + (i + p) % 5, (1 + (i + p) % 5) * 38000));
        out.push_back(mes(d.year(), d.month(), total, abonos, 8 + (i * 3) % 9, items));
        // The date stays on the first of the month, so stepping back never has to clamp the day.
        d = d.addMonths(-1);
    }
    return out;
}

class VentasScreenTest : public testsupport::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        clock.install();
        PaisProvider::instance().resetForTesting();
    }
    // The fixed clock stays installed until the base has torn down. PaisProvider is shared by the
    // whole process, so it is reset here as well as in SetUp.
    void TearDown() override {
        ScreenTest::TearDown();
        testsupport::TestClock::uninstall();
        PaisProvider::instance().resetForTesting();
    }
    testsupport::TestClock clock = testsupport::TestClock::instant(QDateTime(kHoy, QTime(10, 0), Qt::LocalTime));
};

}  // namespace ventastest
