#include <QString>
#include <gtest/gtest.h>

#include "utils/log.h"

namespace {

TEST(LogRedact, MasksWhatLooksLikeASecretAndKeepsTheRest) {
    const QString jwt = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJpZCI6N30.c2lnbmF0dXJl");
    struct Case {
        QString in;
        QString out;
    };
    const Case cases[] = {
        {QStringLiteral("Authorization: Bearer abc.def-123"), QStringLiteral("Authorization: Bearer ***")},
        {QStringLiteral("bearer   xyz"), QStringLiteral("bearer ***")},
        {QStringLiteral("token=") + jwt + QStringLiteral(" ok"), QStringLiteral("token=*** ok")},
        {QStringLiteral("celular +573001234567"), QStringLiteral("celular +***")},
        {QStringLiteral("código 123456 enviado"), QStringLiteral("código *** enviado")},
        // Short numbers (ids, statuses, counts) stay readable.
        {QStringLiteral("GET /clientes/12345 -> 500"), QStringLiteral("GET /clientes/12345 -> 500")},
        {QStringLiteral("Error al cargar las ciudades"), QStringLiteral("Error al cargar las ciudades")},
        {QString(), QString()},
    };
    for (const auto& c : cases) EXPECT_EQ(Log::redact(c.in), c.out) << c.in.toStdString();
}

}  // namespace
