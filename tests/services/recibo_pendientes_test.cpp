// The owed steps of receipts in her preferences: enciphered under the
// installation's secret, read back after a restart, an older plain list
// still read, and a list that cannot be deciphered kept rather than lost.
#include <QFile>
#include <gtest/gtest.h>

#include "crypto/cache_cipher.h"
#include "platform/app_context.h"
#include "platform/preferences.h"
#include "service_test_support.h"
#include "services/clave_local.h"
#include "services/recibo_pendientes.h"
#include "support/await.h"
#include "support/log_capture.h"
#include "support/test_env.h"

using testsupport::await;

namespace {

class RecibosPendientesTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::resetPlatformState(); }
    void TearDown() override { testsupport::resetPlatformState(); }

    static RecibosPendientes& pendientes() { return RecibosPendientes::instance(); }
    static Preferences& prefs() { return AppContext::instance().preferences(); }
    static std::optional<QString> guardado() { return prefs().getString(QStringLiteral("recibos_pendientes")); }

    // A new run of the program: the preferences read anew, nothing in memory.
    static void reiniciar() {
        const QString archivo = prefs().fileName();
        AppContext::instance().setPreferences(std::make_unique<Preferences>(archivo));
        ClaveLocal::olvidar();
    }

    static RecibosPendientes::Paso saldo(qint64 factura) {
        RecibosPendientes::Paso p;
        p.factura = factura;
        p.tipo = QStringLiteral("saldo");
        p.datos = {{"valor", 73130}, {"fecha", "2026-03-05T10:00:00"}, {"notas", "Cuota de Zoe Probedos"}};
        return p;
    }
};

TEST_F(RecibosPendientesTest, StepsAreEncipheredOnDiskAndReadAfterARestart) {
    await(RecibosPendientes::abrir());
    const QString id = pendientes().anotar(saldo(68));

    QFile archivo(prefs().fileName());
    ASSERT_TRUE(archivo.open(QIODevice::ReadOnly));
    const QByteArray enDisco = archivo.readAll();
    EXPECT_FALSE(enDisco.contains("Probedos"));
    EXPECT_FALSE(enDisco.contains("73130"));
    EXPECT_FALSE(enDisco.contains("2026-03-05"));
    ASSERT_TRUE(guardado());
    EXPECT_TRUE(cache_cipher::esCifrado(*guardado()));

    reiniciar();
    await(RecibosPendientes::abrir());
    const auto pasos = pendientes().de(68);
    ASSERT_EQ(pasos.size(), 1u);
    EXPECT_EQ(pasos[0].id, id);
    EXPECT_EQ(pasos[0].datos["notas"], "Cuota de Zoe Probedos");
    EXPECT_EQ(pasos[0].datos["valor"], 73130);
}

TEST_F(RecibosPendientesTest, AnOlderPlainListIsReadAndWrittenBackEnciphered) {
    prefs().setString(
        QStringLiteral("recibos_pendientes"),
        QStringLiteral(R"([{"id":"a1","factura":68,"tipo":"total","datos":{"total":40000},"cuando":{}}])"));
    // Read as it is, before the secret is at hand too.
    ASSERT_EQ(pendientes().todos().size(), 1u);

    await(RecibosPendientes::abrir());
    ASSERT_TRUE(guardado());
    EXPECT_TRUE(cache_cipher::esCifrado(*guardado()));
    const auto pasos = pendientes().todos();
    ASSERT_EQ(pasos.size(), 1u);
    EXPECT_EQ(pasos[0].id, "a1");
    EXPECT_EQ(pasos[0].datos["total"], 40000);
}

TEST_F(RecibosPendientesTest, AListThatCannotBeDecipheredIsSetAsideNotWrittenOver) {
    await(RecibosPendientes::abrir());
    pendientes().anotar(saldo(68));
    const QString antes = *guardado();

    // The secret is gone from the store (another profile's store, a reset
    // keychain): a new one is made, under which the list reads as noise.
    await(testsupport::memorySecureStore().remove(ClaveLocal::kClave));
    reiniciar();
    testsupport::LogCapture log;
    await(RecibosPendientes::abrir());
    EXPECT_TRUE(pendientes().todos().empty());
    EXPECT_TRUE(log.lines().join('\n').contains("recibos_pendientes_ilegibles"));

    pendientes().anotar(saldo(70));
    EXPECT_EQ(pendientes().todos().size(), 1u);
    const std::optional<QString> aparte = prefs().getString(RecibosPendientes::kIlegibles);
    ASSERT_TRUE(aparte);
    EXPECT_EQ(RecibosPendientes::Json::parse(aparte->toStdString()),
              RecibosPendientes::Json::array({antes.toStdString()}));
}

TEST_F(RecibosPendientesTest, WithoutTheSecretNoStepIsWrittenInClear) {
    auto store = std::make_unique<svctest::RecordingStore>();
    store->failOn = ClaveLocal::kClave;
    AppContext::instance().setSecureStore(std::move(store));
    await(RecibosPendientes::abrir());  // logs, never throws
    EXPECT_THROW(pendientes().anotar(saldo(68)), PreferencesError);
    EXPECT_FALSE(guardado());
}

}  // namespace
