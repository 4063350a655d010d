#include "services/cache_service.h"

#include <QHash>
#include <algorithm>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <functional>
#include <memory>
#include <string>

#include "crypto/cache_cipher.h"
#include "models/json_depth.h"
#include "models/json_fast.h"
#include "platform/app_context.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/http/service_exception.h"
#include "utils/clock.h"
#include "utils/log.h"

const QString CacheService::kVentasMensuales = QStringLiteral("ventas_mensuales");
const QString CacheService::kProductosHistoricos = QStringLiteral("productos_historicos");
const QString CacheService::kProductosHistoricosTop = QStringLiteral("productos_historicos_top");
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

struct NoEsObjeto {};

std::optional<Json> listaCacheDe(const QByteArray& text) {
    const std::string_view texto(text.constData(), size_t(text.size()));
    // Parsed with simdjson, each month's tree moved into the list.
    Json rapida = Json::array();
    auto& meses = rapida.get_ref<Json::array_t&>();
    try {
        const auto tomar = [&meses](const Json& element) {
            if (!element.is_object()) throw NoEsObjeto{};
            meses.push_back(std::move(const_cast<Json&>(element)));  // a temporary of the reader's
        };
        switch (models::detail::forEachElementFast(texto, tomar)) {
            case models::detail::FastOutcome::Read:
                return rapida;
            case models::detail::FastOutcome::NotAList:
                return std::nullopt;
            case models::detail::FastOutcome::TakeGeneral:
                break;
        }
    } catch (const NoEsObjeto&) {
        return std::nullopt;
    }
    meses.clear();
    try {
        Json list = models::parseJsonLimited<Json>(texto);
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

// The month list as last read or saved, with the stored text and the key
// it came from: while both stand it is not deciphered and parsed again, and
// every screen shares this one copy.
struct ListaEnMemoria {
    std::shared_ptr<const Json> lista;
    QByteArray texto;
    QByteArray clave;
};

std::optional<ListaEnMemoria>& ventasEnMemoria() {
    static std::optional<ListaEnMemoria> memoria;
    return memoria;
}

bool seRecuerda(const QString& key) { return key == CacheService::kVentasMensuales; }

std::shared_ptr<const Json> listaVacia() { return std::make_shared<Json>(Json::array()); }

// Drops a cached value, and with it any store of it still under way.
void cacheOlvidar(const QString& key) {
    ++cacheTurnos()[key];
    if (seRecuerda(key)) ventasEnMemoria().reset();
    cachePrefs().remove(key);
    // The ten kept beside a ranking go with it.
    if (key == CacheService::kProductosHistoricos) cacheOlvidar(CacheService::kProductosHistoricosTop);
}

// Stores the text `escribir` gives, enciphered. Writing out, enciphering and
// writing the file of a cache of tens of megabytes take seconds, so they run
// on a worker; only the small main file is written here.
// `recordar`: the list the text is written from, kept as the one read from
// now on (the month list only).
QCoro::Task<> guardarCache(QString key, std::function<std::string()> escribir,
                           std::shared_ptr<const Json> recordar = nullptr) {
    const quint64 turno = ++cacheTurnos()[key];
    if (seRecuerda(key)) ventasEnMemoria().reset();
    // A new ranking: the ten of the old one no longer stand.
    if (key == CacheService::kProductosHistoricos) cacheOlvidar(CacheService::kProductosHistoricosTop);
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
    auto cifrando = CacheService::enSegundoPlano<QByteArray>([escribir = std::move(escribir), clave = *clave, archivo] {
        QByteArray cifrado;
        {
            const std::string plano = escribir();  // freed once enciphered
            cifrado = cache_cipher::cifrarTexto(clave, plano);
        }
        if (cifrado.size() > Preferences::kLargeText && !Preferences::writeLargeFile(archivo, cifrado))
            throw PreferencesError(
                QStringLiteral("No se pudo guardar la preferencia \"%1\"").arg(archivo.key).toStdString());
        return cifrado;
    });
    const QByteArray cifrado = co_await std::move(cifrando);
    // A later store (or a drop) came first, or the store itself was replaced.
    if (cacheTurnos().value(key) != turno || &cachePrefs() != &prefs || cachePrefs().fileName() != prefsFile) {
        Preferences::discardLargeFile(archivo);
        co_return;
    }
    prefs.adoptLargeFile(archivo, cifrado);
    if (recordar && seRecuerda(key)) ventasEnMemoria() = ListaEnMemoria{std::move(recordar), cifrado, *clave};
}

QCoro::Task<> guardarTextoCache(QString key, QByteArray texto) {
    auto guardando = guardarCache(std::move(key), [texto = std::move(texto)] { return texto.toStdString(); });
    co_await std::move(guardando);
}

QCoro::Task<> guardarListaCache(QString key, std::shared_ptr<const Json> list) {
    auto escribir = [list] { return list->dump(); };
    auto guardando = guardarCache(std::move(key), std::move(escribir), list);
    co_await std::move(guardando);
}

QCoro::Task<std::shared_ptr<const Json>> leerListaCache(QString key) {
    std::optional<QByteArray> text;
    try {
        text = cachePrefs().getText(key);
    } catch (const PreferencesError&) {
        text = QByteArray();  // a value of another kind: damaged
    }
    if (!text) co_return listaVacia();
    const quint64 turno = cacheTurnos().value(key);
    const bool cifrado = cache_cipher::esCifrado(QByteArrayView(*text));
    std::optional<QByteArray> clave;
    if (cifrado) {
        auto pidiendo = claveCache(false);
        clave = co_await std::move(pidiendo);
    }
    if (seRecuerda(key) && clave && cacheTurnos().value(key) == turno) {
        // The same stored text under the same key. A large text is shared,
        // so its address tells; a small one is compared whole.
        const std::optional<ListaEnMemoria>& memoria = ventasEnMemoria();
        if (memoria && memoria->clave == *clave && memoria->texto.size() == text->size() &&
            (memoria->texto.constData() == text->constData() ||
             (text->size() <= Preferences::kLargeText && memoria->texto == *text)))
            co_return memoria->lista;
    }
    // Deciphering and parsing tens of megabytes take long: on a worker.
    auto leyendo = CacheService::enSegundoPlano<std::optional<Json>>([cifrado, clave, texto = *text] {
        if (!cifrado) return listaCacheDe(texto);
        const std::optional<QByteArray> plano = clave ? cache_cipher::descifrarTexto(*clave, texto) : std::nullopt;
        return plano ? listaCacheDe(*plano) : std::nullopt;
    });
    std::optional<Json> leida = co_await std::move(leyendo);
    if (!leida) {
        qCWarning(lcStorage).noquote() << "Caché ilegible; se descarta y se reconstruye:" << key;
        // Unless a store started meanwhile: its value is not the one read.
        if (cacheTurnos().value(key) == turno) cachePrefs().remove(key);
        co_return listaVacia();
    }
    // Not const itself, so a reader that alone holds it may move it out.
    std::shared_ptr<const Json> list = std::make_shared<Json>(std::move(*leida));
    if (!cifrado) {
        // Written in clear by an earlier version: from now on enciphered.
        try {
            auto guardando = guardarListaCache(key, list);
            co_await std::move(guardando);
        } catch (const std::exception& e) {
            qCWarning(lcStorage) << "No se pudo cifrar la caché:" << e.what();
        }
    } else if (seRecuerda(key) && clave && cacheTurnos().value(key) == turno) {
        ventasEnMemoria() = ListaEnMemoria{list, *text, *clave};
    }
    co_return list;
}

int intOf(const Json& record, const char* key) {
    const auto it = record.find(key);
    return it != record.end() && it->is_number_integer() ? it->get<int>() : 0;
}

}  // namespace

QCoro::Task<std::shared_ptr<const CacheService::Json>> CacheService::ventas() {
    auto leyendo = leerListaCache(kVentasMensuales);
    co_return co_await std::move(leyendo);
}

void CacheService::soltarVentasEnMemoria() { ventasEnMemoria().reset(); }

QCoro::Task<CacheService::Json> CacheService::getVentas() {
    auto leyendo = ventas();
    std::shared_ptr<const Json> list = co_await std::move(leyendo);
    co_return *list;
}

QCoro::Task<> CacheService::storeVentas(std::shared_ptr<const Json> list) {
    auto guardando = guardarListaCache(kVentasMensuales, std::move(list));
    co_await std::move(guardando);
    cacheOlvidar(kProductosHistoricos);
}

QCoro::Task<> CacheService::saveVentas(Json list) {
    auto guardando = storeVentas(std::make_shared<const Json>(std::move(list)));
    co_await std::move(guardando);
    marcarVentasFrescas();
}

QCoro::Task<> CacheService::saveVentas(VentasMensuales list, std::shared_ptr<const Json> comoJson) {
    // Shared, not copied, into the worker's job.
    auto escribir = [ventas = std::make_shared<const VentasMensuales>(std::move(list))] { return ventas->texto(); };
    auto guardando = guardarCache(kVentasMensuales, std::move(escribir), std::move(comoJson));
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
    auto leyendo = ventas();
    std::shared_ptr<const Json> list = co_await std::move(leyendo);
    const int mes = intOf(record, "mes");
    const int anio = intOf(record, "anio");
    const auto igual = std::find_if(list->begin(), list->end(), [&](const Json& element) {
        return intOf(element, "mes") == mes && intOf(element, "anio") == anio;
    });
    // The month as it stands: nothing is written and the rankings built
    // from the list still hold.
    if (igual != list->end() && *igual == record) co_return;
    // A copy of tens of megabytes: on a worker, as is its writing out.
    auto reemplazando = enSegundoPlano<std::shared_ptr<const Json>>([list, record = std::move(record), mes, anio] {
        Json kept = Json::array();
        auto& items = kept.get_ref<Json::array_t&>();
        items.reserve(list->size() + 1);
        for (const Json& element : *list)
            if (!(intOf(element, "mes") == mes && intOf(element, "anio") == anio)) items.push_back(element);
        items.push_back(record);
        std::stable_sort(items.begin(), items.end(), [](const Json& a, const Json& b) {
            const int ya = intOf(a, "anio"), yb = intOf(b, "anio");
            return ya != yb ? ya > yb : intOf(a, "mes") > intOf(b, "mes");
        });
        return std::make_shared<const Json>(std::move(kept));
    });
    std::shared_ptr<const Json> nueva = co_await std::move(reemplazando);
    auto guardando = storeVentas(std::move(nueva));
    co_await std::move(guardando);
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

QCoro::Task<CacheService::Json> CacheService::getProductosHistoricos() {
    auto leyendo = leerListaCache(kProductosHistoricos);
    std::shared_ptr<const Json> list = co_await std::move(leyendo);
    // Nobody else holds it: moved out, not copied.
    co_return std::move(const_cast<Json&>(*list));
}

QCoro::Task<> CacheService::saveProductosHistoricos(Json list) {
    auto guardando = guardarListaCache(kProductosHistoricos, std::make_shared<const Json>(std::move(list)));
    co_await std::move(guardando);
}

QCoro::Task<CacheService::Json> CacheService::getPrimerosProductosHistoricos() {
    if (!cachePrefs().contains(kProductosHistoricos)) co_return Json::array();
    auto leyendo = leerListaCache(kProductosHistoricosTop);
    std::shared_ptr<const Json> list = co_await std::move(leyendo);
    co_return std::move(const_cast<Json&>(*list));  // nobody else holds it
}

QCoro::Task<> CacheService::savePrimerosProductosHistoricos(QByteArray diez) {
    const quint64 ranking = cacheTurnos().value(kProductosHistoricos);
    if (!cachePrefs().contains(kProductosHistoricos)) co_return;
    auto guardando = guardarTextoCache(kProductosHistoricosTop, std::move(diez));
    co_await std::move(guardando);
    // The ranking changed while the ten were written: they go.
    if (cacheTurnos().value(kProductosHistoricos) != ranking || !cachePrefs().contains(kProductosHistoricos))
        cacheOlvidar(kProductosHistoricosTop);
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
#if !defined(__SANITIZE_ADDRESS__)
    // Under the address sanitizer no block is glibc's, and its allocator,
    // never started, would be started by two workers at once and corrupt
    // its count of threads (an abort at a worker's exit).
    malloc_trim(0);
#endif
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
