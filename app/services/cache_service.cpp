#include "services/cache_service.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "crypto/cache_cipher.h"
#include "models/json_depth.h"
#include "models/json_fast.h"
#include "platform/app_context.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/http/service_exception.h"
#include "services/ranking_productos.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/segundo_plano.h"

const QString CacheService::kVentasMensuales = QStringLiteral("ventas_mensuales");
const QString CacheService::kProductosHistoricos = QStringLiteral("productos_historicos");
const QString CacheService::kProductosHistoricosTop = QStringLiteral("productos_historicos_top");
const QString CacheService::kVentasLastUpdate = QStringLiteral("ventas_last_update");
const QString CacheService::kRecibosVistos = QStringLiteral("ventas_recibos_vistos");
const QString CacheService::kVentasResumen = QStringLiteral("ventas_resumen");

const QString CacheService::kClaveCache = QStringLiteral("cache_key");

namespace {

using Json = models::Json;

Preferences& cachePrefs() { return AppContext::instance().preferences(); }

int intOf(const Json& record, const char* key) {
    const auto it = record.find(key);
    return it != record.end() && it->is_number_integer() ? it->get<int>() : 0;
}

// A month's summary read back with no receipt in it (all of them deleted, or
// an instalment of a month that had none): no month of sales.
bool sinRecibos(const Json& record) {
    const auto cero = [&record](const char* key) {
        const auto it = record.find(key);
        return it == record.end() || !it->is_number() || it->get<double>() == 0;
    };
    const auto items = record.find("items");
    return cero("cantidadRecibos") && cero("total") && (items == record.end() || !items->is_array() || items->empty());
}

// Whether a ranking built with `antes` among its months stands with
// `despues` in its place: a ranking reads only a month's items and the
// buyers they name, so a month whose totals alone changed (an instalment, a
// receipt's state) leaves it as it was. Both are compact, as stored.
bool mismosItems(const Json& antes, const Json& despues) {
    for (const char* clave : {"items", "clientes"}) {
        const auto a = antes.find(clave);
        const auto d = despues.find(clave);
        const bool hayA = a != antes.end(), hayD = d != despues.end();
        if (hayA != hayD || (hayA && *a != *d)) return false;
    }
    return true;
}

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

// One stored month: an object, or none when unreadable.
std::optional<Json> mesCacheDe(const QByteArray& text) {
    const std::string_view texto(text.constData(), size_t(text.size()));
    std::optional<Json> mes = models::detail::parseTreeFast(texto);
    if (!mes) {
        try {
            mes = models::parseJsonLimited<Json>(texto);
        } catch (const Json::exception&) {
            return std::nullopt;
        }
    }
    if (!mes->is_object()) return std::nullopt;
    return mes;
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
    std::shared_ptr<const Json> lista;  // none while only the list as built is kept
    std::shared_ptr<const CacheService::VentasTipadas> tipada;
    QHash<QString, QByteArray> textos;  // the index's and each month's stored text
    QByteArray clave;
};

std::optional<ListaEnMemoria>& ventasEnMemoria() {
    static std::optional<ListaEnMemoria> memoria;
    return memoria;
}

bool seRecuerda(const QString& key) { return key == CacheService::kVentasMensuales; }

std::shared_ptr<const Json> listaVacia() { return std::make_shared<Json>(Json::array()); }

// A month as the home shows it: its figures, without its items and buyers.
Json resumenDeMes(const Json& mes) {
    Json out = Json::object();
    for (auto it = mes.begin(); it != mes.end(); ++it)
        if (!it->is_structured()) out[it.key()] = *it;
    return out;
}

std::shared_ptr<const Json> resumenDe(const Json& lista) {
    auto out = std::make_shared<Json>(Json::array());
    for (const Json& mes : lista) out->push_back(resumenDeMes(mes));
    return out;
}

// The month list is kept one value per month, "ventas_mensuales.2026-03",
// with the months in order (newest first) under "ventas_mensuales" as
// {"meses":[[2026,3],...]}: a refreshed month writes only itself.
using MesClave = std::pair<int, int>;  // year, month

QString claveDeMes(const MesClave& mes) {
    return CacheService::kVentasMensuales + QStringLiteral(".%1-%2").arg(mes.first).arg(mes.second, 2, 10, QChar(u'0'));
}

QStringList clavesDeMeses(const Preferences& prefs) {
    const QString prefijo = CacheService::kVentasMensuales + u'.';
    QStringList out;
    for (const QString& key : prefs.keys())
        if (key.startsWith(prefijo)) out.append(key);
    return out;
}

std::string indiceTexto(const std::vector<MesClave>& meses) {
    Json lista = Json::array();
    for (const auto& [anio, mes] : meses) lista.push_back(Json::array({anio, mes}));
    return Json{{"meses", std::move(lista)}}.dump();
}

// The months an index names; none when the text is not one (an older
// value holds the whole list instead).
std::optional<std::vector<MesClave>> indiceDe(const QByteArray& texto) {
    try {
        const Json indice = models::parseJsonLimited<Json>(std::string_view(texto.constData(), size_t(texto.size())));
        const auto it = indice.is_object() ? indice.find("meses") : indice.end();
        if (it == indice.end() || !it->is_array()) return std::nullopt;
        std::vector<MesClave> out;
        for (const Json& par : *it) {
            if (!par.is_array() || par.size() != 2 || !par[0].is_number_integer() || !par[1].is_number_integer())
                return std::nullopt;
            out.emplace_back(par[0].get<int>(), par[1].get<int>());
        }
        return out;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

// Drops a cached value, and with it any store of it still under way.
void cacheOlvidar(const QString& key) {
    ++cacheTurnos()[key];
    if (seRecuerda(key)) {
        ventasEnMemoria().reset();
        QStringList quitar = clavesDeMeses(cachePrefs());
        quitar << key << CacheService::kVentasResumen;
        try {
            cachePrefs().adoptLargeFiles({}, quitar);
        } catch (const PreferencesError& e) {
            qCWarning(lcStorage) << "No se pudo borrar la caché:" << e.what();
        }
        return;
    }
    cachePrefs().remove(key);
    // The ten kept beside a ranking go with it.
    if (key == CacheService::kProductosHistoricos) cacheOlvidar(CacheService::kProductosHistoricosTop);
}

// Whether `prefs` (its file `archivo`) is still the caches' store once no
// write of it is under way: a check made right after still holds when the
// next write takes its turn.
QCoro::Task<bool> mismaTienda(Preferences& prefs, QString archivo) {
    if (&cachePrefs() != &prefs || cachePrefs().fileName() != archivo) co_return false;
    QCoro::Task<> esperando = prefs.writesDone();
    co_await std::move(esperando);
    co_return &cachePrefs() == &prefs&& cachePrefs().fileName() == archivo;
}

// Stores the text `escribir` gives, enciphered. Writing out, enciphering and
// writing the file of a cache of tens of megabytes take seconds, so they run
// on a worker; only the small main file is written here.
QCoro::Task<> guardarCache(QString key, std::function<std::string()> escribir) {
    const quint64 turno = ++cacheTurnos()[key];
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
    auto cifrando = enSegundoPlano<QByteArray>([escribir = std::move(escribir), clave = *clave, archivo] {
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
    QCoro::Task<bool> viendo = mismaTienda(prefs, prefsFile);
    // A later store (or a drop) came first, or the store itself was replaced.
    if (!co_await std::move(viendo) || cacheTurnos().value(key) != turno) {
        Preferences::discardLargeFile(archivo);
        co_return;
    }
    std::vector<std::pair<Preferences::LargeFile, QByteArray>> adoptar;
    adoptar.emplace_back(archivo, cifrado);
    QCoro::Task<> adoptando = prefs.adoptLargeFilesAsync(std::move(adoptar));
    co_await std::move(adoptando);
}

QCoro::Task<> guardarTextoCache(QString key, std::string texto) {
    // Handed over, not copied: the ranking's text is megabytes.
    auto guardando = guardarCache(
        std::move(key), [texto = std::make_shared<std::string>(std::move(texto))] { return std::move(*texto); });
    co_await std::move(guardando);
}

QCoro::Task<> guardarListaCache(QString key, std::shared_ptr<const Json> list) {
    auto escribir = [list] { return list->dump(); };
    auto guardando = guardarCache(std::move(key), std::move(escribir));
    co_await std::move(guardando);
}

std::vector<MesClave> mesesDe(const Json& list) {
    std::vector<MesClave> out;
    out.reserve(list.size());
    for (const Json& m : list) out.emplace_back(intOf(m, "anio"), intOf(m, "mes"));
    return out;
}

// The month list kept as the one read from now on, with the texts it was
// stored as: while they stand it is not read again.
// `leidos`: the texts it was read from (the index, then each month); none
// when it was just stored, and the stored texts are taken.
void recordarVentas(std::shared_ptr<const Json> lista, const std::vector<MesClave>& meses, const QByteArray& clave,
                    const std::vector<QByteArray>* leidos = nullptr,
                    std::shared_ptr<const CacheService::VentasTipadas> tipada = nullptr) {
    ListaEnMemoria memoria{std::move(lista), std::move(tipada), {}, clave};
    QStringList keys{CacheService::kVentasMensuales};
    for (const MesClave& m : meses) keys.append(claveDeMes(m));
    if (leidos && leidos->size() != size_t(keys.size())) return;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        std::optional<QByteArray> texto =
            leidos ? std::optional<QByteArray>((*leidos)[size_t(i)]) : cachePrefs().getText(keys[i]);
        if (!texto) return;
        memoria.textos.insert(keys[i], std::move(*texto));
    }
    ventasEnMemoria() = std::move(memoria);
}

bool memoriaVigente(const ListaEnMemoria& memoria, const QByteArray& clave) {
    if (memoria.clave != clave) return false;
    for (auto it = memoria.textos.cbegin(); it != memoria.textos.cend(); ++it) {
        // Not read by this store yet, so not the text the list came from.
        if (cachePrefs().unreadLargeFile(it.key())) return false;
        std::optional<QByteArray> texto;
        try {
            texto = cachePrefs().getText(it.key());
        } catch (const PreferencesError&) {
            return false;
        }
        // A large text is shared, so its address tells; a small one is compared whole.
        if (!texto || texto->size() != it->size()) return false;
        if (texto->constData() == it->constData()) continue;
        if (texto->size() > Preferences::kLargeText || *texto != *it) return false;
    }
    return true;
}

void quitarVentas() {
    QStringList quitar = clavesDeMeses(cachePrefs());
    quitar << CacheService::kVentasMensuales << CacheService::kVentasResumen;
    // The time goes with the list: a month stored after the drop must not
    // pass for her whole history until the time runs out.
    quitar.append(CacheService::kVentasLastUpdate);
    try {
        cachePrefs().adoptLargeFiles({}, quitar);
    } catch (const PreferencesError& e) {
        qCWarning(lcStorage) << "No se pudo borrar la caché:" << e.what();
    }
}

// Stores the months of `escritos` (the texts `escribir` gives, in that
// order), enciphered, and the index of `meses` when it changed; all are kept
// with one write of the main file. `completa`: any other month stored goes.
// `recordar`: the whole list, kept as the one read from now on; or
// `tipada`, the same list as built. `resumen`: every month's figures
// (`resumenDe`), kept beside them; none drops them. `olvidaRanking`: the
// ranking and its ten, made from the months before, go in the same write
// (the caller's `cacheOlvidar` after it then writes nothing, unless the
// months could not be stored).
// `rankingNuevo`, with `olvidaRanking`: the ranking made again from the
// stored one's clear text, written with its ten in the same write; when it
// gives none (or fails) they go as `olvidaRanking` says. True when the
// ranking was made again and stored.
using RankingDeGuardado = std::function<std::optional<RankingProductos::RankingEscrito>(std::string)>;

QCoro::Task<bool> guardarMeses(std::vector<MesClave> meses, std::vector<MesClave> escritos,
                               std::function<std::vector<std::string>()> escribir, bool indiceNuevo, bool completa,
                               std::shared_ptr<const Json> recordar, std::shared_ptr<const Json> resumen,
                               std::shared_ptr<const CacheService::VentasTipadas> tipada = nullptr,
                               bool olvidaRanking = false, RankingDeGuardado rankingNuevo = nullptr) {
    const QString key = CacheService::kVentasMensuales;
    const quint64 turno = ++cacheTurnos()[key];
    ventasEnMemoria().reset();
    auto pidiendo = claveCache(true);
    const std::optional<QByteArray> clave = co_await std::move(pidiendo);
    if (cacheTurnos().value(key) != turno) co_return false;
    if (!clave) {
        // Her clients' data is never written in clear: without a key the cache goes.
        qCWarning(lcStorage).noquote() << "Sin clave para la caché; no se guarda" << key;
        quitarVentas();
        co_return false;
    }
    Preferences& prefs = cachePrefs();
    const QString prefsFile = prefs.fileName();
    std::vector<Preferences::LargeFile> archivos;
    for (const MesClave& m : escritos) archivos.push_back(prefs.newLargeFile(claveDeMes(m)));
    std::string indice;
    if (indiceNuevo) {
        archivos.push_back(prefs.newLargeFile(key));
        indice = indiceTexto(meses);
    }
    if (resumen) archivos.push_back(prefs.newLargeFile(CacheService::kVentasResumen));
    // The ranking stored now, read on the worker when its file was not read yet.
    std::optional<Preferences::LargeFile> rankingArchivo;
    std::optional<QByteArray> rankingGuardado;
    std::vector<Preferences::LargeFile> archivosRanking;
    if (olvidaRanking && rankingNuevo) {
        try {
            rankingArchivo = prefs.unreadLargeFile(CacheService::kProductosHistoricos);
            if (!rankingArchivo) rankingGuardado = prefs.getText(CacheService::kProductosHistoricos);
        } catch (const PreferencesError&) {
        }
        if (rankingArchivo || rankingGuardado)
            for (const QString& k : {CacheService::kProductosHistoricos, CacheService::kProductosHistoricosTop})
                archivosRanking.push_back(prefs.newLargeFile(k));
    }
    if (archivosRanking.empty()) rankingNuevo = nullptr;
    auto cifrando = enSegundoPlano<std::vector<QByteArray>>([escribir = std::move(escribir), clave = *clave, archivos,
                                                             indice = std::move(indice), resumen,
                                                             rankingNuevo = std::move(rankingNuevo), rankingArchivo,
                                                             rankingGuardado, archivosRanking] {
        std::vector<QByteArray> cifrados;
        {
            std::vector<std::string> textos = escribir();
            if (!indice.empty()) textos.push_back(indice);
            if (resumen) textos.push_back(resumen->dump());
            cifrados.reserve(textos.size());
            for (std::string& texto : textos) {
                cifrados.push_back(cache_cipher::cifrarTexto(clave, texto));
                std::string().swap(texto);  // freed once enciphered
            }
        }
        for (size_t i = 0; i < cifrados.size(); ++i) {
            if (cifrados[i].size() <= Preferences::kLargeText || Preferences::writeLargeFile(archivos[i], cifrados[i]))
                continue;
            for (const Preferences::LargeFile& archivo : archivos) Preferences::discardLargeFile(archivo);
            throw PreferencesError(
                QStringLiteral("No se pudo guardar la preferencia \"%1\"").arg(archivos[i].key).toStdString());
        }
        if (!rankingNuevo) return cifrados;
        // After the months: a ranking that cannot be made leaves them stored.
        std::vector<QByteArray> ranking;
        try {
            const std::optional<QByteArray> guardado =
                rankingArchivo ? Preferences::readLargeFile(*rankingArchivo) : rankingGuardado;
            const std::optional<QByteArray> plano =
                guardado ? cache_cipher::descifrarTexto(clave, *guardado) : std::nullopt;
            std::optional<RankingProductos::RankingEscrito> hecho =
                plano && plano->startsWith('{') ? rankingNuevo(plano->toStdString()) : std::nullopt;
            if (hecho) {
                ranking.push_back(cache_cipher::cifrarTexto(clave, hecho->texto));
                ranking.push_back(cache_cipher::cifrarTexto(clave, hecho->top.dump()));
            }
            for (size_t i = 0; i < ranking.size(); ++i)
                if (ranking[i].size() > Preferences::kLargeText &&
                    !Preferences::writeLargeFile(archivosRanking[i], ranking[i]))
                    ranking.clear();
        } catch (const std::exception& e) {
            qCWarning(lcStorage) << "No se pudo rehacer el ranking con el mes:" << e.what();
            ranking.clear();
        }
        if (ranking.empty())
            for (const Preferences::LargeFile& archivo : archivosRanking) Preferences::discardLargeFile(archivo);
        cifrados.insert(cifrados.end(), ranking.begin(), ranking.end());
        return cifrados;
    });
    const std::vector<QByteArray> cifrados = co_await std::move(cifrando);
    const bool rankingHecho = !archivosRanking.empty() && cifrados.size() == archivos.size() + archivosRanking.size();
    QCoro::Task<bool> viendo = mismaTienda(prefs, prefsFile);
    if (!co_await std::move(viendo) || cacheTurnos().value(key) != turno) {
        for (const Preferences::LargeFile& archivo : archivos) Preferences::discardLargeFile(archivo);
        if (rankingHecho)
            for (const Preferences::LargeFile& archivo : archivosRanking) Preferences::discardLargeFile(archivo);
        co_return false;
    }
    std::vector<std::pair<Preferences::LargeFile, QByteArray>> adoptar;
    for (size_t i = 0; i < archivos.size(); ++i) adoptar.emplace_back(archivos[i], cifrados[i]);
    if (rankingHecho)
        for (size_t i = 0; i < archivosRanking.size(); ++i)
            adoptar.emplace_back(archivosRanking[i], cifrados[archivos.size() + i]);
    QStringList quitar;
    if (!resumen) quitar.append(CacheService::kVentasResumen);
    if (completa) {
        QSet<QString> quedan;
        for (const MesClave& m : meses) quedan.insert(claveDeMes(m));
        for (const QString& k : clavesDeMeses(prefs))
            if (!quedan.contains(k)) quitar.append(k);
    }
    if (olvidaRanking)
        for (const QString& ranking : {CacheService::kProductosHistoricos, CacheService::kProductosHistoricosTop}) {
            ++cacheTurnos()[ranking];  // a ranking being saved from the old months is not kept
            if (!rankingHecho) quitar.append(ranking);
        }
    // Synced on a worker: beside another program writing, the window would wait on the disk.
    QCoro::Task<> adoptando = prefs.adoptLargeFilesAsync(std::move(adoptar), quitar);
    co_await std::move(adoptando);
    // A later store or a drop since then has the last word on what is kept in memory.
    if ((recordar || tipada) && cacheTurnos().value(key) == turno)
        recordarVentas(std::move(recordar), meses, *clave, nullptr, std::move(tipada));
    co_return rankingHecho;
}

// The whole list stored month by month; `olvidaRanking` as `guardarMeses`.
QCoro::Task<> guardarVentasLista(std::shared_ptr<const Json> list, bool olvidaRanking) {
    const std::vector<MesClave> meses = mesesDe(*list);
    auto escribir = [list] {
        std::vector<std::string> textos;
        textos.reserve(list->size());
        for (const Json& mes : *list) textos.push_back(mes.dump());
        return textos;
    };
    auto guardando =
        guardarMeses(meses, meses, std::move(escribir), true, true, list, resumenDe(*list), nullptr, olvidaRanking);
    co_await std::move(guardando);
}

// A cache value as stored: its text (none when missing; empty when of
// another kind, so damaged), the store's turn when it was read, whether it
// is enciphered and, if so, the key.
struct CacheAbierta {
    std::optional<QByteArray> text;
    quint64 turno = 0;
    bool cifrado = false;
    std::optional<QByteArray> clave;
};

QCoro::Task<CacheAbierta> abrirCache(QString key) {
    CacheAbierta out;
    try {
        out.text = cachePrefs().getText(key);
    } catch (const PreferencesError&) {
        out.text = QByteArray();
    }
    if (!out.text) co_return out;
    out.turno = cacheTurnos().value(key);
    out.cifrado = cache_cipher::esCifrado(QByteArrayView(*out.text));
    if (out.cifrado) {
        auto pidiendo = claveCache(false);
        out.clave = co_await std::move(pidiendo);
    }
    co_return out;
}

// The list a clear text holds. The product ranking is kept with each buyer
// once (see `RankingProductos::rankearCompacto`) and read back whole.
std::optional<Json> listaDeTexto(const QByteArray& plano, bool ranking, bool entero = true) {
    if (ranking && plano.startsWith('{')) {
        try {
            Json compacto = models::parseJsonLimited<Json>(std::string_view(plano.constData(), size_t(plano.size())));
            if (RankingProductos::esCompacto(compacto))
                return entero ? RankingProductos::rankingEntero(std::move(compacto)) : std::move(compacto);
        } catch (const Json::exception&) {
        }
        return std::nullopt;
    }
    return listaCacheDe(plano);
}

// A list kept whole in one text, clear or enciphered; none when unreadable.
std::optional<Json> listaEntera(bool cifrado, const std::optional<QByteArray>& clave, const QByteArray& texto,
                                bool ranking = false, bool entero = true) {
    if (!cifrado) return listaDeTexto(texto, ranking, entero);
    const std::optional<QByteArray> plano = clave ? cache_cipher::descifrarTexto(*clave, texto) : std::nullopt;
    return plano ? listaDeTexto(*plano, ranking, entero) : std::nullopt;
}

// The stored month list: its index, then each month deciphered and parsed
// on a worker. A value an older version kept whole (enciphered or not) is
// read once and stored again month by month.
QCoro::Task<std::shared_ptr<const Json>> leerVentasCache() {
    const QString key = CacheService::kVentasMensuales;
    auto abriendo = abrirCache(key);
    CacheAbierta abierta = co_await std::move(abriendo);
    if (!abierta.text) co_return listaVacia();
    const std::optional<QByteArray>& text = abierta.text;
    const quint64 turno = abierta.turno;
    const bool cifrado = abierta.cifrado;
    const std::optional<QByteArray>& clave = abierta.clave;
    if (cacheTurnos().value(key) != turno) {
        auto deNuevo = leerVentasCache();  // a save came first: what it left
        co_return co_await std::move(deNuevo);
    }
    if (clave && ventasEnMemoria() && memoriaVigente(*ventasEnMemoria(), *clave)) {
        // A copy named as such: the task's return would move from a plain lvalue.
        std::shared_ptr<const Json> compartida = ventasEnMemoria()->lista;
        if (compartida) co_return compartida;
        // Kept as built: made JSON once, on a worker, and kept so instead.
        std::shared_ptr<const CacheService::VentasTipadas> tipada = ventasEnMemoria()->tipada;
        auto haciendo = enSegundoPlano<std::shared_ptr<const Json>>(
            [tipada] { return std::shared_ptr<const Json>(std::make_shared<Json>(tipada->ventas.json())); });
        compartida = co_await std::move(haciendo);
        if (ventasEnMemoria() && ventasEnMemoria()->tipada == tipada) {
            ventasEnMemoria()->lista = compartida;
            ventasEnMemoria()->tipada.reset();
        }
        co_return compartida;
    }

    // The index is small; an older whole list is not, and is read on the worker.
    std::optional<std::vector<MesClave>> meses;
    if (cifrado && clave && text->size() <= Preferences::kLargeText) {
        if (const std::optional<QByteArray> plano = cache_cipher::descifrarTexto(*clave, *text))
            meses = indiceDe(*plano);
    }
    // Each month's text, or its file when the store has not read it yet:
    // tens of megabytes, read on the worker rather than the window's thread.
    std::vector<QByteArray> partes;
    std::vector<std::optional<Preferences::LargeFile>> archivos;
    bool faltan = false;
    Preferences* const prefs = &cachePrefs();
    if (meses) {
        for (const MesClave& m : *meses) {
            std::optional<QByteArray> parte;
            std::optional<Preferences::LargeFile> archivo = prefs->unreadLargeFile(claveDeMes(m));
            try {
                if (!archivo) parte = prefs->getText(claveDeMes(m));
            } catch (const PreferencesError&) {
            }
            if (!parte && !archivo) {
                faltan = true;
                break;
            }
            partes.push_back(parte ? std::move(*parte) : QByteArray());
            archivos.push_back(std::move(archivo));
        }
    }
    struct Leida {
        std::optional<Json> lista;
        std::vector<MesClave> compactados;  // months stored by an earlier version with every buyer whole
        std::vector<QByteArray> partes;     // every month's stored text, as read
    };
    auto leyendo = enSegundoPlano<Leida>(
        [cifrado, clave, texto = *text, meses, partes = std::move(partes), archivos, faltan]() mutable -> Leida {
            Leida out;
            if (faltan) return out;
            for (size_t i = 0; i < archivos.size(); ++i) {
                if (!archivos[i]) continue;
                std::optional<QByteArray> leido = Preferences::readLargeFile(*archivos[i]);
                if (!leido) return out;
                partes[i] = std::move(*leido);
            }
            if (!meses) {
                out.lista = listaEntera(cifrado, clave, texto);
            } else {
                // Month by month: the parser's buffers stay the size of one
                // month instead of growing to the whole list's.
                Json lista = Json::array();
                auto& leidos = lista.get_ref<Json::array_t&>();
                leidos.reserve(partes.size());
                for (const QByteArray& parte : partes) {
                    std::optional<Json> mes;
                    if (const std::optional<QByteArray> plano = cache_cipher::descifrarTexto(*clave, parte))
                        mes = mesCacheDe(*plano);
                    if (!mes) return out;
                    leidos.push_back(std::move(*mes));
                }
                if (mesesDe(lista) != *meses) return out;
                out.lista = std::move(lista);
            }
            if (out.lista)
                for (Json& mes : *out.lista)
                    if (VentasMensuales::compactarMes(mes))
                        out.compactados.emplace_back(intOf(mes, "anio"), intOf(mes, "mes"));
            out.partes = std::move(partes);
            return out;
        });
    Leida leida = co_await std::move(leyendo);
    // The texts read on the worker become the store's own, unless the store
    // was replaced or the value changed meanwhile.
    if (&cachePrefs() == prefs && leida.partes.size() == archivos.size())
        for (size_t i = 0; i < archivos.size(); ++i)
            if (archivos[i]) prefs->keepRead(*archivos[i], leida.partes[i]);
    // What was read, so the list is kept only against these very texts.
    std::vector<QByteArray> leidos{*text};
    leidos.insert(leidos.end(), leida.partes.begin(), leida.partes.end());
    if (!leida.lista) {
        qCWarning(lcStorage).noquote() << "Caché ilegible; se descarta y se reconstruye:" << key;
        // Unless a store started meanwhile: its value is not the one read.
        if (cacheTurnos().value(key) == turno) quitarVentas();
        co_return listaVacia();
    }
    // Not const itself, so a reader that alone holds it may change it.
    std::shared_ptr<const Json> list = std::make_shared<Json>(std::move(*leida.lista));
    if (!meses) {
        // Kept whole by an earlier version: from now on month by month, enciphered.
        try {
            auto guardando = guardarVentasLista(list, false);  // the same months: the ranking stands
            co_await std::move(guardando);
        } catch (const std::exception& e) {
            qCWarning(lcStorage) << "No se pudo guardar la caché por meses:" << e.what();
        }
    } else if (cacheTurnos().value(key) == turno && !leida.compactados.empty()) {
        // Months an earlier version stored with every buyer whole: stored again as read.
        auto escribir = [list, compactados = leida.compactados] {
            std::vector<std::string> textos;
            for (const MesClave& m : compactados)
                for (const Json& mes : *list)
                    if (MesClave(intOf(mes, "anio"), intOf(mes, "mes")) == m) {
                        textos.push_back(mes.dump());
                        break;
                    }
            return textos;
        };
        try {
            auto guardando =
                guardarMeses(*meses, leida.compactados, std::move(escribir), false, false, list, resumenDe(*list));
            co_await std::move(guardando);
        } catch (const std::exception& e) {
            qCWarning(lcStorage) << "No se pudo guardar la caché por meses:" << e.what();
        }
    } else if (cacheTurnos().value(key) == turno) {
        recordarVentas(list, *meses, *clave, &leidos);
    }
    co_return list;
}

// The list stored under `key`; the ranking made whole unless `entero` is
// false (then its compact form as stored).
QCoro::Task<std::shared_ptr<const Json>> leerListaCache(QString key, bool entero = true) {
    // A text the store has not read yet (the ranking, megabytes) is read on
    // the worker too, rather than on the window's thread.
    Preferences* const prefs = &cachePrefs();
    const std::optional<Preferences::LargeFile> archivo = prefs->unreadLargeFile(key);
    CacheAbierta abierta;
    if (archivo) {
        abierta.text = QByteArray();
        abierta.turno = cacheTurnos().value(key);
        auto pidiendo = claveCache(false);
        abierta.clave = co_await std::move(pidiendo);
    } else {
        auto abriendo = abrirCache(key);
        abierta = co_await std::move(abriendo);
        if (!abierta.text) co_return listaVacia();
    }
    const quint64 turno = abierta.turno;
    const std::optional<QByteArray>& clave = abierta.clave;
    // Deciphering and parsing tens of megabytes take long: on a worker.
    const bool ranking = key == CacheService::kProductosHistoricos;
    struct Leida {
        std::optional<Json> lista;
        bool cifrado = false;
        std::optional<QByteArray> leido;  // the text read from its file
    };
    auto leyendo = enSegundoPlano<Leida>(
        [archivo, cifrado = abierta.cifrado, clave, texto = *abierta.text, ranking, entero]() mutable {
            Leida out;
            out.cifrado = cifrado;
            if (archivo) {
                out.leido = Preferences::readLargeFile(*archivo);
                if (!out.leido) return out;
                texto = *out.leido;
                out.cifrado = cache_cipher::esCifrado(QByteArrayView(texto));
                if (out.cifrado && !clave) return out;
            }
            out.lista = listaEntera(out.cifrado, clave, texto, ranking, entero);
            return out;
        });
    Leida leida = co_await std::move(leyendo);
    if (archivo && leida.leido && &cachePrefs() == prefs) prefs->keepRead(*archivo, *leida.leido);
    if (!leida.lista) {
        qCWarning(lcStorage).noquote() << "Caché ilegible; se descarta y se reconstruye:" << key;
        // Unless a store started meanwhile: its value is not the one read.
        if (cacheTurnos().value(key) == turno) cachePrefs().remove(key);
        co_return listaVacia();
    }
    // Not const itself, so a reader that alone holds it may move it out.
    std::shared_ptr<const Json> list = std::make_shared<Json>(std::move(*leida.lista));
    if (!leida.cifrado) {
        // Written in clear by an earlier version: from now on enciphered.
        try {
            auto guardando = guardarListaCache(key, list);
            co_await std::move(guardando);
        } catch (const std::exception& e) {
            qCWarning(lcStorage) << "No se pudo cifrar la caché:" << e.what();
        }
    }
    co_return list;
}

// Every month's figures as kept beside the months (`resumenDe`); none when
// they are missing, unreadable or do not match the stored index.
QCoro::Task<std::optional<Json>> leerResumen() {
    const QString key = CacheService::kVentasMensuales;
    auto abriendo = abrirCache(key);
    const CacheAbierta indice = co_await std::move(abriendo);
    if (!indice.text || !indice.cifrado || !indice.clave || indice.text->size() > Preferences::kLargeText ||
        cacheTurnos().value(key) != indice.turno)
        co_return std::nullopt;
    std::optional<QByteArray> texto;
    try {
        texto = cachePrefs().getText(CacheService::kVentasResumen);
    } catch (const PreferencesError&) {
    }
    if (!texto) co_return std::nullopt;
    const std::optional<QByteArray> planoIndice = cache_cipher::descifrarTexto(*indice.clave, *indice.text);
    const std::optional<QByteArray> plano = cache_cipher::descifrarTexto(*indice.clave, *texto);
    if (!planoIndice || !plano) co_return std::nullopt;
    const std::optional<std::vector<MesClave>> meses = indiceDe(*planoIndice);
    std::optional<Json> lista = listaCacheDe(*plano);
    if (!meses || !lista || mesesDe(*lista) != *meses) co_return std::nullopt;
    co_return lista;
}

// One stored month, deciphered and parsed on a worker, made compact as a
// read of the whole list makes it; none when it cannot be read.
QCoro::Task<std::optional<Json>> leerMes(MesClave mes, QByteArray clave) {
    Preferences* const prefs = &cachePrefs();
    const QString key = claveDeMes(mes);
    std::optional<Preferences::LargeFile> archivo = prefs->unreadLargeFile(key);
    std::optional<QByteArray> texto;
    try {
        if (!archivo) texto = prefs->getText(key);
    } catch (const PreferencesError&) {
    }
    if (!archivo && !texto) co_return std::nullopt;
    auto leyendo = enSegundoPlano<std::optional<Json>>([archivo, texto, clave]() -> std::optional<Json> {
        const std::optional<QByteArray> cifrado = archivo ? Preferences::readLargeFile(*archivo) : texto;
        if (!cifrado) return std::nullopt;
        const std::optional<QByteArray> plano = cache_cipher::descifrarTexto(clave, *cifrado);
        std::optional<Json> out = plano ? mesCacheDe(*plano) : std::nullopt;
        if (out) VentasMensuales::compactarMes(*out);
        return out;
    });
    co_return co_await std::move(leyendo);
}

// `record` (made compact) stored as its month with the figures beside the
// months, reading only that month. False when that cannot be done (no
// figures kept, the list is kept in memory, a month unreadable): the caller
// goes through the whole list.
QCoro::Task<bool> actualizarMesSinLista(const Json& record) {
    const QString key = CacheService::kVentasMensuales;
    std::optional<QByteArray> clave;
    {
        auto abriendo = abrirCache(key);
        const CacheAbierta indice = co_await std::move(abriendo);
        clave = indice.clave;
    }
    // A list kept in memory is changed there: nothing is read.
    if (!clave || (ventasEnMemoria() && ventasEnMemoria()->lista && memoriaVigente(*ventasEnMemoria(), *clave)))
        co_return false;
    const quint64 turno = cacheTurnos().value(key);
    auto leyendo = leerResumen();
    std::optional<Json> resumen = co_await std::move(leyendo);
    if (!resumen || cacheTurnos().value(key) != turno) co_return false;
    const MesClave clase(intOf(record, "anio"), intOf(record, "mes"));
    auto& meses = resumen->get_ref<Json::array_t&>();
    const auto igual = std::find_if(meses.begin(), meses.end(),
                                    [&](const Json& m) { return RankingProductos::compararMeses(m, record) == 0; });
    const bool quitar = sinRecibos(record);
    if (quitar && igual == meses.end()) co_return true;
    bool rankingVale = false;
    if (!quitar && igual != meses.end()) {
        auto leyendoMes = leerMes(clase, *clave);
        const std::optional<Json> guardado = co_await std::move(leyendoMes);
        if (!guardado || cacheTurnos().value(key) != turno) co_return false;
        // The month as it stands: nothing is written and the rankings still hold.
        if (*guardado == record) co_return true;
        rankingVale = mismosItems(*guardado, record);
    }
    const bool mesNuevo = igual == meses.end();
    const auto antes = igual - meses.begin();
    if (!mesNuevo) meses.erase(igual);
    if (!quitar) {
        const auto lugar = std::find_if(meses.begin(), meses.end(),
                                        [&](const Json& m) { return RankingProductos::compararMeses(m, record) > 0; });
        // A month that moves (a list an earlier version kept unsorted) changes the ranking's order.
        rankingVale = rankingVale && lugar - meses.begin() == antes;
        meses.insert(lugar, resumenDeMes(record));
    }
    auto nuevo = std::make_shared<const Json>(std::move(*resumen));
    std::vector<MesClave> escritos;
    std::function<std::vector<std::string>()> escribir = [] { return std::vector<std::string>{}; };
    if (!quitar) {
        escritos.push_back(clase);
        escribir = [texto = record.dump()] { return std::vector<std::string>{texto}; };
    }
    // A month removed goes with the index's write, as in the whole list's update.
    auto guardando = guardarMeses(mesesDe(*nuevo), escritos, std::move(escribir), mesNuevo || quitar, quitar, nullptr,
                                  nuevo, nullptr, !rankingVale);
    co_await std::move(guardando);
    if (!rankingVale) cacheOlvidar(CacheService::kProductosHistoricos);
    co_return true;
}

// The months of the receipts read in this session, for a receipt later
// answered 404 by its id alone. Let go with the caches.
QHash<qint64, QDate>& mesesDeRecibos() {
    static QHash<qint64, QDate> meses;
    return meses;
}

}  // namespace

QCoro::Task<std::shared_ptr<const CacheService::Json>> CacheService::ventas() {
    auto leyendo = leerVentasCache();
    co_return co_await std::move(leyendo);
}

QCoro::Task<std::shared_ptr<const CacheService::Json>> CacheService::resumenVentas() {
    {
        auto abriendo = abrirCache(kVentasMensuales);
        const CacheAbierta indice = co_await std::move(abriendo);
        if (!indice.text) co_return listaVacia();
        // The whole list already kept: it is read as it stands.
        if (indice.clave && ventasEnMemoria() && ventasEnMemoria()->lista &&
            memoriaVigente(*ventasEnMemoria(), *indice.clave)) {
            std::shared_ptr<const Json> compartida = ventasEnMemoria()->lista;
            co_return compartida;
        }
    }
    auto leyendo = leerResumen();
    std::optional<Json> resumen = co_await std::move(leyendo);
    if (resumen) co_return std::make_shared<const Json>(std::move(*resumen));
    auto leyendoTodo = leerVentasCache();
    co_return co_await std::move(leyendoTodo);
}

QCoro::Task<std::shared_ptr<const CacheService::VentasTipadas>> CacheService::ventasTipadas() {
    auto abriendo = abrirCache(kVentasMensuales);
    const CacheAbierta indice = co_await std::move(abriendo);
    std::shared_ptr<const VentasTipadas> tipada;
    if (indice.text && indice.clave && ventasEnMemoria() && memoriaVigente(*ventasEnMemoria(), *indice.clave))
        tipada = ventasEnMemoria()->tipada;
    co_return tipada;
}

void CacheService::soltarVentasEnMemoria() {
    ventasEnMemoria().reset();
    mesesDeRecibos().clear();
}

void CacheService::olvidarCaches() {
    soltarVentasEnMemoria();
    // Every month's key too, with its file: not only the keys of one list.
    QStringList quitar = clavesDeMeses(cachePrefs());
    quitar << kVentasMensuales << kVentasResumen << kProductosHistoricos << kProductosHistoricosTop << kVentasLastUpdate
           << kRecibosVistos;
    try {
        cachePrefs().adoptLargeFiles({}, quitar);
    } catch (const PreferencesError& e) {
        qCWarning(lcStorage) << "No se pudo borrar la caché:" << e.what();
    }
}

QCoro::Task<CacheService::Json> CacheService::getVentas() {
    auto leyendo = ventas();
    std::shared_ptr<const Json> list = co_await std::move(leyendo);
    co_return *list;
}

QCoro::Task<> CacheService::saveVentas(Json list) {
    if (list.is_array())
        for (Json& mes : list) VentasMensuales::compactarMes(mes);
    auto guardando = guardarVentasLista(std::make_shared<Json>(std::move(list)), true);
    co_await std::move(guardando);
    cacheOlvidar(kProductosHistoricos);
    QCoro::Task<> marcando = marcarVentasFrescas();
    co_await std::move(marcando);
}

QCoro::Task<> CacheService::saveVentas(VentasMensuales list, std::shared_ptr<const Json> comoJson) {
    std::vector<MesClave> meses;
    meses.reserve(list.meses.size());
    auto resumen = std::make_shared<Json>(Json::array());
    for (const VentasMensuales::Mes& mes : list.meses) {
        meses.emplace_back(mes.anio, mes.mes);
        // The figures as the month's record writes them (VentasMensuales::mesJson).
        resumen->push_back(Json{{"mes", mes.mes},
                                {"anio", mes.anio},
                                {"total", mes.total},
                                {"totalAbonos", mes.totalAbonos},
                                {"cantidadRecibos", mes.cantidadRecibos}});
    }
    // Shared, not copied, into the worker's job, which adds the buyers'
    // texts; kept with them when no JSON was made.
    auto tipada = std::make_shared<VentasTipadas>(VentasTipadas{std::move(list), {}});
    const bool guardarTipada = !comoJson;
    auto escribir = [tipada, guardarTipada] {
        std::vector<std::string> clientes = tipada->ventas.clientesTexto();
        std::vector<std::string> textos;
        textos.reserve(tipada->ventas.meses.size());
        for (const VentasMensuales::Mes& mes : tipada->ventas.meses)
            textos.push_back(VentasMensuales::textoMes(mes, clientes));
        if (guardarTipada) tipada->clientesTexto = std::move(clientes);
        return textos;
    };
    auto guardando = guardarMeses(meses, meses, std::move(escribir), true, true, std::move(comoJson), resumen,
                                  guardarTipada ? std::move(tipada) : nullptr, true);
    co_await std::move(guardando);
    cacheOlvidar(kProductosHistoricos);
    QCoro::Task<> marcando = marcarVentasFrescas();
    co_await std::move(marcando);
}

CacheAvisos& CacheAvisos::instance() {
    static CacheAvisos avisos;
    return avisos;
}

namespace {

// {"n": last mark's number, "vistos": {id: state}, "pendientes": {id: {"mes": "yyyy-MM", "estado": state,
// "n": number}}}: a receipt's state once its month was refreshed after it was read so (oldest seen first),
// and the ones read so whose month is still to refresh.
Json leerVistos() {
    const std::optional<QString> texto = cachePrefs().getString(CacheService::kRecibosVistos);
    Json v = texto ? Json::parse(texto->toStdString(), nullptr, false) : Json::object();
    if (!v.is_object()) v = Json::object();
    for (const char* k : {"vistos", "pendientes"})
        if (!v.contains(k) || !v[k].is_object()) v[k] = Json::object();
    if (!v.contains("n") || !v["n"].is_number_integer()) v["n"] = 0;
    return v;
}

void escribirVistos(const Json& v) {
    try {
        cachePrefs().setString(CacheService::kRecibosVistos, QString::fromStdString(v.dump()));
    } catch (const std::exception& e) {
        qCWarning(lcStorage) << "No se pudo guardar el recibo visto:" << e.what();
    }
}

// The receipts kept as seen: past this the oldest seen go, and one of them
// read again costs its month one more refresh.
constexpr size_t kVistosMaximo = 2000;

// Her calendar's month, as the figures group receipts.
QDate mesDe(const QDateTime& fecha) {
    const QDate dia = models::calendarDate(fecha);
    return QDate(dia.year(), dia.month(), 1);
}

enum class Marca { Nada, Movida, Nueva };

// Marks `id`'s month unless its state was counted so already.
Marca marcar(Json& v, qint64 id, const QDate& mes, const char* estado) {
    const std::string clave = std::to_string(id);
    if (v["pendientes"].contains(clave)) return Marca::Nada;
    Json& vistos = v["vistos"];
    if (const auto it = vistos.find(clave); it != vistos.end()) {
        if (*it == estado) {
            // Read again: it goes to the newest end, the last to be let go.
            if (std::next(it) == vistos.end()) return Marca::Nada;
            vistos.erase(it);
            vistos[clave] = estado;
            return Marca::Movida;
        }
        vistos.erase(it);
    }
    const qint64 n = v["n"].get<qint64>() + 1;
    v["n"] = n;
    v["pendientes"][clave] = Json{{"mes", mes.toString(u"yyyy-MM").toStdString()}, {"estado", estado}, {"n", n}};
    return Marca::Nueva;
}

const char* estadoNoContado(const Factura& factura) {
    return factura.borrador ? "eliminado" : factura.estado == QLatin1String("Anulado") ? "Anulado" : nullptr;
}

// Marks of the months `meses` (every month when none) numbered up to `hasta`
// become seen; a mark made after (while the refresh ran) stays.
void asentarVistos(const std::optional<std::vector<QDate>>& meses, qint64 hasta) {
    Json v = leerVistos();
    if (v["pendientes"].empty()) return;
    Json quedan = Json::object();
    Json& vistos = v["vistos"];
    for (auto it = v["pendientes"].begin(); it != v["pendientes"].end(); ++it) {
        const std::string& id = it.key();
        Json& marca = it.value();
        const std::string mes = marca.value("mes", "");
        const bool alDia = marca.value("n", qint64(0)) <= hasta &&
                           (!meses || std::any_of(meses->begin(), meses->end(), [&](const QDate& d) {
                               return d.toString(u"yyyy-MM").toStdString() == mes;
                           }));
        if (alDia)
            vistos[id] = marca.value("estado", "");
        else
            quedan[id] = std::move(marca);
    }
    v["pendientes"] = std::move(quedan);
    if (vistos.size() > kVistosMaximo) {
        Json recientes = Json::object();
        size_t saltar = vistos.size() - kVistosMaximo;
        for (auto it = vistos.begin(); it != vistos.end(); ++it)
            if (saltar > 0)
                --saltar;
            else
                recientes[it.key()] = std::move(it.value());
        vistos = std::move(recientes);
    }
    escribirVistos(v);
}

}  // namespace

void CacheService::reciboLeido(const Factura& factura) { recibosLeidos({factura}); }

void CacheService::recibosLeidos(const std::vector<Factura>& facturas) {
    bool marcado = false;
    try {
        std::optional<Json> v;
        bool cambiado = false;
        for (const Factura& factura : facturas) {
            if (!factura.id || !factura.fecha.isValid()) continue;
            const QDate mes = mesDe(factura.fecha);
            mesesDeRecibos().insert(*factura.id, mes);
            const char* estado = estadoNoContado(factura);
            if (!estado) continue;
            if (!v) v = leerVistos();
            const Marca marca = marcar(*v, *factura.id, mes, estado);
            marcado = marcado || marca == Marca::Nueva;
            cambiado = cambiado || marca != Marca::Nada;
        }
        if (cambiado) escribirVistos(*v);
    } catch (const std::exception& e) {
        qCWarning(lcStorage) << "No se pudo marcar el mes del recibo:" << e.what();
        return;
    }
    if (marcado) Q_EMIT CacheAvisos::instance().mesMarcado();
}

void CacheService::reciboNoExiste(qint64 id, std::optional<QDateTime> fecha) {
    QDate mes;
    if (fecha && fecha->isValid())
        mes = mesDe(*fecha);
    else
        mes = mesesDeRecibos().value(id);
    // A receipt never read here: its month waits for the 24-hour rule.
    if (!mes.isValid()) return;
    try {
        Json v = leerVistos();
        if (marcar(v, id, mes, "eliminado") != Marca::Nueva) return;
        escribirVistos(v);
    } catch (const std::exception& e) {
        qCWarning(lcStorage) << "No se pudo marcar el mes del recibo:" << e.what();
        return;
    }
    Q_EMIT CacheAvisos::instance().mesMarcado();
}

CacheService::MarcasVistas CacheService::marcasVistas() {
    MarcasVistas marcas;
    const Json v = leerVistos();
    marcas.hasta = v["n"].get<qint64>();
    for (const auto& [id, marca] : v["pendientes"].items()) {
        const QDate mes =
            QDate::fromString(QString::fromStdString(marca.value("mes", "")) + QStringLiteral("-01"), Qt::ISODate);
        if (mes.isValid() && std::find(marcas.meses.begin(), marcas.meses.end(), mes) == marcas.meses.end())
            marcas.meses.push_back(mes);
    }
    return marcas;
}

std::vector<QDate> CacheService::mesesVistos() { return marcasVistas().meses; }

void CacheService::mesesAlDia(const MarcasVistas& marcas) { asentarVistos(marcas.meses, marcas.hasta); }

void CacheService::todosAlDia(const MarcasVistas& marcas) { asentarVistos(std::nullopt, marcas.hasta); }

QCoro::Task<> CacheService::marcarVentasFrescas() {
    // Only a save of the whole list makes it fresh; a one-month refresh
    // leaves the time of the last full build.
    const QDateTime now = AppContext::instance().clock().now();
    QCoro::Task<> storing =
        cachePrefs().setStringAsync(kVentasLastUpdate, QString::fromStdString(models::formatIsoDate(now)));
    co_await std::move(storing);
}

QCoro::Task<> CacheService::updateVentasMes(Json record) {
    VentasMensuales::compactarMes(record);
    {
        // Her months as stored, without reading them all: at a start where
        // the month did not change, only that month is read.
        auto actualizando = actualizarMesSinLista(record);
        if (co_await std::move(actualizando)) co_return;
    }
    auto leyendo = ventas();
    std::shared_ptr<const Json> list = co_await std::move(leyendo);
    const int mes = intOf(record, "mes");
    const int anio = intOf(record, "anio");
    const auto igual = std::find_if(list->begin(), list->end(), [&](const Json& element) {
        return intOf(element, "mes") == mes && intOf(element, "anio") == anio;
    });
    // A month left without receipts is not kept: the screens would get an
    // empty month. One stored by an earlier version goes too.
    const bool quitar = sinRecibos(record);
    if (quitar && igual == list->end()) co_return;
    // The month as it stands: nothing is written and the rankings built
    // from the list still hold.
    if (!quitar && igual != list->end() && *igual == record) co_return;
    const bool mesNuevo = igual == list->end();
    const auto reemplazar = [mes, anio, quitar](Json& kept, Json record) {
        auto& items = kept.get_ref<Json::array_t&>();
        std::erase_if(items, [&](const Json& e) { return intOf(e, "mes") == mes && intOf(e, "anio") == anio; });
        if (quitar) return;
        items.push_back(std::move(record));
        std::stable_sort(items.begin(), items.end(), [](const Json& a, const Json& b) {
            const int ya = intOf(a, "anio"), yb = intOf(b, "anio");
            return ya != yb ? ya > yb : intOf(a, "mes") > intOf(b, "mes");
        });
    };
    // Other items: the ranking is made again from the stored one, only this
    // month's buyers placed anew, when the list is ordered as it ranks.
    std::shared_ptr<const Json> mesAntes;  // shared: the job that ranks is copied on its way to the worker
    const bool ordenada = std::adjacent_find(list->begin(), list->end(), [](const Json& a, const Json& b) {
                              return RankingProductos::compararMeses(a, b) >= 0;
                          }) == list->end();
    // The same items in the same place (each month once, newest first, so
    // the replacement moves nothing): the rankings built from the list hold.
    const bool rankingVale = !quitar && !mesNuevo && ordenada && mismosItems(*igual, record);
    if (!rankingVale && ordenada && !mesNuevo) mesAntes = std::make_shared<const Json>(*igual);
    std::shared_ptr<const Json> nueva;
    std::string texto = record.dump();
    // Nobody else holds the list (the start, before any screen): changed
    // where it is. Otherwise a reader's list never changes under it, and
    // the copy of tens of megabytes is made on a worker.
    if (ventasEnMemoria() && ventasEnMemoria()->lista == list) ventasEnMemoria().reset();
    if (list.use_count() == 1) {
        reemplazar(const_cast<Json&>(*list), std::move(record));  // made non-const by the reader
        nueva = std::move(list);
    } else {
        auto copiando = ::enSegundoPlano<std::shared_ptr<const Json>>([list, record = std::move(record), reemplazar] {
            auto kept = std::make_shared<Json>(*list);
            reemplazar(*kept, record);
            return std::shared_ptr<const Json>(std::move(kept));
        });
        nueva = co_await std::move(copiando);
    }
    RankingDeGuardado rankingNuevo;
    if (ordenada && !rankingVale)
        rankingNuevo = [nueva, mesAntes = std::move(mesAntes), anio, mes](std::string anterior) {
            return RankingProductos::rankearMesCambiado(std::move(anterior), *nueva, mesAntes.get(), anio, mes);
        };
    if (quitar) {
        // Only the index is written; its month's value goes with that write.
        auto escribir = [] { return std::vector<std::string>{}; };
        auto guardando = guardarMeses(mesesDe(*nueva), {}, std::move(escribir), true, true, nueva, resumenDe(*nueva),
                                      nullptr, true, std::move(rankingNuevo));
        if (!co_await std::move(guardando)) cacheOlvidar(kProductosHistoricos);
        co_return;
    }
    auto escribir = [texto = std::move(texto)] { return std::vector<std::string>{texto}; };
    auto guardando = guardarMeses(mesesDe(*nueva), {MesClave(anio, mes)}, std::move(escribir), mesNuevo, false, nueva,
                                  resumenDe(*nueva), nullptr, !rankingVale, std::move(rankingNuevo));
    if (!co_await std::move(guardando) && !rankingVale) cacheOlvidar(kProductosHistoricos);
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

QCoro::Task<CacheService::Json> CacheService::getProductosHistoricosGuardados() {
    auto leyendo = leerListaCache(kProductosHistoricos, false);
    std::shared_ptr<const Json> list = co_await std::move(leyendo);
    co_return std::move(const_cast<Json&>(*list));  // nobody else holds it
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
    auto guardando = guardarTextoCache(kProductosHistoricosTop, diez.toStdString());
    co_await std::move(guardando);
    // The ranking changed while the ten were written: they go.
    if (cacheTurnos().value(kProductosHistoricos) != ranking || !cachePrefs().contains(kProductosHistoricos))
        cacheOlvidar(kProductosHistoricosTop);
}

QCoro::Task<> CacheService::saveProductosHistoricosTexto(std::string json) {
    auto guardando = guardarTextoCache(kProductosHistoricos, std::move(json));
    co_await std::move(guardando);
}

std::vector<Cliente> CacheService::clientesDeItem(const Json& mes, const Json& item) {
    std::vector<Cliente> out;
    const Json clientes = VentasMensuales::clientesDelItem(mes, item);
    out.reserve(clientes.size());
    for (const Json& c : clientes) out.push_back(Cliente::fromPlainJson(c));
    return out;
}
