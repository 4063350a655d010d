/*
 * Builds chat and dialling links from a prefix joined to a number, passing both through `digitsOf`
 * first; the prefix itself comes from the country table.
 */
#include "utils/contact_links.h"

#include "config/settings.h"
#include "utils/pais.h"
#include "utils/pais_formato.h"

namespace ContactLinks {

QString prefijoPais(const std::optional<QString>& pais) { return Pais::de(pais.value_or(QString())).prefijo; }

QUrl whatsApp(const QString& prefijo, const QString& celular) {
    const QString digits = PaisFormato::digitsOf(prefijo + celular);
    // A copy, because `replace` edits in place and would otherwise overwrite the shared settings'
    // template.
    QString form = Settings::instance().supportChatLinkForm;
    return QUrl(form.replace(QStringLiteral("{phone}"), QString::fromLatin1(QUrl::toPercentEncoding(digits))));
}

QUrl telefono(const QString& prefijo, const QString& celular) {
    return QUrl(QStringLiteral("tel:+") + PaisFormato::digitsOf(prefijo + celular));
}

}  // namespace ContactLinks
