/*
 * Checks that redacting a log line replaces secrets and phone-like numbers with *** and leaves
 * dates, short numbers and plain words as they were.
 */
#include <QString>
#include <gtest/gtest.h>

#include "utils/log.h"

namespace {

TEST(LogRedact, MasksWhatLooksLikeASecretAndKeepsTheRest) {
    // Three parts joined by dots, the shape of a JWT; all of it must go, dots included, while the
    // " ok" behind it stays.
    const QString jwt = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJpZCI6N30.c2lnbmF0dXJl");
    struct Case {
        QString in;
        QString out;
    };
    // The digit count decides between two plain numbers: 123456 is masked, 12345 is kept. Spaces,
    // dots, hyphens and brackets inside a phone number go with it, but a leading plus and a
    // closing full stop remain.
    const Case cases[] = {
        {QStringLiteral("Authorization: Bearer abc.def-123"), QStringLiteral("Authorization: Bearer ***")},
        {QStringLiteral("bearer   xyz"), QStringLiteral("bearer ***")},
        {QStringLiteral("token=") + jwt + QStringLiteral(" ok"), QStringLiteral("token=*** ok")},
        {QStringLiteral("celular +573001234567"), QStringLiteral("celular +***")},
        {QStringLiteral("código 123456 enviado"), QStringLiteral("código *** enviado")},
        {QStringLiteral("celular 300 123 4567."), QStringLiteral("celular ***.")},
        {QStringLiteral("tel +57 (300) 123-4567 ok"), QStringLiteral("tel +*** ok")},
        {QStringLiteral("PE 987.654.321"), QStringLiteral("PE ***")},
        // Dates and times keep their digits.
        {QStringLiteral("fecha 2026-12-14 10:30:00"), QStringLiteral("fecha 2026-12-14 10:30:00")},
        {QStringLiteral("vence 14-12-2026"), QStringLiteral("vence 14-12-2026")},
        // Short numbers (ids, statuses, counts) stay readable.
        {QStringLiteral("GET /clientes/12345 -> 500"), QStringLiteral("GET /clientes/12345 -> 500")},
        {QStringLiteral("Error al cargar las ciudades"), QStringLiteral("Error al cargar las ciudades")},
        {QString(), QString()},
    };
    for (const auto& c : cases) EXPECT_EQ(Log::redact(c.in), c.out) << c.in.toStdString();
}

}  // namespace
