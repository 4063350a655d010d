#pragma once

// Pure pieces of the profile screens: the edit form's phone check, the
// business card's themes, vCard and copied payment text.

#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "models/consultora.h"
#include "models/cuenta.h"

namespace profile {

// A field as shown where an absent one reads as empty.
inline QString text(const std::optional<QString>& field) { return field.value_or(QString()); }

// Validation message of the edit form's phone field, empty when it passes.
QString validatePhone(const QString& value, const QString& pais);

// The card's phone as shown: 3-3-4 for ten digits or more, 3-3-rest for
// eight or nine, as stored otherwise.
QString formatearTelefono(const QString& phone);

// vCard 3.0 text of the consultant, values escaped.
QString buildVCard(const Consultora& consultora);
QString escapeVCardValue(const QString& value);

struct SocialPair {
    QString icon;
    QString text;
};
std::vector<SocialPair> socialMediaPairs(const Consultora& consultora);
bool hasSocialMediaEntries(const Consultora& consultora);

// The business card's colour themes.
QStringList themeNames();                 // "rosa", "dorada", "violeta"
QString themeLabel(const QString& name);  // "Rosa", ...
QColor themeColor(const QString& name, const QString& key);
QColor bankingTextColor(const QString& name);

// Text copied by "copy payment data".
QString bankingInfoText(const Consultora& consultora, const std::vector<Cuenta>& cuentas);

}  // namespace profile
