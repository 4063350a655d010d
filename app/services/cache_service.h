#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <vector>

#include "models/cliente.h"
#include "models/json_read.h"

// The sales summaries kept in the preferences so the analytics screens open
// without waiting for the backend. Not tied to a consultant: sign-out keeps it.
class CacheService {
public:
    using Json = models::Json;

    static const QString kVentasMensuales;      // "ventas_mensuales"
    static const QString kProductosHistoricos;  // "productos_historicos"
    static const QString kVentasLastUpdate;     // "ventas_last_update"
    // Secure-store key of the caches' cipher key (it goes with the session).
    static const QString kClaveCache;  // "cache_key"

    // The two lists hold her clients' deciphered data, so they are kept
    // enciphered in the preferences file, under a random key in the secure
    // store; the lists read back exactly as saved. Without a usable secure
    // store nothing is kept.

    // The month list, or an empty list. A stored value that cannot be read
    // (damaged, another key, not a list of objects) is dropped, so the
    // caller rebuilds it; an older clear-text value is read once and kept
    // enciphered from then on.
    static QCoro::Task<Json> getVentas();
    // Stores the whole list, records the time of this refresh and drops the
    // product rankings built from the old list.
    static QCoro::Task<> saveVentas(Json list);
    // Replaces (or adds) one month's record, keeping the list sorted newest first.
    static QCoro::Task<> updateVentasMes(Json record);
    // True when the list is missing or its last full refresh is more than 24
    // whole hours old; true on any error.
    static QCoro::Task<bool> shouldUpdateVentas();

    static QCoro::Task<Json> getProductosHistoricos();
    static QCoro::Task<> saveProductosHistoricos(Json list);
    // The same list already written as JSON text, for a caller that keeps
    // the list itself (the rankings hand their first ten on without a copy).
    static QCoro::Task<> saveProductosHistoricosTexto(QByteArray json);

    // The buyers of a sold-item record. They are stored in plain form, so
    // they are read without deciphering: a plain Peruvian phone beginning
    // with "99" must not be de-obfuscated a second time.
    static std::vector<Cliente> clientesDeItem(const Json& item);

private:
    static QCoro::Task<> storeVentas(Json list);
};
