// Contact links from a stored number: the stored country's prefix, and
// nothing but digits from the number.
#include <gtest/gtest.h>

#include "utils/contact_links.h"

TEST(ContactLinksTest, PrefixAndDigitsOnly) {
    struct Case {
        std::optional<QString> pais;
        QString celular;
        QString whatsApp;
        QString telefono;
    };
    // A missing country and AR both expect prefix 57, so a code without its own prefix falls back
    // instead of failing. The last number keeps just the digits 300, 1 and 1, which behind 57 make
    // 5730011.
    const Case cases[] = {
        {std::nullopt, QStringLiteral("300 123 4567"), QStringLiteral("https://wa.me/573001234567"),
         QStringLiteral("tel:+573001234567")},
        {QStringLiteral("MX"), QStringLiteral("55-1234-5678"), QStringLiteral("https://wa.me/525512345678"),
         QStringLiteral("tel:+525512345678")},
        {QStringLiteral("PE"), QStringLiteral("987654321"), QStringLiteral("https://wa.me/51987654321"),
         QStringLiteral("tel:+51987654321")},
        {QStringLiteral("AR"), QStringLiteral("3001234567"), QStringLiteral("https://wa.me/573001234567"),
         QStringLiteral("tel:+573001234567")},
        // A hostile stored value adds no path, query or scheme.
        {QStringLiteral("CO"), QStringLiteral("300/../x?text=hola#1 javascript:alert(1)"),
         QStringLiteral("https://wa.me/5730011"), QStringLiteral("tel:+5730011")},
    };
    for (const Case& c : cases) {
        // Both checks run once per case, so the trace puts the stored number in a failure message.
        SCOPED_TRACE(c.celular.toStdString());
        // One prefix feeds both links; the wa.me form expects no plus sign and the tel: form
        // expects one.
        const QString prefijo = ContactLinks::prefijoPais(c.pais);
        EXPECT_EQ(ContactLinks::whatsApp(prefijo, c.celular).toString(), c.whatsApp);
        EXPECT_EQ(ContactLinks::telefono(prefijo, c.celular).toString(), c.telefono);
    }
}
