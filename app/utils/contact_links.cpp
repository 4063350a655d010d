#include "utils/contact_links.h"

#include "config/settings.h"
#include "utils/pais_formato.h"

namespace ContactLinks {

QString prefijoPais(const std::optional<QString>& pais) {
    if (pais && *pais == QLatin1String("MX")) return QStringLiteral("+52");
    if (pais && *pais == QLatin1String("PE")) return QStringLiteral("+51");
    return QStringLiteral("+57");
}

QUrl whatsApp(const QString& prefijo, const QString& celular) {
    const QString digits = PaisFormato::digitsOf(prefijo + celular);
    QString form = Settings::instance().supportChatLinkForm;
    return QUrl(form.replace(QStringLiteral("{phone}"), QString::fromLatin1(QUrl::toPercentEncoding(digits))));
}

QUrl telefono(const QString& prefijo, const QString& celular) {
    return QUrl(QStringLiteral("tel:+") + PaisFormato::digitsOf(prefijo + celular));
}

}  // namespace ContactLinks
