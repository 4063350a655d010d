/*
 * Answers each form's question about a country by looking its code up in the Pais table. Dial code
 * and flag go through Pais::de, which hands back a country whatever the code. Mask and digit count
 * go through Pais::buscar, whose null becomes an empty mask or a count of zero. The live mask and
 * the length check both rest on digitsOf and phoneDigits, so they count the same digits and read
 * zero as no fixed length.
 */
#include "utils/pais_formato.h"

#include <QHash>

#include "utils/pais.h"

const QStringList& PaisFormato::paises() {
    // Filled on the first call and kept for the whole run, so the returned reference stays valid.
    static const QStringList codes = [] {
        QStringList list;
        for (const Pais& pais : Pais::todos()) list << pais.codigo;
        return list;
    }();
    return codes;
}

QString PaisFormato::dialCode(const QString& pais) { return Pais::de(pais).prefijo; }

QString PaisFormato::flagAsset(const QString& pais) { return Pais::de(pais).bandera; }

QString PaisFormato::phoneMask(const QString& pais) {
    const Pais* found = Pais::buscar(pais);
    return found ? found->mascaraTelefono : QString();
}

int PaisFormato::phoneDigits(const QString& pais) {
    const Pais* found = Pais::buscar(pais);
    return found ? found->digitosTelefono : 0;
}

QString PaisFormato::documentTypeLabel(const QString& pais, const QString& code) {
    static const QHash<QString, QString> labels = {
        {QStringLiteral("CO_CC"), QStringLiteral("CC")},           {QStringLiteral("CO_CE"), QStringLiteral("CE")},
        {QStringLiteral("CO_TI"), QStringLiteral("TI")},           {QStringLiteral("CO_NIT"), QStringLiteral("NIT")},
        {QStringLiteral("MX_CC"), QStringLiteral("CURP")},         {QStringLiteral("MX_CE"), QStringLiteral("FM")},
        {QStringLiteral("MX_TI"), QStringLiteral("CURP menores")}, {QStringLiteral("MX_NIT"), QStringLiteral("RFC")},
        {QStringLiteral("PE_CC"), QStringLiteral("DNI")},          {QStringLiteral("PE_CE"), QStringLiteral("CE")},
        {QStringLiteral("PE_TI"), QStringLiteral("DNI Menores")},  {QStringLiteral("PE_NIT"), QStringLiteral("RUC")}};
    // A pair missing from the table falls back to the bare code: "CO" with "XX" gives "XX".
    return labels.value(pais + QLatin1Char('_') + code, code);
}

QString PaisFormato::digitsOf(const QString& text) {
    QString digits;
    // Compares with ASCII digits, since QChar::isDigit() would also let digits of other scripts
    // through. "+57 300" gives "57300".
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
    return digits;
}

QString PaisFormato::formatPhoneNumber(const QString& input, const QString& pais) {
    if (input.isEmpty()) return {};
    QString digits = digitsOf(input);
    const int limit = phoneDigits(pais);
    if (limit == 0) return digits;
    // Cutting comes before grouping, so surplus digits never reach the last group. With a limit of
    // 10, "30012345678" shows as "300 123 4567".
    digits.truncate(limit);
    if (digits.size() <= 3) return digits;
    if (digits.size() <= 6) return digits.left(3) + QLatin1Char(' ') + digits.mid(3);
    return digits.left(3) + QLatin1Char(' ') + digits.mid(3, 3) + QLatin1Char(' ') + digits.mid(6);
}

QString PaisFormato::phoneLengthError(const QString& value, const QString& pais) {
    const int expected = phoneDigits(pais);
    // Counts digits only, so the spaces added by formatPhoneNumber do not matter.
    if (expected && digitsOf(value).size() != expected)
        return QStringLiteral("El número debe tener %1 dígitos").arg(expected);
    return {};
}
