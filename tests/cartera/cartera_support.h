#pragma once
// Shared by the receivables tests: her day, and a receipt of hers seeded on
// the stand-in with its instalments.

#include <QDate>
#include <string>

#include "support/dev_server_fixture.h"

namespace cartera_test {

using json = nlohmann::ordered_json;

inline const QDate kHoy(2026, 3, 10);

// Stored dates are her digits with a "Z".
inline std::string stored(QDate day, int hour = 12) {
    return day.toString(Qt::ISODate).toStdString() + "T" + (hour < 10 ? "0" : "") + std::to_string(hour) +
           ":00:00.000Z";
}

// A pending receipt of `consultoraId` dated 1 March, of zero total, with
// `fields` over it; its instalments point at it and carry no reminder
// unless they say so.
inline long long seedFactura(testsupport::DevServerFixture& dev, long long consultoraId, json fields,
                             json abonos = json::array()) {
    json base = {{"numero", "00001"},         {"fecha", "2026-03-01T12:00:00.000Z"},
                 {"estado", "Pendiente"},     {"total", 0},
                 {"totalAbonos", 0},          {"borrador", false},
                 {"consultora", consultoraId}};
    base.update(fields);
    const long long id = dev.seedId("facturas", base);
    for (auto& a : abonos) {
        a["factura"] = id;
        if (!a.contains("recordatorio")) a["recordatorio"] = false;
    }
    if (!abonos.empty()) dev.seed({{"abonos", abonos}});
    return id;
}

}  // namespace cartera_test
