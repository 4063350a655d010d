/*
 * Turns a consultant's stored fields into what is shown, copied or encoded: a phone message, vCard
 * text, link lists, theme colours and payment text. The functions keep no state between calls;
 * they read the record passed in and return new values.
 */
#include "screens/profile/profile_helpers.h"

#include <cmath>

#include "utils/pais_formato.h"

namespace profile {

// An empty value gets its own message; the length check, which depends on the country, sees
// non-empty input.
QString validatePhone(const QString& value, const QString& pais) {
    if (value.isEmpty()) return QStringLiteral("Por favor ingrese su celular");
    return PaisFormato::phoneLengthError(value, pais);
}

QString formatearTelefono(const QString& phone) {
    const QString d = PaisFormato::digitsOf(phone);
    // "3001234567" becomes "300 123 4567". The size tests run from longest to shortest, so this
    // one must stay first.
    if (d.size() >= 10) return d.left(3) + " " + d.mid(3, 3) + " " + d.mid(6, 4);
    // Eight digits such as "12345678" give "123 456 78".
    if (d.size() >= 8) return d.left(3) + " " + d.mid(3, 3) + " " + d.mid(6);
    return phone;
}

QString escapeVCardValue(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == '\\')
            out += QStringLiteral("\\\\");
        else if (c == ';')
            out += QStringLiteral("\\;");
        else if (c == ',')
            out += QStringLiteral("\\,");
        else if (c == '\r') {
            // A line break inside a value is written as a backslash and the letter n, since a real
            // one would end the vCard property early.
            out += QStringLiteral("\\n");
            if (i + 1 < value.size() && value.at(i + 1) == '\n') ++i;  // CRLF is one break
        } else if (c == '\n')
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}

QString buildVCard(const Consultora& c) {
    const auto e = [](const QString& v) { return escapeVCardValue(v); };
    const QString& nombres = c.nombres;
    const QString& apellidos = c.apellidos;
    QString v;
    v += "BEGIN:VCARD\n";
    v += "VERSION:3.0\n";
    // The separators are added outside the escaping, so a semicolon typed in a surname stays
    // inside its component: "A;B" is written as "A\;B".
    v += "N:" + e(apellidos) + ";" + e(nombres) + ";;;\n";
    v += "FN:" + e(nombres + " " + apellidos) + "\n";
    // The default applies when cargo is absent; a cargo that is present but empty gives an empty
    // ORG value.
    v += "ORG:" + (c.cargo ? e(*c.cargo) : QStringLiteral("Consultora de Belleza")) + "\n";
    if (const QString cel = text(c.celular); !cel.isEmpty()) v += "TEL;TYPE=CELL:" + e(cel) + "\n";
    if (const QString correo = text(c.correo); !correo.isEmpty()) v += "EMAIL;TYPE=INTERNET:" + e(correo) + "\n";
    const std::pair<const std::optional<QString>*, const char*> social[] = {
        {&c.instagram, "Instagram"}, {&c.tiktok, "TikTok"},   {&c.facebook, "Facebook"},
        {&c.twitter, "Twitter"},     {&c.website, "Website"}, {&c.youtube, "YouTube"},
    };
    // Absent and empty links both read as empty through text() and get no line.
    for (const auto& [field, label] : social)
        if (const QString value = text(*field); !value.isEmpty())
            v += QStringLiteral("X-SOCIALPROFILE;TYPE=") + label + ":" + e(value) + "\n";
    v += "END:VCARD\n";
    return v;
}

std::vector<SocialPair> socialMediaPairs(const Consultora& c) {
    const std::pair<const std::optional<QString>*, const char*> order[] = {
        {&c.tiktok, "music_note"},
        {&c.facebook, "facebook"},
        {&c.instagram, "photo_camera"},
        {&c.youtube, "play_circle"},
    };
    std::vector<SocialPair> pairs;
    // Trimming comes before the test, so a link made of spaces is dropped. The array order is the
    // order of the result.
    for (const auto& [field, icon] : order)
        if (const QString value = text(*field).trimmed(); !value.isEmpty()) pairs.push_back({icon, value});
    return pairs;
}

// Uses the same list, so a blank link does not count here either.
bool hasSocialMediaEntries(const Consultora& c) { return !socialMediaPairs(c).empty(); }

QStringList themeNames() { return {"rosa", "dorada", "violeta"}; }

QString themeLabel(const QString& name) {
    if (name == "dorada") return QStringLiteral("Dorada");
    if (name == "violeta") return QStringLiteral("Violeta");
    return QStringLiteral("Rosa");
}

// Finds the row by key, then the column by theme: ("dorada", "qrBox") gives 0xFFE0B75D. An unknown
// theme falls back to the rosa column, as in themeLabel(), and an unknown key gives black.
QColor themeColor(const QString& name, const QString& key) {
    struct Row {
        const char* key;
        QRgb rosa, dorada, violeta;
    };
    static const Row rows[] = {
        {"background", 0xFFEDAEC1, 0xFFD8B6AB, 0xFFA4A8DB},
        {"photoBackground", 0xFFE6D2C4, 0xFFFFFFFF, 0xFFC0C4E7},
        {"nameColor", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
        {"nameShadow", 0xFF000000, 0xFF703838, 0xFF000000},
        {"subtitleColor", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
        {"subtitleShadow", 0xFF000000, 0xFF000000, 0xFF000000},
        {"qrBackground", 0xFFFDF2F6, 0xFFE6D2C4, 0xFFC0C4E7},
        {"qrBox", 0xFFD67A8A, 0xFFE0B75D, 0xFFA4A8DB},
        {"iconColor", 0xFFFFFFFF, 0xFFFDF2F6, 0xFFFFFFFF},
        {"iconBackground", 0xFFD67A8A, 0xFFE0B75D, 0xFFA4A8DB},
        {"buttonColor", 0xFFD67A8A, 0xFFE0B75D, 0xFFA4A8DB},
        {"socialText", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
        {"socialIcon", 0xFFFFFFFF, 0xFFFDF2F6, 0xFFFFFFFF},
        {"strokeInfoRow", 0xFFFFFFFF, 0xFF703838, 0xFFFFFFFF},
        {"strokeInfoRowShadow", 0xFFFDF2F6, 0xFFE0B75D, 0xFFC0C4E7},
    };
    for (const Row& r : rows)
        if (key == QLatin1String(r.key))
            return QColor::fromRgba(name == "dorada" ? r.dorada : name == "violeta" ? r.violeta : r.rosa);
    return QColor(Qt::black);
}

QColor bankingTextColor(const QString& name) {
    if (name == "dorada") return QColor::fromRgba(0xFF703838);
    if (name == "violeta") return QColor::fromRgba(0xFF3D4266);
    return QColor::fromRgba(0xFF97688D);
}

QString bankingInfoText(const Consultora& c, const std::vector<Cuenta>& cuentas) {
    QString t;
    t += "MEDIOS DE PAGO\n";
    t += "Titular: " + c.nombres + " " + c.apellidos + "\n";
    t += "CC. " + text(c.documento) + "\n";
    t += "Celular: " + text(c.celular) + "\n";
    // Each account starts with a blank line. Absent bank, type or number leaves its label with
    // nothing after it, while the note line is left out when empty.
    for (const Cuenta& cuenta : cuentas) {
        t += "\n";
        t += "Banco: " + cuenta.banco.value_or(QString()) + "\n";
        t += "Tipo de Cuenta: " + cuenta.tipo.value_or(QString()) + "\n";
        t += QStringLiteral("Número de Cuenta: ") + cuenta.numero.value_or(QString()) + "\n";
        if (cuenta.nota && !cuenta.nota->isEmpty()) t += "Nota: " + *cuenta.nota + "\n";
    }
    return t;
}

}  // namespace profile
