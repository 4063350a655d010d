// The business card screen: theme memory, the turn, copying and sharing.
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QToolButton>

#include "profile_test_support.h"
#include "screens/profile/business_card_screen.h"
#include "support/qr.h"

namespace profiletest {
namespace {

// Opens the business card screen with made-up records and checks what a person sees, copies and
// shares. Layout tests resize the window and measure child widgets found by object name, or
// compare grabbed pixels; the others turn the card, use its buttons and read the clipboard, the
// message shown or the shared file. This record is the common base, which tests copy before
// changing it. Its surname holds a semicolon so that escaping in the vCard is exercised. Events
// must be spun after opening, resizing or turning, before anything is measured.
const json kAna = {{"id", 1},
                   {"idUsuario", 1},
                   {"nombres", "Ana María"},
                   {"apellidos", "Pérez; Ruiz"},
                   {"cargo", "Consultora senior"},
                   {"celular", "300 123 4567"},
                   {"documento", "1010"},
                   {"tipoDocumento", "CE"},
                   {"correo", "ana@example.com"},
                   {"website", "https://ana.example"},
                   {"instagram", "@ana"},
                   {"tiktok", "@ana.tt"},
                   {"facebook", "Ana Pérez"}};

// The second account has no note, so the copied payment text ends with its number line.
std::vector<Cuenta> cuentas() {
    Cuenta a;
    a.id = 1;
    a.banco = "Banco Cordillera";
    a.tipo = "Ahorros";
    a.numero = "123-456789-01";
    a.nota = "Cuenta principal";
    Cuenta b;
    b.id = 2;
    b.banco = "Monedero Turpial";
    b.tipo = "Monedero";
    b.numero = "300 123 4567";
    return {a, b};
}

class BusinessCardTest : public ProfileTest {
protected:
    // Takes the list by value and moves it into the screen. The spin gives the layout time to
    // settle before sizes are read.
    BusinessCardScreen* openCard(const json& map, std::vector<Cuenta> list) {
        auto* s = open(new BusinessCardScreen(consultoraDe(map), std::move(list)));
        spin(30);
        return s;
    }
    // A failed ASSERT here leaves only this helper, not the calling test, which then goes on with
    // its own checks.
    void finishTurn(BusinessCardScreen* s) {
        ASSERT_TRUE(waitFor([s] { return s->animation()->state() != QAbstractAnimation::Running; }, 3000));
        spin(30);
    }
};

TEST_F(BusinessCardTest, ThemeIsRememberedAcrossOpenings) {
    auto* first = openCard(kAna, {});
    EXPECT_EQ(first->theme(), "rosa");
    first->onThemeSelected("violeta");
    EXPECT_EQ(first->color("background").rgba(), 0xFFA4A8DBu);
    // The first screen is closed before another is built, so the theme seen below cannot come from
    // the old instance.
    nav->popScreen(first);
    json withPhoto = kAna;
    withPhoto["urlFoto"] = "no_existe.jpg";  // fails to load: the placeholder picture
    auto* second = openCard(withPhoto, {});
    EXPECT_EQ(second->theme(), "violeta");
    spin(300);
    screenshot(window.get(), "card_front_violeta");
    second->onThemeSelected("nada");  // not a theme: ignored
    EXPECT_EQ(second->theme(), "violeta");
}

TEST_F(BusinessCardTest, ASocialEntryTakesTheBoxWidthAndAtMostTwoWholeLines) {
    // With these two gone Instagram is the only social entry left; the website is shown in the
    // contact box.
    json map = kAna;
    map.erase("tiktok");
    map.erase("facebook");
    // A short one: the black box is as tall as its line and margins.
    auto* corta = openCard(map, {});
    auto* cajaCorta = corta->findChild<QWidget*>(QStringLiteral("socialBox"));
    ASSERT_NE(cajaCorta, nullptr);
    const auto linea = cajaCorta->findChildren<QLabel*>(QStringLiteral("socialText"));
    ASSERT_EQ(linea.size(), 1);
    // The box may exceed its one label by at most 18 pixels; a box with room for a second line
    // would fail.
    EXPECT_LE(cajaCorta->height(), linea.front()->height() + 16 + 2) << linea.front()->text().toStdString();
    nav->popScreen(corta);

    map["instagram"] = "https://www.instagram.com/ana.maria.perez.ruiz.consultora.de.belleza/?hl=es-co&utm=tarjeta";
    auto* s = openCard(map, {});
    auto* box = s->findChild<QWidget*>(QStringLiteral("socialBox"));
    ASSERT_NE(box, nullptr);
    const auto texts = box->findChildren<QLabel*>(QStringLiteral("socialText"));
    ASSERT_EQ(texts.size(), 1);
    QLabel* link = texts.front();
    // Alone, it is not squeezed into half the box.
    EXPECT_GT(link->width(), box->width() * 2 / 3);
    // The label's text already holds its line break, so splitting it gives the lines as drawn. The
    // address is too long for two, hence the ellipsis at the end of the second.
    const QStringList lines = link->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << link->text().toStdString();
    // Both lines show whole: the label is as tall as they are.
    EXPECT_GE(link->height(), 2 * link->fontMetrics().lineSpacing());
    // The label must be wide enough for each line by the font's own measure, otherwise the text
    // would be cut at the edge.
    for (const QString& line : lines) EXPECT_LE(link->fontMetrics().horizontalAdvance(line), link->width());
}

TEST_F(BusinessCardTest, LongContactLinesEndInAnEllipsisInsideTheirBoxes) {
    json map = kAna;
    map["website"] = "https://www.ana-maria-perez-ruiz.example/catalogo/labiales-mate?ref=tarje";
    // Guards the sample itself: shortening the address could let it fit, and the ellipsis check
    // below would lose its meaning.
    ASSERT_EQ(map["website"].get<std::string>().size(), 73u);
    auto* s = openCard(map, {});
    for (const QSize size : {QSize(1280, 720), QSize(800, 600), QSize(1600, 1000)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        spin(60);
        auto* contact = s->findChild<QWidget*>(QStringLiteral("contactBox"));
        ASSERT_NE(contact, nullptr);
        // Climbs from the box to the scroll area's content, then its viewport, then the area. A
        // further wrapper around the box would make the cast give null, and the next assertion
        // would stop the test.
        auto* scroll = qobject_cast<QScrollArea*>(contact->parentWidget()->parentWidget()->parentWidget());
        ASSERT_NE(scroll, nullptr);
        QWidget* viewport = scroll->viewport();
        for (const char* name : {"contactBox", "socialBox"}) {
            auto* box = s->findChild<QWidget*>(QLatin1String(name));
            // Mapped to the viewport, since that is the part beside the scroll bar. QRect's right
            // edge is the last pixel inside, so for a viewport 700 wide the largest right edge
            // that passes is 699.
            const QRect r(box->mapTo(viewport, QPoint()), box->size());
            // Beside the scroll bar, not under it (the area scrolls up and down).
            EXPECT_TRUE(r.left() >= 0 && r.right() < viewport->width()) << name << " reaches under the scroll bar";
        }
        const auto lines = contact->findChildren<QLabel*>(QStringLiteral("contactText"));
        ASSERT_EQ(lines.size(), 2);
        // The contents rectangle leaves out the box's margins, so a line that runs into them fails
        // too.
        const QRect inside = contact->contentsRect();
        for (const QLabel* line : lines) {
            const QRect r(line->mapTo(contact, QPoint()), line->size());
            EXPECT_TRUE(r.left() >= inside.left() && r.right() <= inside.right()) << line->text().toStdString();
            EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->width());
        }
        // The short mail address must stay whole while the website is shortened: the cut is made
        // per line.
        EXPECT_EQ(lines[0]->text(), QStringLiteral("ana@example.com"));
        EXPECT_TRUE(lines[1]->text().endsWith(QChar(0x2026))) << lines[1]->text().toStdString();
        screenshot(window.get(), QStringLiteral("card_front_long_web_%1").arg(size.width()));
    }
}

// The phone number sits clear of the QR code's frame at every size she uses:
// its digits start some pixels below the frame's lower edge.
TEST_F(BusinessCardTest, ThePhoneKeepsClearOfTheQrFrame) {
    auto* s = openCard(kAna, {});
    for (const QSize size : {QSize(1280, 720), QSize(800, 600), QSize(1600, 1000)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        spin(60);
        auto* qr = s->findChild<QLabel*>(QStringLiteral("qrCode"));
        ASSERT_NE(qr, nullptr);
        // Within the card's lower part, which holds both (the card may be drawn turned).
        QWidget* parte = qr->parentWidget();
        const QLabel* telefono = nullptr;
        // Found by the last digits of the number, as the label is looked up by its text and not by
        // an object name.
        for (const QLabel* l : parte->findChildren<QLabel*>())
            if (l->text().contains(QStringLiteral("4567"))) telefono = l;
        ASSERT_NE(telefono, nullptr);
        // A fixed 32-bit format makes every pixel read below a plain colour, whatever format the
        // grab had.
        const QImage shot = parte->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int qrBottom = qr->geometry().bottom();
        const QRect texto(telefono->mapTo(parte, QPoint(0, 0)), telefono->size());
        // The scan looks for ink beside the QR box, so the phone label must be wider than the box;
        // otherwise there would be no columns to search.
        ASSERT_GT(texto.width(), qr->width());
        int tinta = -1;
        // The digits on either side of the box (wider than it), from its top down.
        const QRect caja = qr->geometry();
        // Goes down row by row from the top of the QR box and stops at the first dark pixel more
        // than two pixels outside its sides. Starting at the top, not at the lower edge, also
        // catches digits that overlap the box's height. The break leaves the inner loop, and the
        // changed value of tinta ends the outer one.
        for (int y = caja.top(); y <= texto.bottom() && tinta < 0; ++y)
            for (int x = texto.left(); x <= texto.right(); ++x)
                if ((x < caja.left() - 2 || x > caja.right() + 2) && QColor(shot.pixel(x, y)).lightness() < 40) {
                    tinta = y;
                    break;
                }
        ASSERT_GE(tinta, 0);
        // With the frame's last row at 200, digits starting at row 206 pass and at 205 fail.
        EXPECT_GE(tinta - qrBottom, 6) << "digits from " << tinta << ", frame to " << qrBottom;
        screenshot(window.get(), QStringLiteral("card_front_phone_%1").arg(size.width()));
    }
}

TEST_F(BusinessCardTest, ALongTitleStaysInsideTheCard) {
    // Painted on the plain block (no photo): where the title's text would be
    // cut, the card shows what it shows without a title.
    json map = kAna;
    map.erase("urlFoto");
    // An empty title gives the reference picture; the second card differs from it only in this
    // value.
    map["cargo"] = "";
    window->resize(800, 600);
    auto* sin = openCard(map, {});
    const QImage vacio = sin->card()->front()->grab().toImage();
    nav->popScreen(sin);
    map["cargo"] = "Consultora independiente de belleza";
    auto* con = openCard(map, {});
    const QImage titulo = con->card()->front()->grab().toImage();
    ASSERT_EQ(vacio.size(), titulo.size());
    // Proves that the title was painted at all; without this, the comparison below would also pass
    // for a card that shows none.
    EXPECT_NE(vacio, titulo);
    const qreal dpr = titulo.devicePixelRatio();
    // The band searched for stray text. For a grab 500 pixels high at ratio 1, 500 * 0.58 * 0.05
    // is 14.5, so it runs from row 14 up to, but not including, row 54.
    const int top = int(titulo.height() * 0.58 * 0.05), bottom = top + int(40 * dpr);
    // One column near each side, 12 logical pixels in. Any difference from the untitled card there
    // means that the text reached too far.
    for (const int x : {int(12 * dpr), titulo.width() - 1 - int(12 * dpr)})
        for (int y = top; y < bottom; ++y)
            ASSERT_EQ(vacio.pixel(x, y), titulo.pixel(x, y)) << "the title cut at x " << x << ", y " << y;
    screenshot(window.get(), "card_front_long_title");
}

TEST_F(BusinessCardTest, QrOnTheCardReadsBackAsTheVCard) {
    auto* s = openCard(kAna, cuentas());
    const QImage shown = s->card()->front()->qrLabel()->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    // Enlarged three times without smoothing, so the code's squares keep sharp edges for the
    // reader.
    QImage big = shown.scaled(shown.width() * 3, shown.height() * 3);
    const QString read = testsupport::decodeQr(big);
    // Ruled out first, so that a failed reading is told apart from a wrong text.
    ASSERT_NE(read, QStringLiteral("<sin lectura>"));
    EXPECT_EQ(read, s->buildVCard());
    EXPECT_NE(s->buildVCard().indexOf("N:Pérez\\; Ruiz;Ana María;;;"), -1);
    screenshot(window.get(), "card_front");
}

TEST_F(BusinessCardTest, TurnSwitchesTheActionToCopyAndCopiesThePaymentData) {
    auto* s = openCard(kAna, cuentas());
    s->flipButton()->click();
    // The flag changes at the click while the animation still runs, so it cannot be used to tell
    // when the turn is over.
    EXPECT_TRUE(s->isFlipped());  // flips at the start of the turn
    finishTurn(s);
    EXPECT_TRUE(s->card()->back()->isVisible());
    screenshot(window.get(), "card_back");
    s->actionButton()->click();
    spin(20);
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(
        copied.startsWith("MEDIOS DE PAGO\nTitular: Ana María Pérez; Ruiz\nCC. 1010\nCelular: 300 123 4567\n\n"));
    EXPECT_TRUE(copied.endsWith("Número de Cuenta: 300 123 4567\n"));
    EXPECT_EQ(snack(), "Información bancaria copiada al portapapeles");

    s->onThemeSelected("dorada");
    screenshot(window.get(), "card_back_dorada");
    // The card starts on its back: the first call heads for the front, the second returns before
    // that turn is done. It must end on the back with the animation at exactly 1.0, not stuck in
    // between.
    s->toggleFlip();
    s->toggleFlip();  // reversed mid-turn
    finishTurn(s);
    EXPECT_TRUE(s->isFlipped());
    EXPECT_EQ(s->animation()->currentValue().toReal(), 1.0);
}

TEST_F(BusinessCardTest, CopyWithoutAccountsCopiesNothing) {
    // A known text on the clipboard shows whether the copy left it alone or emptied it.
    QGuiApplication::clipboard()->setText("antes");
    auto* s = openCard(kAna, {});
    s->toggleFlip();
    finishTurn(s);
    await(s->copyBankingInfo());
    EXPECT_EQ(snack(), "No hay información bancaria para copiar");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "antes");
}

TEST_F(BusinessCardTest, SharingWritesOnePrivatePngAndHandsItOver) {
    // A null first name and no surname must still give a picture and a text. Both count as empty,
    // which leaves the two spaces at the end of the shared text.
    auto* s = openCard({{"nombres", nullptr}}, {});
    await(s->shareScreenshot());
    await(s->shareScreenshot());
    ASSERT_EQ(shared.size(), 2u);
    EXPECT_EQ(shared[0].file, shared[1].file);  // overwritten, not piled up
    EXPECT_TRUE(shared[0].file.endsWith("/business_card.png"));
    // The file may not lie directly in the common temporary directory, and the permissions checked
    // below deny others reading and writing.
    EXPECT_FALSE(shared[0].file.startsWith(QDir::tempPath() + "/business_card"));
    EXPECT_EQ(shared[1].text, "Tarjeta de presentación de  ");
    QImage png;
    ASSERT_TRUE(png.loadFromData(shared[1].bytes, "PNG"));
    // The picture is in device pixels: a card of 400 by 600 at ratio 2 gives 800 by 1200.
    EXPECT_EQ(png.size(), s->card()->size() * s->card()->devicePixelRatio());
    EXPECT_EQ(QFile(shared[1].file).permissions() & (QFile::ReadOther | QFile::WriteOther), 0);
}

}  // namespace
}  // namespace profiletest
