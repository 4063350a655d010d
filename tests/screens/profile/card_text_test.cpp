// The business card's texts: vCard, QR code, phone formats, copied payment
// data; and the edit form's phone mask and document labels.
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "consultora_fixture.h"
#include "screens/profile/business_card_screen.h"
#include "screens/profile/profile_helpers.h"
#include "support/qr.h"
#include "utils/pais_formato.h"

namespace {

using profiletest::consultoraDe;
using testsupport::decodeQr;

// Pins the exact texts made from a consultant's record, mostly by calling the helpers directly
// without opening a screen. The vCard tests go from the full record to missing values, escaping
// and a round trip through a drawn QR code. The rest are tables of input and expected output for
// phones, countries, social links, payment data and theme colours. Whole strings are compared, so
// field order, spaces and line ends are part of what is fixed; this record fills the fields that
// the vCard and social link tests read.
const Consultora kAna = consultoraDe({
    {"nombres", "Ana María"},
    {"apellidos", "Pérez"},
    {"cargo", "Directora"},
    {"celular", "300 123 4567"},
    {"correo", "ana@example.com"},
    {"instagram", "@ana"},
    {"tiktok", "@ana.tt"},
    {"facebook", "ana.fb"},
    {"twitter", "@anatw"},
    {"website", "https://ana.example"},
    {"youtube", "AnaTV"},
});

TEST(VCard, FullRecordInFieldOrder) {
    EXPECT_EQ(profile::buildVCard(kAna),
              "BEGIN:VCARD\nVERSION:3.0\nN:Pérez;Ana María;;;\nFN:Ana María Pérez\nORG:Directora\n"
              "TEL;TYPE=CELL:300 123 4567\nEMAIL;TYPE=INTERNET:ana@example.com\n"
              "X-SOCIALPROFILE;TYPE=Instagram:@ana\nX-SOCIALPROFILE;TYPE=TikTok:@ana.tt\n"
              "X-SOCIALPROFILE;TYPE=Facebook:ana.fb\nX-SOCIALPROFILE;TYPE=Twitter:@anatw\n"
              "X-SOCIALPROFILE;TYPE=Website:https://ana.example\nX-SOCIALPROFILE;TYPE=YouTube:AnaTV\nEND:VCARD\n");
}

TEST(VCard, MissingAndEmptyValues) {
    // No cargo: the default organisation; empty cargo: "ORG:" alone; a
    // cargo of blanks passes unchanged; no phone, mail or links: no lines.
    EXPECT_EQ(profile::buildVCard(consultoraDe({{"nombres", "Eva"}})),
              "BEGIN:VCARD\nVERSION:3.0\nN:;Eva;;;\nFN:Eva \nORG:Consultora de Belleza\nEND:VCARD\n");
    // An empty value differs from a missing or null one: only the latter two get the default
    // organisation.
    EXPECT_NE(profile::buildVCard(consultoraDe({{"cargo", ""}})).indexOf("\nORG:\n"), -1);
    EXPECT_NE(profile::buildVCard(consultoraDe({{"cargo", "  "}})).indexOf("\nORG:  \n"), -1);
    EXPECT_NE(profile::buildVCard(consultoraDe({{"cargo", nullptr}})).indexOf("ORG:Consultora de Belleza"), -1);
}

TEST(VCard, SpecialCharactersAreEscaped) {
    const Consultora c = consultoraDe({{"nombres", "Ana;Luz"},
                                       {"apellidos", "Gómez, Ruiz"},
                                       {"cargo", "Ventas\nBelleza"},
                                       {"website", "https://x.co/a\\b"}});
    // A backslash goes before commas, semicolons and backslashes, and a line break becomes the two
    // characters \n. Otherwise a value could end its field or start a new line: "Gómez, Ruiz"
    // becomes "Gómez\, Ruiz".
    const QString v = profile::buildVCard(c);
    EXPECT_NE(v.indexOf("\nN:Gómez\\, Ruiz;Ana\\;Luz;;;\n"), -1) << v.toStdString();
    EXPECT_NE(v.indexOf("\nFN:Ana\\;Luz Gómez\\, Ruiz\n"), -1);
    EXPECT_NE(v.indexOf("\nORG:Ventas\\nBelleza\n"), -1);
    EXPECT_NE(v.indexOf("X-SOCIALPROFILE;TYPE=Website:https://x.co/a\\\\b\n"), -1);
    // One line each for BEGIN, VERSION, N, FN, ORG, the website and END makes seven; an unescaped
    // break in the title would make eight.
    EXPECT_EQ(v.count('\n'), 7);  // no value broke a line
    // A carriage return with its line feed counts as one break, not two.
    EXPECT_EQ(profile::escapeVCardValue("a\r\nb"), "a\\nb");
    EXPECT_EQ(profile::escapeVCardValue("Ana María"), "Ana María");
}

TEST(VCard, QrCodeReadsBackAsTheVCard) {
    // The second record has escaped characters, so the backslashes must survive the code as well.
    for (const Consultora& c : {kAna, consultoraDe({{"nombres", "Ana;Luz"}, {"apellidos", "Gómez, Ruiz"}})}) {
        const QString vcard = profile::buildVCard(c);
        // The 200 pixel code drawn at 30, 30 leaves 30 pixels free on each side, as 30 + 200 + 30
        // = 260. A reader needs this border to find the code.
        QImage framed(260, 260, QImage::Format_ARGB32);
        framed.fill(QColor(0xFD, 0xF2, 0xF6));  // the quiet zone the card's frame leaves
        QPainter p(&framed);
        p.drawImage(30, 30, BusinessCardScreen::qrImage(vcard, 200, QColor(0xFD, 0xF2, 0xF6)));
        // Painting must end before the image is read below.
        p.end();
        EXPECT_EQ(decodeQr(framed), vcard);
    }
}

TEST(CardPhone, FormatsByDigitCount) {
    // Eight digits or more are grouped by threes and cut after ten, the fourth group joining the
    // third: "+57 300-123-4567" holds twelve digits, 573001234567, of which the first ten give
    // "573 001 2345". The country code is not treated apart. Shorter input comes back as it was,
    // hyphen included.
    const std::pair<const char*, const char*> cases[] = {
        {"300 123 4567", "300 123 4567"},
        {"3001234567", "300 123 4567"},
        {"+57 300-123-4567", "573 001 2345"},
        {"987654321", "987 654 321"},
        {"98765432", "987 654 32"},
        {"1234567", "1234567"},
        {"12-34", "12-34"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(profile::formatearTelefono(in), out) << in;
}

TEST(EditPhone, LiveMaskAndValidation) {
    struct Case {
        const char* input;
        const char* pais;
        const char* masked;
    };
    // The mask is applied to what is typed so far, so "30012" gives "300 12". Digits beyond the
    // country's length are dropped: twelve become ten for MX, ten become nine for PE. An unknown
    // country leaves the text unchanged.
    const Case cases[] = {
        {"", "CO", ""},
        {"30", "CO", "30"},
        {"30012", "CO", "300 12"},
        {"300-123-4567", "CO", "300 123 4567"},
        {"300123456789", "MX", "300 123 4567"},
        {"9876543210", "PE", "987 654 321"},
        {"12345678", "XX", "12345678"},
    };
    for (const Case& c : cases) EXPECT_EQ(PaisFormato::formatPhoneNumber(c.input, c.pais), c.masked) << c.input;
    EXPECT_EQ(profile::validatePhone("", "CO"), "Por favor ingrese su celular");
    // Only digits count, not spaces: "300 123 456" has nine and fails for CO, while "987 654 321"
    // passes for PE. An empty result means that the number is valid.
    EXPECT_EQ(profile::validatePhone("300 123 456", "CO"), "El número debe tener 10 dígitos");
    EXPECT_EQ(profile::validatePhone("300 123 4567", "MX"), "");
    EXPECT_EQ(profile::validatePhone("300 123 4567", "PE"), "El número debe tener 9 dígitos");
    EXPECT_EQ(profile::validatePhone("987 654 321", "PE"), "");
    EXPECT_EQ(PaisFormato::documentTypeLabel("MX", "CC"), "CURP");
    EXPECT_EQ(PaisFormato::documentTypeLabel("MX", "CE"), "FM");
    EXPECT_EQ(PaisFormato::documentTypeLabel("PE", "CC"), "DNI");
    // A type without a label of its own for the country comes back as its code.
    EXPECT_EQ(PaisFormato::documentTypeLabel("CO", "PAS"), "PAS");
}

TEST(EditPhone, CountryTable) {
    struct Case {
        const char* pais;
        const char* dial;
        const char* flag;
        const char* mask;
        int digits;
    };
    const Case cases[] = {
        {"CO", "+57", ":/images/flags/co.png", "XXX XXX XXXX", 10},
        {"MX", "+52", ":/images/flags/mx.png", "XXX XXX XXXX", 10},
        {"PE", "+51", ":/images/flags/pe.png", "XXX XXX XXX", 9},
        {"EC", "+57", ":/images/flags/co.png", "", 0},  // unknown: Colombia's code and flag, no mask
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PaisFormato::dialCode(c.pais), c.dial) << c.pais;
        EXPECT_EQ(PaisFormato::flagAsset(c.pais), c.flag) << c.pais;
        EXPECT_EQ(PaisFormato::phoneMask(c.pais), c.mask) << c.pais;
        EXPECT_EQ(PaisFormato::phoneDigits(c.pais), c.digits) << c.pais;
    }
    // The order is compared too, not just which countries are present.
    EXPECT_EQ(PaisFormato::paises(), QStringList({"CO", "MX", "PE"}));
}

TEST(SocialPairs, OrderTrimAndTwitterLeftOut) {
    const auto pairs = profile::socialMediaPairs(kAna);
    // Six links are filled in, but Twitter and the website are left out here, though the vCard
    // carries both. TikTok comes first even though the record names Instagram before it.
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(pairs[0].text, "@ana.tt");
    EXPECT_EQ(pairs[3].text, "AnaTV");
    // A value of blanks is empty after trimming, and Twitter does not count, so this record has no
    // entries.
    EXPECT_FALSE(profile::hasSocialMediaEntries(consultoraDe({{"twitter", "@x"}, {"instagram", "   "}})));
    EXPECT_EQ(profile::socialMediaPairs(consultoraDe({{"facebook", "  fb  "}}))[0].text, "fb");
}

TEST(BankingText, LinesAndNotes) {
    Cuenta a;
    a.banco = "Banco Cordillera";
    a.tipo = "Ahorros";
    a.numero = "123";
    a.nota = "";
    Cuenta b;
    b.banco = "Monedero Turpial";
    b.tipo = "Monedero";
    b.numero = "300";
    b.nota = "  ";
    const Consultora c =
        consultoraDe({{"nombres", "Ana"}, {"apellidos", "Pérez"}, {"documento", "99"}, {"tipoDocumento", "CE"}});
    // An empty note gives no line, but a note of two blanks does: it is printed untrimmed after
    // "Nota: ", hence three spaces. The missing phone keeps its label with nothing after it.
    EXPECT_EQ(profile::bankingInfoText(c, {a, b}),
              "MEDIOS DE PAGO\nTitular: Ana Pérez\nCC. 99\nCelular: \n"
              "\nBanco: Banco Cordillera\nTipo de Cuenta: Ahorros\nNúmero de Cuenta: 123\n"
              "\nBanco: Monedero Turpial\nTipo de Cuenta: Monedero\nNúmero de Cuenta: 300\nNota:   \n");
}

TEST(CardThemes, TableValues) {
    // The values are written as alpha, red, green, blue, so the leading FF means fully opaque.
    EXPECT_EQ(profile::themeColor("rosa", "background").rgba(), 0xFFEDAEC1u);
    EXPECT_EQ(profile::themeColor("dorada", "strokeInfoRow").rgba(), 0xFF703838u);
    EXPECT_EQ(profile::themeColor("violeta", "qrBackground").rgba(), 0xFFC0C4E7u);
    EXPECT_EQ(profile::bankingTextColor("violeta").rgba(), 0xFF3D4266u);
    // An unknown theme name still gives a usable text colour instead of an invalid one.
    EXPECT_EQ(profile::bankingTextColor("otro").rgba(), 0xFF97688Du);
}

}  // namespace
