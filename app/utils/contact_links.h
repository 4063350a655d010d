#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// WhatsApp and phone links to a client or prospect from her stored number.
// A stored number is outside input: only its digits reach the link, so it
// can never add a path, query or another scheme.
namespace ContactLinks {

// The dial prefix of the stored country preference: "MX" "+52", "PE" "+51",
// anything else (none included) "+57".
QString prefijoPais(const std::optional<QString>& pais);

// The click-to-chat link (the settings' form) for prefix + number.
QUrl whatsApp(const QString& prefijo, const QString& celular);
// "tel:" + prefix + number.
QUrl telefono(const QString& prefijo, const QString& celular);

}  // namespace ContactLinks
