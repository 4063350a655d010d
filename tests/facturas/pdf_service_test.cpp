/*
 * Generates receipts with PdfService and judges them from the outside: the text, fonts and page
 * count read by poppler, and the colours and QR code found in rendered pages. The small formatting
 * rules for money, phone links, themes, file codes and emoji are tested first, without a server.
 * The receipt tests then build on the fixture, whose temporary folder receives the files, and on
 * sample receipts whose argument sets how many product lines they have. The last test adds the
 * session and the backend's accounts, so it depends on the order in which it signs in and then
 * spoils the token.
 */
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "facturas_support.h"
#include "platform/app_context.h"
#include "platform/secure_store.h"
#include "services/auth_service.h"
#include "services/pdf_service.h"
#include "support/await.h"
#include "support/recibo_de_prueba.h"
#include "support/temp_folder.h"
#include "utils/emoji_remover.h"

using namespace facturas_test;
using testsupport::await;
using testsupport::cuentas;
using testsupport::recibo;

namespace {

class PdfServiceTest : public FacturasTest {
protected:
    // An empty optional for cuentas means no accounts are handed over, which differs from a list
    // holding an empty account. No progress callback is passed.
    QString generar(const Factura& f, std::optional<std::vector<Cuenta>> cuentas, const QString& tema = "clasico") {
        return await(PdfService().generarFacturaPdf(f, std::move(cuentas), nullptr, tema));
    }
};

bool hasEmoji(const QString& text) {
    // Goes by whole code points: most emoji take two QChar units, and neither half could be
    // recognised alone.
    for (const char32_t c : text.toUcs4())
        if (EmojiRemover::isEmojiPart(c)) return true;
    return false;
}

// Pixels within 3 of `color` on every channel.
int pixelsOf(const QImage& image, const QColor& color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            // The small tolerance absorbs rounding in rendering; blended edge pixels fall outside
            // it and are not counted.
            if (std::abs(p.red() - color.red()) <= 3 && std::abs(p.green() - color.green()) <= 3 &&
                std::abs(p.blue() - color.blue()) <= 3)
                ++n;
        }
    return n;
}

// pdftotext keeps the layout by padding columns with spaces and breaking lines, so neighbouring
// cells match a plain phrase only after each run of whitespace becomes one space.
QString squeezed(QString text) { return text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" ")); }

}  // namespace

TEST(EmojiRemover, RemovesPictographsAndWhatBuildsThem) {
    // Covers emoji built from several code points: a skin tone, a family held together by joiners,
    // a flag made of two letters and a keycap. The keycap loses its decoration but keeps the
    // digit, so it gives "1 uno". Accents, digits and signs such as $ and # must pass through, and
    // spaces around a removed emoji stay.
    const std::pair<const char*, const char*> cases[] = {
        {"Hola 👋🏽", "Hola "},
        {"👨‍👩‍👧 familia", " familia"},
        {"🇨🇴 Colombia", " Colombia"},
        {"1️⃣ uno", "1 uno"},
        {"❤️ gracias ☀", " gracias "},
        {"Café, ñandú y señora: 100% $ #3", "Café, ñandú y señora: 100% $ #3"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(EmojiRemover::instance().removeEmojis(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(PdfFormat, MoneyFollowsTheConsultantsCountry) {
    // A missing country formats like CO, and the code is accepted in lower case. The same amount
    // takes dots for CO and commas for MX and PE, and a missing amount prints as zero rather than
    // as an empty text.
    const std::tuple<std::optional<qint64>, std::optional<QString>, const char*> cases[] = {
        {1234567, QStringLiteral("CO"), "$1.234.567"},    {1234567, std::nullopt, "$1.234.567"},
        {1234567, QStringLiteral("co"), "$1.234.567"},    {1234567, QStringLiteral("MX"), "$1,234,567"},
        {1234567, QStringLiteral("PE"), "S/. 1,234,567"}, {std::nullopt, QStringLiteral("CO"), "$0"},
    };
    for (const auto& [monto, pais, esperado] : cases)
        EXPECT_EQ(PdfService::formatearMoneda(monto, pais), esperado) << pais.value_or("-").toStdString();
}

TEST(PdfFormat, WhatsAppLinkUsesTheCountryPrefixAndDigitsOnly) {
    // A number starting with + keeps its own prefix, so 57 is not added to it. Otherwise the
    // country's prefix goes in front of the digits, with 57 when the country is missing. Dropping
    // everything but digits also keeps "&x=1" from becoming a second parameter of the link: just
    // its 1 survives, at the end of the number. Without a phone the prefix stands alone.
    const std::tuple<std::optional<QString>, std::optional<QString>, const char*> cases[] = {
        {QStringLiteral("300 123-4567"), QStringLiteral("CO"), "573001234567"},
        {QStringLiteral("55 1234 5678"), QStringLiteral("MX"), "525512345678"},
        {QStringLiteral("987654321"), QStringLiteral("PE"), "51987654321"},
        {QStringLiteral("+1 (555) 010-0200"), QStringLiteral("CO"), "15550100200"},
        {std::nullopt, QStringLiteral("CO"), "57"},
        {QStringLiteral("3001234567&x=1"), std::nullopt, "5730012345671"},
    };
    for (const auto& [celular, pais, phone] : cases) {
        Consultora c;
        c.celular = celular;
        c.pais = pais;
        EXPECT_EQ(PdfService::enlaceWhatsApp(c), QStringLiteral("https://api.whatsapp.com/send?phone=") + phone);
    }
}

TEST(PdfFormat, ThemesAndRandomCodes) {
    // Theme names are matched regardless of case, and an unknown name still yields colours instead
    // of an empty map.
    EXPECT_EQ(PdfService::getTheme("NEUTRO").value("primary"), QColor(0x3B, 0x82, 0xF6));
    EXPECT_EQ(PdfService::getTheme("clasico").value("light"), QColor(0xFB, 0xE3, 0xE3));
    EXPECT_EQ(PdfService::getTheme("otro").value("dark"), QColor(0xFF, 0xF0, 0xF1));
    const QRegularExpression code(QStringLiteral("^[A-Z0-9]{6}$"));
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString c = PdfService::generarCodigoAleatorio();
        EXPECT_TRUE(code.match(c).hasMatch()) << c.toStdString();
        seen.insert(c);
    }
    // Codes are random, so a few repeats among the 50 are tolerated: at least 46 must differ.
    EXPECT_GT(seen.size(), 45);
}

// The stored number names the file: only letters, digits, "_" and "-" of it,
// in her documents folder, not the hidden temporary one.
TEST_F(PdfServiceTest, ReceiptIsSavedInHerDocumentsAndNeverReplacesAFile) {
    // The fixture answers one directory for both folders, which would hide a file written to the
    // wrong one; two separate directories make the last check of this test meaningful.
    QTemporaryDir temporal;
    AppContext::instance().setKnownFolders(
        std::make_unique<testsupport::DocumentsAndTemporary>(folder.path(), temporal.path()));
    Factura f = recibo(1);
    // The dots, slashes and space are dropped, leaving "etcx7", so the number cannot lead the path
    // out of the folder.
    f.numero = QStringLiteral("../../etc/x 7");
    const QString a = generar(f, std::nullopt);
    const QString b = generar(f, std::nullopt);
    const QRegularExpression name(QStringLiteral("^factura_etcx7_[A-Z0-9]{6}\\.pdf$"));
    for (const QString& path : {a, b}) {
        const QFileInfo info(path);
        EXPECT_EQ(info.absolutePath(), QDir(folder.path()).absolutePath());
        EXPECT_TRUE(name.match(info.fileName()).hasMatch()) << path.toStdString();
        // The receipt holds personal data: group and others must not be able to read it, nor
        // others to write it.
        EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
    }
    EXPECT_NE(a, b);
    // "factura_" has 8 characters and "etcx7_" has 6, so the first 14 are equal and the two names
    // differ in the random code.
    EXPECT_EQ(QFileInfo(a).fileName().left(14), QFileInfo(b).fileName().left(14));
    // Two files after two runs prove that the second did not replace the first; counted here,
    // before the receipts below add theirs.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2);

    f.numero = QStringLiteral("00123");
    EXPECT_TRUE(QFileInfo(generar(f, std::nullopt)).fileName().startsWith("factura_00123_"));
    f.numero = QString(1000000, u'7');  // no file system takes such a name
    const QString largo = QFileInfo(generar(f, std::nullopt)).fileName();
    // "factura_" takes 8 characters and the sevens 40, so what follows them starts at 48.
    EXPECT_EQ(largo, QStringLiteral("factura_") + QString(40, u'7') + largo.mid(48));
    EXPECT_TRUE(QDir(temporal.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(PdfServiceTest, ReceiptShowsEveryPartWithoutEmoji) {
    const QString path = generar(recibo(4), cuentas());
    // Fatal, because the texts below are expected together on a single page.
    ASSERT_EQ(pdfPages(path), 1);
    const QString text = pdfText(path);
    const QString flat = squeezed(text);

    // Each text is looked for separately, so this list says nothing about order; the position
    // checks at the end do. Dates print day first and without leading zeros.
    for (const char* part : {"Eva Pérez",
                             "eva@correo.example",
                             "3109876543",
                             "Calle 12 # 3-45",
                             "Bogotá",
                             "Recibo número:",
                             "00007",
                             "Fecha de venta:",
                             "10/3/2025",
                             "Estado:",
                             "Pendiente",
                             "Recibo de venta",
                             "Cantidad",
                             "Descripción",
                             "Precio",
                             "% Dcto",
                             "SubTotal",
                             "Entregar hoy",
                             "25%",
                             "Total: $190.000",
                             "Plan de pagos",
                             "11/3/2025",
                             "$15.000",
                             "Primer pago",
                             "Pagado",
                             "25/3/2025",
                             "$16.000",
                             "Cuota 2",
                             "Medios de Pago",
                             "Banco",
                             "Banco Cordillera",
                             "Ahorros",
                             "123-456789-01",
                             "Principal",
                             "Monedero Turpial",
                             "Billetera",
                             "N/A",
                             "Nuestro objetivo es que siempre estés satisfecha.",
                             "¡Gracias por preferirnos!",
                             "Valentina Ríos",
                             "Celular: 300 123 4567",
                             "Instagram: @valdora"})
        EXPECT_TRUE(flat.contains(QString::fromUtf8(part))) << part;
    for (int i = 1; i <= 4; ++i) {
        // Lines are numbered from 1 but stored from 0. The subtotal is formatted with the
        // service's own function, whose output has its own test above.
        const auto line = recibo(4).items[size_t(i - 1)];
        EXPECT_TRUE(flat.contains(*line.producto)) << i;
        EXPECT_TRUE(flat.contains(PdfService::formatearMoneda(line.subtotal, QStringLiteral("CO")))) << i;
    }
    EXPECT_FALSE(flat.contains("NO DEBE SALIR"));  // a cancelled instalment is not listed
    // This would also match 10% or 20%, so the discounts of the sample must not end in 0; its 25%
    // does not match.
    EXPECT_FALSE(flat.contains("0%"));             // discount 0 or none: empty cell
    EXPECT_FALSE(hasEmoji(text)) << text.toStdString();
    // The closing message comes after the accounts, the accounts after the plan.
    EXPECT_LT(flat.indexOf("Plan de pagos"), flat.indexOf("Medios de Pago"));
    // indexOf gives -1 for a missing text, which would come before any position; the list above
    // already requires "Plan de pagos" and "Monedero Turpial" to be present.
    EXPECT_LT(flat.indexOf("Monedero Turpial"), flat.indexOf("Nuestro objetivo"));
}

// The receipt looks and breaks into pages alike on every machine only if
// no installed font stands in for the one the program ships.
TEST_F(PdfServiceTest, ReceiptIsSetOnlyInTheFaceTheProgramShips) {
    const QStringList fonts = pdfFonts(generar(recibo(4), cuentas()));
    // An empty list would let the loop below pass without checking anything, as when pdffonts
    // fails.
    ASSERT_FALSE(fonts.isEmpty());
    // Looks for the family inside the name because embedded subsets carry a prefix and styles add
    // a suffix.
    for (const QString& font : fonts) EXPECT_TRUE(font.contains(QLatin1String("Arimo"))) << font.toStdString();
}

TEST_F(PdfServiceTest, QrCodeOpensAChatWithTheConsultant) {
    const QString path = generar(recibo(2), std::nullopt);
    // Rendered at 200 dpi so that the modules of the code are large enough to decode.
    const QImage page = pdfImage(path, 1, 200);
    ASSERT_FALSE(page.isNull());
    // The code sits in the top right corner.
    const QImage corner = page.copy(page.width() / 2, 0, page.width() / 2, page.height() / 5);
    // The sample's phone without its spaces, behind the prefix 57.
    EXPECT_EQ(decodeQr(corner), "https://api.whatsapp.com/send?phone=573001234567");
}

// Colours of both themes, and the logo that goes with each.
TEST_F(PdfServiceTest, ThemesColourTheTablesAndTheLogo) {
    // At 72 dpi one pixel is one point, so the pixel counts and the logo area below are in page
    // units; another resolution would need other limits.
    const QImage clasico = pdfImage(generar(recibo(3), cuentas(), "clasico"), 1, 72);
    const QImage neutro = pdfImage(generar(recibo(3), cuentas(), "neutro"), 1, 72);
    // Both directions are checked: a theme's own colours must fill a real area, more than 500
    // pixels, and the other theme's must not appear at all.
    for (const char* key : {"light", "dark"}) {
        EXPECT_GT(pixelsOf(clasico, PdfThemeClasico::colores().value(key)), 500) << key;
        EXPECT_EQ(pixelsOf(clasico, PdfThemeNeutro::colores().value(key)), 0) << key;
        EXPECT_GT(pixelsOf(neutro, PdfThemeNeutro::colores().value(key)), 500) << key;
        EXPECT_EQ(pixelsOf(neutro, PdfThemeClasico::colores().value(key)), 0) << key;
    }
    EXPECT_GT(pixelsOf(clasico, QColor(0xEE, 0xEE, 0xEE)), 200);  // the plan's header row
    const auto greenish = [](const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor p = img.pixelColor(x, y);
                // Counts a pixel whose green leads red by more than 40 and blue by more than 30,
                // which leaves out greys and near-whites. The limit below is low because thin
                // letters give few such pixels.
                n += p.green() - p.red() > 40 && p.green() - p.blue() > 30 ? 1 : 0;
            }
        return n;
    };
    EXPECT_GT(greenish(neutro), 5);  // "Pagado" in green
    EXPECT_GT(greenish(clasico), 5);
    // The logo: blue in the neutral theme, rose in the classic one.
    const auto blueish = [](const QImage& img) {
        int n = 0;
        // Looks at just the top left 120 by 110 pixels, where the logo sits, so blue elsewhere on
        // the page does not count.
        for (int y = 0; y < 110; ++y)
            for (int x = 0; x < 120; ++x) {
                const QColor p = img.pixelColor(x, y);
                n += p.blue() > p.red() + 80 ? 1 : 0;
            }
        return n;
    };
    EXPECT_GT(blueish(neutro), 1000);
    EXPECT_EQ(blueish(clasico), 0);
}

TEST_F(PdfServiceTest, LongReceiptRunsOverPagesWithTheFooterOnEach) {
    const QString path = generar(recibo(45), cuentas());
    // Fatal, because the checks below ask for pages 1 to 3 by number.
    ASSERT_EQ(pdfPages(path), 3);
    for (int page = 1; page <= 3; ++page) {
        const QString text = squeezed(pdfText(path, page));
        EXPECT_TRUE(text.contains("Valentina Ríos")) << page;
        EXPECT_TRUE(text.contains("Instagram: @valdora")) << page;
        // Compares two truths, so the closing message must be on page 3 and must be missing from
        // pages 1 and 2.
        EXPECT_EQ(text.contains("¡Gracias por preferirnos!"), page == 3) << page;
    }
    const QString all = squeezed(pdfText(path));
    // Numbers are padded to three digits, as in "Producto 004"; unpadded, "Producto 4" would also
    // be found inside "Producto 45" and a lost line could go unnoticed.
    for (int i = 1; i <= 45; ++i)
        EXPECT_TRUE(all.contains(QStringLiteral("Producto %1").arg(i, 3, 10, QChar(u'0')))) << i;
    EXPECT_TRUE(squeezed(pdfText(path, 1)).contains("Producto 001"));
    EXPECT_TRUE(squeezed(pdfText(path, 3)).contains("Producto 045"));
    // The payment plan follows the products, so it belongs on the page that holds the last of
    // them.
    EXPECT_TRUE(squeezed(pdfText(path, 3)).contains("Plan de pagos"));
}

// Missing values print empty; they never stop the receipt.
TEST_F(PdfServiceTest, MissingValuesPrintEmpty) {
    Factura f = recibo(2);
    f.cliente.reset();
    f.consultora.celular.reset();
    f.consultora.pais.reset();
    f.items[0].id.reset();
    // A line with nothing but default values, beside the one above that lacks just its id.
    f.items[1] = ItemFactura{};
    f.numero = QStringLiteral("123456");
    Cuenta vacia;
    // One account without data still brings the heading "Medios de Pago" and prints "N/A", unlike
    // passing no accounts.
    const QString path = generar(f, std::vector<Cuenta>{vacia});
    const QString text = squeezed(pdfText(path));
    EXPECT_TRUE(text.contains("123456"));
    EXPECT_TRUE(text.contains("Medios de Pago"));
    EXPECT_TRUE(text.contains("N/A"));
    EXPECT_TRUE(text.contains("Celular: Instagram:") || text.contains("Celular:")) << text.toStdString();
    const QImage page = pdfImage(path, 1, 200);
    // With neither phone nor country the code is still drawn, and its link ends in the fallback
    // prefix 57.
    EXPECT_EQ(decodeQr(page.copy(page.width() / 2, 0, page.width() / 2, page.height() / 5)),
              "https://api.whatsapp.com/send?phone=57");
}

// Accounts come from the backend when there is a session; without one, or
// when the fetch fails, the receipt goes without them.
TEST_F(PdfServiceTest, UniversalFetchesTheAccountsWhenSignedIn) {
    std::vector<QString> progreso;
    const auto onProgress = [&progreso](QString t) { progreso.push_back(t); };

    // Must run before signIn() stores a session below; this is the case without one.
    const QString sinSesion = await(PdfService().generarFacturaPdfUniversal(recibo(1), onProgress, "clasico"));
    EXPECT_FALSE(pdfText(sinSesion).contains("Medios de Pago"));
    // The messages are compared as a whole list, so their order and number count as well as their
    // wording.
    EXPECT_EQ(progreso, (std::vector<QString>{"Iniciando generación de PDF...", "Generando contenido...",
                                              "Guardando archivo..."}));

    const auto ana = signIn();
    dev().seed({{"cuentas", json::array({{{"banco", "Banco Sabanero"},
                                          {"tipo", "Corriente"},
                                          {"numero", "0550-1"},
                                          {"consultora", ana.consultoraId}}})}});
    Factura f = recibo(1);
    // Ties the receipt to the consultant the account was seeded for; the sample's own id need not
    // be hers.
    f.consultora.id = ana.consultoraId;
    const QString conSesion = await(PdfService().generarFacturaPdfUniversal(f, nullptr, "neutro"));
    // Bank, type and number are neighbouring cells of one row, joined by single spaces after
    // squeezing.
    EXPECT_TRUE(squeezed(pdfText(conSesion)).contains("Banco Sabanero Corriente 0550-1"));

    // Replaces the stored token with one the server refuses. The account is still seeded, so its
    // absence from the next receipt comes from the failed fetch, which must not stop the PDF.
    await(AppContext::instance().secureStore().write(AuthService::kAuthToken, "no-es-un-token"));
    const QString rechazada = await(PdfService().generarFacturaPdfUniversal(f, nullptr, "neutro"));
    EXPECT_FALSE(pdfText(rechazada).contains("Medios de Pago"));
}
