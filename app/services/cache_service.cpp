#include "services/cache_service.h"

#include <QHash>
#include <algorithm>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <functional>

#include "crypto/cache_cipher.h"
#include "models/json_depth.h"
#include "platform/app_context.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/http/service_exception.h"
#include "utils/clock.h"
#include "utils/log.h"

const QString CacheService::kVentasMensuales = QStringLiteral("ventas_mensuales");
const QString CacheService::kProductosHistoricos = QStringLiteral("productos_historicos");
const QString CacheService::kVentasLastUpdate = QStringLiteral("ventas_last_update");

const QString CacheService::kClaveCache = QStringLiteral("cache_key");

namespace {

using Json = models::Json;

Preferences& cachePrefs() { return AppContext::instance().preferences(); }

// A key being written to the secure store: a second save that starts
// meanwhile uses it rather than writing another (which would leave the first
// save's value unreadable).
QByteArray& claveEnCreacion() {
    static QByteArray clave;
    return clave;
}

// The caches' key from the secure store; a new one when there is none and
// `crear`. None when the store cannot be used.
QCoro::Task<std::optional<QByteArray>> claveCache(bool crear) {
    std::optional<QString> stored;
    try {
        auto leyendo = AppContext::instance().secureStore().read(CacheService::kClaveCache);
        stored = co_await std::move(leyendo);
    } catch (const std::exception& e) {
        qCWarning(lcStorage) << "Almacén seguro no disponible para la caché:" << e.what();
        co_return std::nullopt;
    }
    if (stored) {
        if (std::optional<QByteArray> clave = cache_cipher::claveDe(*stored)) co_return clave;
    }
    if (!claveEnCreacion().isEmpty()) co_return claveEnCreacion();
    if (!crear) co_return std::nullopt;
    const QString nueva = cache_cipher::nuevaClave();
    const QByteArray clave = *cache_cipher::claveDe(nueva);
    claveEnCreacion() = clave;
    bool guardada = true;
    try {
        auto escribiendo = AppContext::instance().secureStore().write(CacheService::kClaveCache, nueva);
        co_await std::move(escribiendo);
    } catch (const std::exception& e) {
        qCWarning(lcStorage) << "No se pudo guardar la clave de la caché:" << e.what();
        guardada = false;
    }
    claveEnCreacion().clear();
    if (!guardada) co_return std::nullopt;
    co_return clave;
}

std::optional<Json> listaCacheDe(const QByteArray& text) {
    try {
        Json list = models::parseJsonLimited<Json>(std::string_view(text.constData(), size_t(text.size())));
        if (!list.is_array()) return std::nullopt;
        for (const Json& element : list)
            if (!element.is_object()) return std::nullopt;
        return list;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

// Per key, the number of the latest store started. A store that finishes
// after a later one started, or after the value was dropped, is not kept:
// the work runs on another thread, so stores may finish out of order.
QHash<QString, quint64>& cacheTurnos() {
    static QHash<QString, quint64> turnos;
    return turnos;
}

// Drops a cached value, and with it any store of it still under way.
void cacheOlvidar(const QString& key) {
    ++cacheTurnos()[key];
    cachePrefs().remove(key);
}

// Stores the text `escribir` gives, enciphered. Writing out, enciphering and
// writing the file of a cache of tens of megabytes take seconds, so they run
// on a worker; only the small main file is written here.
QCoro::Task<> guardarCache(QString key, std::function<QByteArray()> escribir) {
    const quint64 turno = ++cacheTurnos()[key];
    auto pidiendo = claveCache(true);
    const std::optional<QByteArray> clave = co_await std::move(pidiendo);
    if (cacheTurnos().value(key) != turno) co_return;
    if (!clave) {
        // Her clients' data is never written in clear: without a key the cache goes.
        qCWarning(lcStorage).noquote() << "Sin clave para la caché; no se guarda" << key;
        cachePrefs().remove(key);
        co_return;
    }
    Preferences& prefs = cachePrefs();
    const QString prefsFile = prefs.fileName();
    const Preferences::LargeFile archivo = prefs.newLargeFile(key);
    auto cifrando = CacheService::enSegundoPlano<QString>([escribir = std::move(escribir), clave = *clave, archivo] {
        QString cifrado = cache_cipher::cifrar(clave, escribir());
        if (cifrado.size() > Preferences::kLargeText && !Preferences::writeLargeFile(archivo, cifrado.toUtf8()))
            throw PreferencesError(
                QStringLiteral("No se pudo guardar la preferencia \"%1\"").arg(archivo.key).toStdString());
        return cifrado;
    });
    const QString cifrado = co_await std::move(cifrando);
    // A later store (or a drop) came first, or the store itself was replaced.
    if (cacheTurnos().value(key) != turno || &cachePrefs() != &prefs || cachePrefs().fileName() != prefsFile) {
        Preferences::discardLargeFile(archivo);
        co_return;
    }
    prefs.adoptLargeFile(archivo, cifrado);
}

QCoro::Task<> guardarTextoCache(QString key, QByteArray texto) {
    auto guardando = guardarCache(std::move(key), [texto = std::move(texto)] { return texto; });
    co_await std::move(guardando);
}

QCoro::Task<> guardarListaCache(QString key, Json list) {
    auto guardando =
        guardarCache(std::move(key), [list = std::move(list)] { return QByteArray::fromStdString(list.dump()); });
    co_await std::move(guardando);
}

QCoro::Task<Json> leerListaCache(QString key) {
    std::optional<QString> text;
    try {
        text = cachePrefs().getString(key);
    } catch (const PreferencesError&) {
        text = QString();  // a value of another kind: damaged
    }
    if (!text) co_return Json::array();
    const quint64 turno = cacheTurnos().value(key);
    const bool cifrado = cache_cipher::esCifrado(*text);
    std::optional<QByteArray> clave;
    if (cifrado) {
        auto pidiendo = claveCache(false);
        clave = co_await std::move(pidiendo);
    }
    // Deciphering and parsing tens of megabytes take long: on a worker.
    auto leyendo = CacheService::enSegundoPlano<std::optional<Json>>([cifrado, clave, texto = *text] {
        if (!cifrado) return listaCacheDe(texto.toUtf8());
        const std::optional<QByteArray> plano = clave ? cache_cipher::descifrar(*clave, texto) : std::nullopt;
        return plano ? listaCacheDe(*plano) : std::nullopt;
    });
    std::optional<Json> list = co_await std::move(leyendo);
    const bool enClaro = !cifrado && list.has_value();
    if (!list) {
        qCWarning(lcStorage).noquote() << "Caché ilegible; se descarta y se reconstruye:" << key;
        // Unless a store started meanwhile: its value is not the one read.
        if (cacheTurnos().value(key) == turno) cachePrefs().remove(key);
        co_return Json::array();
    }
    if (enClaro) {
        // Written in clear by an earlier version: from now on enciphered.
        try {
            auto guardando = guardarListaCache(key, *list);
            co_await std::move(guardando);
        } catch (const std::exception& e) {
            qCWarning(lcStorage) << "No se pudo cifrar la caché:" << e.what();
        }
    }
    co_return *list;
}

int intOf(const Json& record, const char* key) {
    const auto it = record.find(key);
    return it != record.end() && it->is_number_integer() ? it->get<int>() : 0;
}

}  // namespace

QCoro::Task<Json> CacheService::getVentas() {
    auto leyendo = leerListaCache(kVentasMensuales);
    co_return co_await std::move(leyendo);
}

QCoro::Task<> CacheService::storeVentas(Json list) {
    auto guardando = guardarListaCache(kVentasMensuales, std::move(list));
    co_await std::move(guardando);
    cacheOlvidar(kProductosHistoricos);
}

QCoro::Task<> CacheService::saveVentas(Json list) {
    auto guardando = storeVentas(std::move(list));
    co_await std::move(guardando);
    marcarVentasFrescas();
}

QCoro::Task<> CacheService::saveVentas(VentasMensuales list) {
    // Shared, not copied, into the worker's job.
    auto escribir = [ventas = std::make_shared<const VentasMensuales>(std::move(list))] {
        return QByteArray::fromStdString(ventas->texto());
    };
    auto guardando = guardarCache(kVentasMensuales, std::move(escribir));
    co_await std::move(guardando);
    cacheOlvidar(kProductosHistoricos);
    marcarVentasFrescas();
}

void CacheService::marcarVentasFrescas() {
    // Only a save of the whole list makes it fresh; a one-month refresh goes
    // through storeVentas and leaves the time of the last full build.
    const QDateTime now = AppContext::instance().clock().now();
    cachePrefs().setString(kVentasLastUpdate, QString::fromStdString(models::formatIsoDate(now)));
}

QCoro::Task<> CacheService::updateVentasMes(Json record) {
    auto leyendo = getVentas();
    Json list = co_await std::move(leyendo);
    const int mes = intOf(record, "mes");
    const int anio = intOf(record, "anio");
    Json kept = Json::array();
    for (Json& element : list)
        if (!(intOf(element, "mes") == mes && intOf(element, "anio") == anio)) kept.push_back(std::move(element));
    kept.push_back(std::move(record));
    auto& items = kept.get_ref<Json::array_t&>();
    std::stable_sort(items.begin(), items.end(), [](const Json& a, const Json& b) {
        const int ya = intOf(a, "anio"), yb = intOf(b, "anio");
        return ya != yb ? ya > yb : intOf(a, "mes") > intOf(b, "mes");
    });
    auto guardando = storeVentas(std::move(kept));
    co_await std::move(guardando);
    cacheOlvidar(kProductosHistoricos);
}

QCoro::Task<bool> CacheService::shouldUpdateVentas() {
    try {
        Preferences& prefs = AppContext::instance().preferences();
        const std::optional<QString> stamp = prefs.getString(kVentasLastUpdate);
        if (!stamp) co_return true;
        const std::optional<QDateTime> last = models::parseIsoDate(*stamp);
        if (!last) throw std::runtime_error("fecha de actualización ilegible");
        const qint64 hours = last->secsTo(AppContext::instance().clock().now()) / 3600;
        if (hours > 24) co_return true;
        co_return !prefs.contains(kVentasMensuales);
    } catch (...) {
        qCDebug(lcStorage) << "Error checking ventas update.";
    }
    co_return true;
}

QCoro::Task<Json> CacheService::getProductosHistoricos() {
    auto leyendo = leerListaCache(kProductosHistoricos);
    co_return co_await std::move(leyendo);
}

QCoro::Task<> CacheService::saveProductosHistoricos(Json list) {
    auto guardando = guardarListaCache(kProductosHistoricos, std::move(list));
    co_await std::move(guardando);
}

QCoro::Task<> CacheService::saveProductosHistoricosTexto(QByteArray json) {
    auto guardando = guardarTextoCache(kProductosHistoricos, std::move(json));
    co_await std::move(guardando);
}

void CacheService::devolverMemoriaLiberada() {
#ifdef __GLIBC__
    // A job frees hundreds of thousands of small blocks that the UI thread
    // allocated (the month list it handed over): glibc keeps them in that
    // thread's quick lists and merges them all at its next larger
    // allocation, tens of milliseconds on the UI thread. Merged here instead.
    malloc_trim(0);
#endif
}

std::vector<Cliente> CacheService::clientesDeItem(const Json& item) {
    std::vector<Cliente> out;
    const auto it = item.find("clientes");
    if (it == item.end() || !it->is_array()) return out;
    out.reserve(it->size());
    for (const Json& c : *it) out.push_back(Cliente::fromPlainJson(c));
    return out;
}
