#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <functional>

#include "crypto/cache_cipher.h"
#include "platform/preferences.h"
#include "reports_support.h"
#include "services/cache_service.h"
#include "services/ranking_productos.h"
#include "support/slow_secure_store.h"
#include "support/test_env.h"

using models::Json;
using testsupport::await;

namespace {

Json mes(int anio, int m, int total = 0) {
    return {{"mes", m},         {"anio", anio},         {"total", total},
            {"totalAbonos", 0}, {"cantidadRecibos", 0}, {"items", Json::array()}};
}

Preferences& prefs() { return AppContext::instance().preferences(); }

// Every stored value of the month list: its index and one per month.
QMap<QString, QString> storedMonths() {
    QMap<QString, QString> out;
    for (const QString& key : prefs().keys())
        if (key.startsWith(CacheService::kVentasMensuales)) out.insert(key, *prefs().getString(key));
    return out;
}

std::vector<std::pair<int, int>> monthsOf(const Json& list) {
    std::vector<std::pair<int, int>> out;
    for (const Json& r : list) out.emplace_back(r["anio"].get<int>(), r["mes"].get<int>());
    return out;
}

}  // namespace

class CacheTest : public ::testing::Test {
protected:
    reports::Environment env;
};

TEST_F(CacheTest, SavesDropTheRankingsAndMonthUpdatesKeepOneSortedRecordPerMonth) {
    EXPECT_EQ(await(CacheService::getVentas()), Json::array());
    EXPECT_EQ(await(CacheService::getProductosHistoricos()), Json::array());

    await(CacheService::saveProductosHistoricos(Json::array({{{"idProducto", 1}}})));
    await(CacheService::saveVentas(Json::array({mes(2026, 3, 10), mes(2025, 11, 20)})));
    EXPECT_FALSE(prefs().contains(CacheService::kProductosHistoricos));

    await(CacheService::saveProductosHistoricos(Json::array({{{"idProducto", 1}}})));
    await(CacheService::updateVentasMes(mes(2026, 1, 5)));  // a new month lands in its place
    EXPECT_FALSE(prefs().contains(CacheService::kProductosHistoricos));
    EXPECT_EQ(monthsOf(await(CacheService::getVentas())),
              (std::vector<std::pair<int, int>>{{2026, 3}, {2026, 1}, {2025, 11}}));

    await(CacheService::updateVentasMes(mes(2026, 3, 99)));  // replaces, never duplicates
    const Json list = await(CacheService::getVentas());
    EXPECT_EQ(monthsOf(list), (std::vector<std::pair<int, int>>{{2026, 3}, {2026, 1}, {2025, 11}}));
    EXPECT_EQ(list[0]["total"], 99);
}

// A start that finds its month as stored writes nothing, so the rankings
// built from the list stand; a changed month writes only itself.
TEST_F(CacheTest, AMonthUpdateWritesOnlyThatMonth) {
    await(CacheService::saveVentas(Json::array({mes(2026, 3, 10), mes(2026, 2, 20)})));
    await(CacheService::saveProductosHistoricos(Json::array({{{"idProducto", 1}}})));
    const QMap<QString, QString> antes = storedMonths();
    ASSERT_EQ(antes.size(), 3);  // the index and two months
    await(CacheService::updateVentasMes(mes(2026, 3, 10)));
    EXPECT_EQ(storedMonths(), antes);
    EXPECT_TRUE(prefs().contains(CacheService::kProductosHistoricos));

    // Read once and kept: the screens share the one list while it stands.
    const auto primera = await(CacheService::ventas());
    EXPECT_EQ(await(CacheService::ventas()).get(), primera.get());

    await(CacheService::updateVentasMes(mes(2026, 3, 11)));
    QMap<QString, QString> despues = storedMonths();
    EXPECT_NE(despues.take("ventas_mensuales.2026-03"), antes.value("ventas_mensuales.2026-03"));
    EXPECT_EQ(despues.take("ventas_mensuales.2026-02"), antes.value("ventas_mensuales.2026-02"));
    EXPECT_EQ(despues.take(CacheService::kVentasMensuales), antes.value(CacheService::kVentasMensuales));
    EXPECT_TRUE(despues.isEmpty());
    const auto nueva = await(CacheService::ventas());
    EXPECT_NE(nueva.get(), primera.get());
    EXPECT_EQ((*nueva)[0]["total"], 11);
    EXPECT_EQ((*primera)[0]["total"], 10) << "a list handed out never changes under its reader";

    // A new month takes its place in the index; a whole save drops the months it no longer has.
    await(CacheService::updateVentasMes(mes(2026, 1, 5)));
    EXPECT_EQ(monthsOf(*await(CacheService::ventas())),
              (std::vector<std::pair<int, int>>{{2026, 3}, {2026, 2}, {2026, 1}}));

    // A new run reads the files again and finds the same list.
    const Json todo = *await(CacheService::ventas());
    const QString archivo = prefs().fileName();
    AppContext::instance().setPreferences(std::make_unique<Preferences>(archivo));
    EXPECT_EQ(*await(CacheService::ventas()), todo);

    await(CacheService::saveVentas(Json::array({mes(2026, 2, 20)})));
    EXPECT_EQ(storedMonths().keys(), (QStringList{CacheService::kVentasMensuales, "ventas_mensuales.2026-02"}));
}

// A start reads each month's figures, kept beside the months, not the
// months; a month update made against them alone keeps them in step with
// the whole list: a month changed, added, and left without receipts.
TEST_F(CacheTest, TheFiguresBesideTheMonthsFollowEveryUpdate) {
    Json marzo = mes(2026, 3, 10);
    marzo["items"] = Json::array({{{"idProducto", 1}, {"cantidad", 2}}});
    await(CacheService::saveVentas(Json::array({marzo, mes(2026, 1, 20)})));
    const QString archivo = prefs().fileName();
    const auto figurasDeNuevo = [&archivo] {
        CacheService::soltarVentasEnMemoria();  // a new run: the whole list is not kept
        AppContext::instance().setPreferences(std::make_unique<Preferences>(archivo));
        const Json figuras = *await(CacheService::resumenVentas());
        AppContext::instance().setPreferences(std::make_unique<Preferences>(archivo));
        Json enteras = await(CacheService::getVentas());
        for (Json& m : enteras) {
            m.erase("items");
            m.erase("clientes");
        }
        EXPECT_EQ(figuras, enteras);
        AppContext::instance().setPreferences(std::make_unique<Preferences>(archivo));
        return figuras;
    };
    EXPECT_EQ(figurasDeNuevo().size(), 2u);

    const QMap<QString, QString> antes = storedMonths();
    await(CacheService::updateVentasMes(marzo));  // as stored: nothing is written
    EXPECT_EQ(storedMonths(), antes);
    Json cambiado = marzo;
    cambiado["total"] = 11;
    await(CacheService::updateVentasMes(cambiado));
    EXPECT_EQ(figurasDeNuevo()[0]["total"], 11);
    await(CacheService::updateVentasMes(mes(2026, 2, 5)));
    EXPECT_EQ(monthsOf(figurasDeNuevo()), (std::vector<std::pair<int, int>>{{2026, 3}, {2026, 2}, {2026, 1}}));
    await(CacheService::updateVentasMes(mes(2026, 1)));  // no receipt left
    EXPECT_EQ(monthsOf(figurasDeNuevo()), (std::vector<std::pair<int, int>>{{2026, 3}, {2026, 2}}));
    EXPECT_EQ(await(CacheService::getVentas())[0]["items"], marzo["items"]);
}

// A month or a ranking too large for the main file is read on a worker the
// first time; the store keeps what was read, so the list is kept against it. A month's
// file gone before it is read leaves the list unreadable, and it goes.
TEST_F(CacheTest, LargeCachesAreReadOnAWorkerAndKept) {
    // Letters that do not repeat themselves: as large once compressed.
    std::string nombre(80 * 1024, 'x');
    std::uint32_t azar = 7;
    for (char& c : nombre) c = char('a' + (azar = azar * 1103515245u + 12345u) % 26);
    Json grande = mes(2026, 3, 10);
    grande["items"] = Json::array({{{"idProducto", 1}, {"producto", nombre}, {"cantidad", 1}}});
    await(CacheService::saveVentas(Json::array({grande, mes(2026, 2, 20)})));
    const QString archivo = prefs().fileName();
    AppContext::instance().setPreferences(std::make_unique<Preferences>(archivo));
    const auto leida = await(CacheService::ventas());
    ASSERT_EQ(monthsOf(*leida), (std::vector<std::pair<int, int>>{{2026, 3}, {2026, 2}}));
    EXPECT_EQ((*leida)[0]["items"][0]["producto"], nombre);
    EXPECT_EQ(await(CacheService::ventas()).get(), leida.get());

    // The ranking, as large, is read the same way.
    const Json ranking = Json::array({{{"idProducto", "1"}, {"producto", nombre}, {"clientes", Json::array()}}});
    await(CacheService::saveProductosHistoricos(ranking));
    AppContext::instance().setPreferences(std::make_unique<Preferences>(archivo));
    EXPECT_EQ(await(CacheService::getProductosHistoricos()), ranking);
    EXPECT_EQ(prefs().getText(CacheService::kProductosHistoricos)->left(4), "vc2:");

    AppContext::instance().setPreferences(std::make_unique<Preferences>(archivo));
    const QString carpeta = archivo + ".valores";
    const QString delMes = QString::fromLatin1(
        QCryptographicHash::hash("ventas_mensuales.2026-03", QCryptographicHash::Sha256).toHex().left(32));
    for (const QString& name : QDir(carpeta).entryList(QDir::Files)) {
        if (name.startsWith(delMes)) {
            ASSERT_TRUE(QFile::remove(carpeta + u'/' + name));
        }
    }
    EXPECT_EQ(*await(CacheService::ventas()), Json::array());
    EXPECT_FALSE(prefs().contains(CacheService::kVentasMensuales));
}

// A month whose summary comes back without receipts is no month of sales:
// never stored, and one already stored (an earlier version kept them) goes.
TEST_F(CacheTest, AMonthWithoutReceiptsIsNotKept) {
    await(CacheService::saveVentas(Json::array({mes(2026, 3, 10), mes(2026, 2, 20), mes(2026, 1)})));
    await(CacheService::saveProductosHistoricos(Json::array({{{"idProducto", 1}}})));
    const QMap<QString, QString> antes = storedMonths();

    await(CacheService::updateVentasMes(mes(2026, 4)));
    EXPECT_EQ(storedMonths(), antes) << "nothing written for a month it never had";
    EXPECT_TRUE(prefs().contains(CacheService::kProductosHistoricos));

    await(CacheService::updateVentasMes(mes(2026, 1)));  // the same empty month as stored
    await(CacheService::updateVentasMes(mes(2026, 3)));  // its receipts all gone
    EXPECT_EQ(monthsOf(*await(CacheService::ventas())), (std::vector<std::pair<int, int>>{{2026, 2}}));
    EXPECT_EQ(storedMonths().keys(), (QStringList{CacheService::kVentasMensuales, "ventas_mensuales.2026-02"}));
    EXPECT_FALSE(prefs().contains(CacheService::kProductosHistoricos));
    AppContext::instance().setPreferences(std::make_unique<Preferences>(prefs().fileName()));
    EXPECT_EQ(monthsOf(await(CacheService::getVentas())), (std::vector<std::pair<int, int>>{{2026, 2}}));

    // Receipts, not amounts: receipts that add up to nothing are still sales.
    Json anulados = mes(2026, 5);
    anulados["cantidadRecibos"] = 2;
    await(CacheService::updateVentasMes(anulados));
    EXPECT_EQ(monthsOf(await(CacheService::getVentas())), (std::vector<std::pair<int, int>>{{2026, 5}, {2026, 2}}));
}

// The cipher writes its Base64 in blocks: lengths around a block's end
// (bytes that do not compress, so the block holds about as many) read back
// whole, in both forms of the stored text; a changed byte reads as nothing.
TEST_F(CacheTest, CipherRoundTripsAroundItsBlocks) {
    const QByteArray clave = *cache_cipher::claveDe(cache_cipher::nuevaClave());
    std::vector<int> largos{0, 1, 2, 3, 100001};
    for (int n = 12270; n <= 12290; ++n) largos.push_back(n);
    for (const int n : largos) {
        QByteArray plano(n, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(plano.data()), n / 4);
        const QByteArray texto = cache_cipher::cifrarTexto(clave, plano);
        EXPECT_TRUE(texto.startsWith("vc2:")) << n;
        EXPECT_EQ(cache_cipher::descifrarTexto(clave, texto), plano) << n;
        EXPECT_EQ(cache_cipher::descifrar(clave, QString::fromLatin1(texto)), plano) << n;
        EXPECT_EQ(cache_cipher::descifrarTexto(clave, cache_cipher::cifrar(clave, plano).toLatin1()), plano) << n;
        QByteArray otro = texto;
        otro[otro.size() / 2 + 2] = otro[otro.size() / 2 + 2] == 'A' ? 'B' : 'A';
        EXPECT_FALSE(cache_cipher::descifrarTexto(clave, otro).has_value()) << n;
    }
}

// Her months repeat themselves and are stored compressed; a value an
// earlier version stored without compressing still reads.
TEST_F(CacheTest, CipherCompressesAndReadsTheEarlierForm) {
    const QByteArray clave(32, '\x01');
    QByteArray meses;
    for (int i = 0; i < 2000; ++i)
        meses += R"({"idProducto":)" + QByteArray::number(i) + R"(,"producto":"Crema facial"},)";
    const QByteArray texto = cache_cipher::cifrarTexto(clave, meses);
    EXPECT_LT(texto.size(), meses.size() / 4);
    EXPECT_EQ(cache_cipher::descifrarTexto(clave, texto), meses);
    const QByteArray anterior =
        "vc1:n4QS8ZHuCritYSendaxMlMYpoqjmOSesQbjlzp2udiclzDLa+B/xABlvr9lJA/a+euNG+yWAWRTDkUyAnSI=";
    EXPECT_TRUE(cache_cipher::esCifrado(QByteArrayView(anterior)));
    EXPECT_EQ(cache_cipher::descifrarTexto(clave, anterior), QByteArray(R"([{"anio":2026,"mes":3,"total":10}])"));
    EXPECT_FALSE(cache_cipher::descifrarTexto(clave, "vc2:" + anterior.mid(4)).has_value());
}

TEST_F(CacheTest, ShouldUpdateAfterMoreThanOneDayOrWithoutAList) {
    EXPECT_TRUE(await(CacheService::shouldUpdateVentas()));  // never refreshed
    await(CacheService::saveVentas(Json::array({mes(2026, 3)})));
    EXPECT_FALSE(await(CacheService::shouldUpdateVentas()));

    const QDateTime saved = env.clock.now();
    env.clock.setNow(saved.addSecs(24 * 3600 + 59 * 60));
    EXPECT_FALSE(await(CacheService::shouldUpdateVentas()));
    env.clock.setNow(saved.addSecs(25 * 3600));
    EXPECT_TRUE(await(CacheService::shouldUpdateVentas()));

    // A month refresh is no full refresh: it keeps the old time stamp.
    await(CacheService::updateVentasMes(mes(2026, 3)));
    EXPECT_TRUE(await(CacheService::shouldUpdateVentas()));

    env.clock.setNow(saved);
    prefs().remove(CacheService::kVentasMensuales);
    EXPECT_TRUE(await(CacheService::shouldUpdateVentas()));
    await(CacheService::saveVentas(Json::array()));
    prefs().setString(CacheService::kVentasLastUpdate, "ayer");
    EXPECT_TRUE(await(CacheService::shouldUpdateVentas()));
}

// A cache that cannot be read is no failure: it is dropped with its refresh
// time, reads as empty, and the next save builds it again.
TEST_F(CacheTest, ADamagedOrUndecipherableCacheIsDroppedAndRebuilt) {
    await(CacheService::saveVentas(Json::array({mes(2026, 3, 10)})));
    const QString good = *prefs().getString(CacheService::kVentasMensuales);
    // One bit of the enciphered bytes changed (the Base64 text's own padding bits would not count).
    const qsizetype colon = good.indexOf(u':') + 1;
    QByteArray bytes = QByteArray::fromBase64(good.mid(colon).toLatin1());
    bytes[20] = char(bytes[20] ^ 0x01);
    const QString flipped = good.left(colon) + QString::fromLatin1(bytes.toBase64());
    const QString mesGuardado = *prefs().getString("ventas_mensuales.2026-03");
    struct Case {
        const char* what;
        std::function<void()> damage;
        bool damagesMonth = false;
    };
    const auto danarMes = [&](const QString& valor) {
        await(CacheService::saveVentas(Json::array({mes(2026, 3, 10)})));
        prefs().setString("ventas_mensuales.2026-03", valor);
    };
    const Case cases[] = {
        {"not JSON", [] { prefs().setString(CacheService::kVentasMensuales, "{no json"); }},
        {"not a list of objects", [] { prefs().setString(CacheService::kVentasMensuales, "[1, 2]"); }},
        {"another kind of value", [] { prefs().setInt(CacheService::kVentasMensuales, 7); }},
        {"a changed byte", [&] { prefs().setString(CacheService::kVentasMensuales, flipped); }},
        {"cut short", [&] { prefs().setString(CacheService::kVentasMensuales, good.left(20)); }},
        {"a month cut short", [&] { danarMes(mesGuardado.left(30)); }, true},
        {"a month of another month",
         [&] {
             const QString otro = *prefs().getString("ventas_mensuales.2026-04");  // left by the case before
             danarMes(otro);
         },
         true},
        {"a month gone",
         [&] {
             await(CacheService::saveVentas(Json::array({mes(2026, 3, 10)})));
             prefs().remove("ventas_mensuales.2026-03");
         },
         true},
        {"the key is gone",
         [&] {
             prefs().setString(CacheService::kVentasMensuales, good);
             await(AppContext::instance().secureStore().remove(CacheService::kClaveCache));
         }},
    };
    for (const Case& c : cases) {
        c.damage();
        if (c.damagesMonth) {
            EXPECT_TRUE(prefs().contains(CacheService::kVentasMensuales)) << c.what;
        }
        Json read;
        ASSERT_NO_THROW(read = await(CacheService::getVentas())) << c.what;
        EXPECT_EQ(read, Json::array()) << c.what;
        EXPECT_TRUE(storedMonths().isEmpty()) << c.what;
        await(CacheService::updateVentasMes(mes(2026, 4, 1)));
        EXPECT_EQ(monthsOf(await(CacheService::getVentas())), (std::vector<std::pair<int, int>>{{2026, 4}})) << c.what;
        // One month is not her history: a full refresh is due at once.
        EXPECT_TRUE(await(CacheService::shouldUpdateVentas())) << c.what;
    }
    prefs().setString(CacheService::kProductosHistoricos, R"({"a": 1})");
    EXPECT_EQ(await(CacheService::getProductosHistoricos()), Json::array());
    EXPECT_FALSE(prefs().contains(CacheService::kProductosHistoricos));
}

// Her clients' deciphered data never lies in clear text in the preferences
// file, while the lists read back exactly as saved.
TEST_F(CacheTest, BothCachesAreEncipheredAtRestUnderAKeyInTheSecureStore) {
    Cliente clienta;
    clienta.id = 31;
    clienta.nombres = "Rocío";
    clienta.apellidos = "Quispe";
    clienta.celular = "3001234567";
    clienta.documento = "52345678";
    clienta.email = "rocio@example.com";
    Json record = mes(2026, 2, 50);
    record["items"] =
        Json::array({{{"idProducto", 4}, {"producto", "Crema"}, {"cantidad", 1}, {"clientes", {clienta.toJson()}}}});
    const Json ranking = Json::array({{{"idProducto", 4}, {"clientes", {clienta.toJson()}}}});
    await(CacheService::saveVentas(Json::array({record})));
    await(CacheService::saveProductosHistoricos(ranking));

    QFile file(prefs().fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray onDisk = file.readAll();
    for (const char* plain : {"Rocío", "Quispe", "3001234567", "52345678", "rocio@example.com", "Crema"})
        EXPECT_FALSE(onDisk.contains(plain)) << plain;
    const auto key = testsupport::memorySecureStore().values().value(CacheService::kClaveCache);
    EXPECT_EQ(QByteArray::fromBase64(key.toLatin1()).size(), 32);
    EXPECT_FALSE(onDisk.contains(key.toLatin1()));

    // Each month keeps its buyers once; the items, their places.
    Json compacto = record;
    compacto["items"][0]["clientes"] = {0};
    compacto["clientes"] = {clienta.toJson()};
    EXPECT_EQ(await(CacheService::getVentas()), Json::array({compacto}));
    EXPECT_EQ(await(CacheService::getProductosHistoricos()), ranking);
    // Saving again keeps the key; each value gets its own nonce.
    const QString first = *prefs().getString(CacheService::kVentasMensuales);
    await(CacheService::saveVentas(Json::array({record})));
    EXPECT_NE(*prefs().getString(CacheService::kVentasMensuales), first);
    EXPECT_EQ(testsupport::memorySecureStore().values().value(CacheService::kClaveCache), key);

    // A whole list an earlier version wrote, in clear or enciphered, is
    // read once and kept enciphered month by month from then on.
    const Json viejo = Json::array({record, mes(2026, 1, 5)});
    Json leido = Json::array({compacto, mes(2026, 1, 5)});
    leido[1]["clientes"] = Json::array();
    const QByteArray clave = *cache_cipher::claveDe(key);
    for (const QString& guardado :
         {QString::fromStdString(viejo.dump()), cache_cipher::cifrar(clave, QByteArray::fromStdString(viejo.dump()))}) {
        prefs().setString(CacheService::kVentasMensuales, guardado);
        EXPECT_EQ(await(CacheService::getVentas()), leido);
        const QMap<QString, QString> guardados = storedMonths();
        EXPECT_EQ(guardados.keys(), (QStringList{CacheService::kVentasMensuales, "ventas_mensuales.2026-01",
                                                 "ventas_mensuales.2026-02"}));
        for (const QString& valor : guardados) EXPECT_FALSE(valor.contains("Rocío"));
        EXPECT_LT(guardados.value(CacheService::kVentasMensuales).size(), guardado.size() / 2);
        EXPECT_EQ(await(CacheService::getVentas()), leido);
    }

    // A month an earlier version stored on its own with every buyer whole:
    // read as the others, and stored again once, compact.
    const QString febrero = QStringLiteral("ventas_mensuales.2026-02");
    prefs().setString(febrero, cache_cipher::cifrar(clave, QByteArray::fromStdString(record.dump())));
    CacheService::soltarVentasEnMemoria();
    EXPECT_EQ(await(CacheService::getVentas()), leido);
    const std::optional<QByteArray> reescrito = cache_cipher::descifrarTexto(clave, prefs().getText(febrero).value());
    ASSERT_TRUE(reescrito);
    EXPECT_EQ(Json::parse(reescrito->toStdString()), compacto);
    const QString ahora = *prefs().getString(febrero);
    EXPECT_EQ(await(CacheService::getVentas()), leido);
    EXPECT_EQ(*prefs().getString(febrero), ahora);  // written once
}

// Two saves at once share one new key, so neither leaves the other unreadable.
TEST_F(CacheTest, SavesStartedTogetherShareOneKey) {
    // The system's store answers later, as over D-Bus: both saves find no key.
    auto* slow = new testsupport::SlowSecureStore(std::chrono::milliseconds(20));
    AppContext::instance().setSecureStore(std::unique_ptr<SecureStore>(slow));
    auto first = CacheService::saveVentas(Json::array({mes(2026, 1)}));
    auto second = CacheService::saveProductosHistoricos(Json::array({{{"idProducto", 1}}}));
    await(std::move(first));
    await(std::move(second));
    // Had the second save written a key of its own, the first list would
    // now be unreadable and read as empty.
    EXPECT_EQ(monthsOf(await(CacheService::getVentas())), (std::vector<std::pair<int, int>>{{2026, 1}}));
    EXPECT_EQ(slow->values().values().size(), 1);
}

// The large caches are written out, enciphered and written to disk on a
// worker, so saves can finish out of order: the last one started is what
// stays, a dropped ranking does not come back, and a failed write throws and
// keeps the value before it, with no file of its own left behind.
TEST_F(CacheTest, SavesOnAWorkerKeepTheirOrderAndTheirFailures) {
    Json grande = Json::array();
    for (int i = 0; i < 20000; ++i) grande.push_back({{"idProducto", i}, {"producto", "Producto de nombre largo"}});
    const Json pequeno = Json::array({{{"idProducto", 1}}});

    auto primero = CacheService::saveProductosHistoricos(grande);  // the larger one finishes last
    auto segundo = CacheService::saveProductosHistoricos(pequeno);
    await(std::move(segundo));
    await(std::move(primero));
    EXPECT_EQ(await(CacheService::getProductosHistoricos()).size(), 1u);  // sizes: the lists are long to print

    auto rankeando = CacheService::saveProductosHistoricos(grande);
    await(CacheService::saveVentas(Json::array({mes(2026, 3)})));  // drops the ranking
    await(std::move(rankeando));
    EXPECT_FALSE(prefs().contains(CacheService::kProductosHistoricos));

    await(CacheService::saveProductosHistoricos(grande));
    const QString antes = *prefs().getString(CacheService::kProductosHistoricos);
    const QString carpeta = prefs().fileName() + ".valores";
    const QStringList archivos = QDir(carpeta).entryList(QDir::Files);
    // The main file cannot be written: a folder stands where its new copy would go.
    ASSERT_TRUE(QDir().mkdir(prefs().fileName() + ".new"));
    EXPECT_THROW(await(CacheService::saveProductosHistoricos(pequeno)), PreferencesError);
    EXPECT_THROW(await(CacheService::saveProductosHistoricos(grande)), PreferencesError);
    QDir().rmdir(prefs().fileName() + ".new");
    EXPECT_EQ(*prefs().getString(CacheService::kProductosHistoricos), antes);
    EXPECT_EQ(QDir(carpeta).entryList(QDir::Files), archivos);
    EXPECT_EQ(await(CacheService::getProductosHistoricos()).size(), grande.size());
}

TEST_F(CacheTest, CachedBuyersReadBackWithTheirPlainValues) {
    // A deciphered Peruvian client: her plain phone begins with "99", which
    // the backend reader would take for an obfuscated one.
    Cliente peruana;
    peruana.id = 31;
    peruana.nombres = "Rocío";
    peruana.celular = "991234567";
    peruana.documento = "99887766";
    peruana.isEncrypted = true;
    Json record = mes(2026, 2);
    record["items"] = Json::array({{{"idProducto", 4},
                                    {"producto", "Crema"},
                                    {"cantidad", 1},
                                    {"precio", 10},
                                    {"subtotal", 10},
                                    {"descuento", nullptr},
                                    {"factura", 8},
                                    {"clientes", {peruana.toJson()}},
                                    {"ids", {81}}}});
    await(CacheService::updateVentasMes(record));

    const Json list = await(CacheService::getVentas());
    const std::vector<Cliente> buyers = CacheService::clientesDeItem(list.at(0), list.at(0)["items"][0]);
    ASSERT_EQ(buyers.size(), 1u);
    EXPECT_EQ(buyers[0].celular, "991234567");
    EXPECT_EQ(buyers[0].documento, "99887766");
    EXPECT_EQ(buyers[0].nombres, "Rocío");
}

TEST_F(CacheTest, TheSummaryAsBuiltIsStoredAsItsWholeJson) {
    VentasMensuales ventas;
    Cliente rosa;
    rosa.id = 7;
    rosa.nombres = "Rosa \"la de Chía\"";  // written out escaped, as the JSON would
    const std::uint32_t suya = ventas.agregarCliente(rosa.toJson());
    VentasMensuales::Mes marzo;
    marzo.mes = 3;
    marzo.anio = 2026;
    marzo.total = 30;
    VentasMensuales::Producto crema;
    crema.idProducto = 4;
    crema.producto = "Crema";
    crema.cantidad = 2;
    crema.clientes = {suya, suya};
    crema.ids = {41, std::nullopt};
    marzo.items.push_back(crema);
    VentasMensuales::Producto sinId;  // no id, no buyer
    sinId.producto = nullptr;
    sinId.ids = {42};
    marzo.items.push_back(sinId);
    VentasMensuales::Mes diciembre;  // a month without items
    diciembre.mes = 12;
    diciembre.anio = 2025;
    ventas.meses = {marzo, diciembre};
    const Json esperado = ventas.json();
    EXPECT_EQ(esperado[0]["items"][0]["clientes"], Json({0, 0}));
    EXPECT_EQ(esperado[0]["clientes"][0]["nombres"], "Rosa \"la de Chía\"");

    await(CacheService::saveProductosHistoricos(Json::array({{{"idProducto", 1}}})));
    await(CacheService::saveVentas(std::move(ventas)));
    EXPECT_FALSE(prefs().contains(CacheService::kProductosHistoricos));
    EXPECT_FALSE(await(CacheService::shouldUpdateVentas()));
    // Kept as built until a reader asks: the home ranks from it, as from the JSON.
    ASSERT_TRUE(await(CacheService::ventasTipadas()));
    const Json top = await(RankingProductos::topProductosHistoricos(nullptr));
    EXPECT_EQ(top, RankingProductos::rankearEscrito(esperado).top);
    EXPECT_EQ(await(CacheService::getProductosHistoricos()),
              RankingProductos::rankingEntero(RankingProductos::rankearCompacto(esperado)));
    EXPECT_EQ(await(CacheService::getVentas()).dump(), esperado.dump());
    EXPECT_FALSE(await(CacheService::ventasTipadas()));  // the JSON is kept instead
    // Read back from disk, the same list.
    CacheService::soltarVentasEnMemoria();
    EXPECT_EQ(await(CacheService::getVentas()).dump(), esperado.dump());
}

namespace {

Json rankingLinea(Json id, const std::string& nombre, int cantidad, Json clientes, int precio = 100) {
    return {{"idProducto", id},
            {"producto", nombre},
            {"cantidad", cantidad},
            {"precio", precio},
            {"subtotal", cantidad * precio},
            {"factura", cantidad * 10 + precio},
            {"clientes", clientes}};
}

Json rankingMes(int anio, int m, Json clientes, Json items) {
    Json out = mes(anio, m, 1000);
    out["cantidadRecibos"] = 1;
    out["clientes"] = std::move(clientes);
    out["items"] = std::move(items);
    return out;
}

const Json kRankingEva = {{"id", 1}, {"nombres", "Eva"}};
const Json kRankingLuz = {{"id", 2}, {"nombres", "Luz"}};
const Json kRankingAna = {{"id", 3}, {"nombres", "Ana"}};

// Three months in which Crema, Labial and Base tie at 4 units (first met in
// that order) and Rubor leads with 5; Crema's newest line is March's.
Json rankingMeses() {
    return Json::array({
        rankingMes(2026, 3, Json::array({kRankingEva, kRankingLuz}),
                   Json::array({rankingLinea(1, "Crema", 3, {0}), rankingLinea(2, "Labial", 2, {1})})),
        rankingMes(2026, 2, Json::array({kRankingLuz, kRankingAna}),
                   Json::array({rankingLinea(3, "Base", 3, {1}), rankingLinea(1, "Crema vieja", 1, {0}, 90),
                                rankingLinea(2, "Labial", 2, {0, 1})})),
        rankingMes(2025, 3, Json::array({kRankingAna}),
                   Json::array({rankingLinea(4, "Rubor", 5, {0}), rankingLinea("3", "Base", 1, {0})})),
    });
}

}  // namespace

// Whatever a month's refresh changes, the ranking the home and the product
// history read afterwards is the one ranked from the new list: after a start
// that read the whole list and after one that read only the month, and again
// after a restart.
TEST_F(CacheTest, TheRankingAfterAMonthUpdateIsTheOneRankedFromTheNewList) {
    struct Caso {
        const char* nombre;
        std::function<Json(Json meses)> mes;  // the month the server answers, from the stored ones
        bool rankingQueda;                    // the ranking stored stands as it was
    };
    const std::vector<Caso> casos = {
        {"only the totals",
         [](Json m) {
             m[0]["total"] = 1500;
             return m[0];
         },
         true},
        {"a line added",
         [](Json m) {
             m[0]["items"].push_back(rankingLinea(3, "Base", 1, {1}));
             return m[0];
         },
         false},
        {"the newest line of a product removed",
         [](Json m) {
             m[0]["items"].erase(0);
             return m[0];
         },
         false},
        {"a product's units changed",
         [](Json m) {
             m[1]["items"][0]["cantidad"] = 1;
             return m[1];
         },
         false},
        {"a product's money changed",
         [](Json m) {
             m[0]["items"][1]["subtotal"] = 250;
             return m[0];
         },
         false},
        {"a receipt annulled",
         [](Json m) {
             m[0]["items"].erase(1);
             m[0]["clientes"].erase(1);
             m[0]["total"] = 300;
             return m[0];
         },
         false},
        {"a buyer's record changed",
         [](Json m) {
             m[0]["clientes"][0]["nombres"] = "Eva María";
             return m[0];
         },
         false},
        {"a new buyer",
         [](Json m) {
             m[0]["clientes"].push_back({{"id", 9}, {"nombres", "Sol"}});
             m[0]["items"][1]["clientes"] = {1, 2};
             return m[0];
         },
         false},
        {"a buyer of another month",
         [](Json m) {
             m[0]["clientes"].push_back(kRankingAna);
             m[0]["items"][0]["clientes"] = {0, 2};
             return m[0];
         },
         false},
        {"a month that did not exist",
         [](Json) {
             return rankingMes(2026, 4, Json::array({kRankingLuz}),
                               Json::array({rankingLinea(5, "Polvo", 4, {0}), rankingLinea(1, "Crema", 1, {0})}));
         },
         false},
        {"the same month of another year",
         [](Json m) {
             m[2]["items"][0]["cantidad"] = 1;
             return m[2];
         },
         false},
        {"an older month that did not exist",
         [](Json) {
             return rankingMes(2024, 3, Json::array({kRankingEva}), Json::array({rankingLinea(2, "Labial", 9, {0})}));
         },
         false},
        {"a month left without receipts", [](Json) { return mes(2026, 2, 0); }, false},
    };
    for (const bool listaLeida : {true, false}) {
        for (const Caso& caso : casos) {
            SCOPED_TRACE(std::string(caso.nombre) + (listaLeida ? ", the whole list read" : ", only the month read"));
            testsupport::resetPlatformState();
            await(CacheService::saveVentas(rankingMeses()));
            await(RankingProductos::topProductosHistoricos(nullptr));
            const std::optional<QByteArray> guardado = prefs().getText(CacheService::kProductosHistoricos);
            ASSERT_TRUE(guardado);
            const QString archivo = prefs().fileName();
            const auto reiniciar = [&archivo] {
                CacheService::soltarVentasEnMemoria();
                AppContext::instance().setPreferences(std::make_unique<Preferences>(archivo));
            };
            reiniciar();
            if (listaLeida) await(CacheService::ventas());

            await(CacheService::updateVentasMes(caso.mes(rankingMeses())));
            EXPECT_EQ(prefs().getText(CacheService::kProductosHistoricos) == guardado, caso.rankingQueda);
            // With the whole list at hand the ranking is made again from the stored one, not dropped.
            EXPECT_EQ(prefs().contains(CacheService::kProductosHistoricosTop), listaLeida || caso.rankingQueda);

            reiniciar();
            const Json meses = await(CacheService::getVentas());
            const Json entero = RankingProductos::rankear(meses, RankingProductos::Lector::Inicio);
            if (prefs().contains(CacheService::kProductosHistoricos)) {
                EXPECT_EQ(await(CacheService::getProductosHistoricos()), entero);
            }
            EXPECT_EQ(await(RankingProductos::topProductosHistoricos(nullptr)), RankingProductos::primerosDiez(entero));
            EXPECT_EQ(await(CacheService::getProductosHistoricos()), entero);
        }
    }
}
