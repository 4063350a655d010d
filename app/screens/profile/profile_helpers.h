#pragma once

// Pure pieces of the profile screens: the edit form's phone check, the
// business card's themes, vCard and copied payment text.

#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <vector>

#include "models/cuenta.h"

namespace profile {

using Json = nlohmann::ordered_json;

// A map's text value; missing, null or not a text gives "".
QString text(const Json& map, const char* key);
// Present (not null) in the map.
bool has(const Json& map, const char* key);

// Validation message of the edit form's phone field, empty when it passes.
QString validatePhone(const QString& value, const QString& pais);

// The card's phone as shown: 3-3-4 for ten digits or more, 3-3-rest for
// eight or nine, as stored otherwise.
QString formatearTelefono(const QString& phone);

// vCard 3.0 text of the consultant map, values escaped.
QString buildVCard(const Json& consultora);
QString escapeVCardValue(const QString& value);

struct SocialPair {
    QString icon;
    QString text;
};
std::vector<SocialPair> socialMediaPairs(const Json& consultora);
bool hasSocialMediaEntries(const Json& consultora);

// The business card's colour themes.
QStringList themeNames();                 // "rosa", "dorada", "violeta"
QString themeLabel(const QString& name);  // "Rosa", ...
QColor themeColor(const QString& name, const QString& key);
QColor bankingTextColor(const QString& name);

// Text copied by "copy payment data".
QString bankingInfoText(const Json& consultora, const std::vector<Cuenta>& cuentas);

}  // namespace profile
