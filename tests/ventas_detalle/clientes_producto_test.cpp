// The buyers of a product: the raw clients parser, the unique list, the
// initials, the WhatsApp link by country and the export.
#include <QFileInfo>
#include <QRegularExpression>
#include <cstring>
#include <QLabel>
#include <QListView>
#include <QTest>
#include <QToolButton>

#include "screens/ventas/clientes_producto_screen.h"
#include "utils/ventas_clientes_parser.h"
#include "ventas_support.h"
#include "widgets/app_bar.h"

namespace ventastest {
namespace {

// A client without a name shows as "-", which keeps a missing name apart from an empty one.
QStringList nombresDe(const std::vector<Cliente>& clientes) {
    QStringList out;
    for (const Cliente& c : clientes) out << c.nombres.value_or(QStringLiteral("-"));
    return out;
}

// Maps are taken from the list itself and from lists directly inside it; the Eva two levels down
// is left out. An unreadable map, with a text id or a number for a name, is dropped alone: Ana and
// Luz beside it still come through. Repeats stay, as making the list unique is left to the screen.
TEST(ClientesFromVentasItemRaw, ReadsMapsAndOneLevelOfListsAndSkipsTheRest) {
    const json eva = {{"id", 1}, {"nombres", "Eva"}};
    const json ana = {{"id", 2}, {"nombres", "Ana"}};
    const json luz = {{"id", 3}, {"nombres", "Luz"}};
    struct Case {
        const char* name;
        json raw;
        QStringList expected;
    } cases[] = {
        {"nada", json(), {}},
        {"lista vacía", json::array(), {}},
        {"basura", json::array({nullptr, 5, "texto", true}), {}},
        {"mapa, lista de dos, lista con una lista",
         json::array({eva, json::array({ana, luz}), json::array({json::array({eva})})}),
         {"Eva", "Ana", "Luz"}},
        {"repetidos se quedan", json::array({eva, eva}), {"Eva", "Eva"}},
        {"un mapa ilegible se omite",
         json::array({json{{"id", "no-es-id"}}, ana, json::array({json{{"nombres", 7}}, luz})}),
         {"Ana", "Luz"}},
        {"un mes sin clientes", json::array({json::array(), nullptr}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nombresDe(clientesFromVentasItemRaw(c.raw)), c.expected);
    }
}

TEST(ClientesFromVentasItemRaw, KeepsPlainFieldsAsStored) {
    // The summary keeps clients plain; reading them must not decipher again,
    // even a value flagged as enciphered.
    const json raw =
        json::array({json{{"id", 9}, {"nombres", "Rosa"}, {"celular", "991234567"}, {"isEncrypted", true}}});
    const std::vector<Cliente> out = clientesFromVentasItemRaw(raw);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].celular.value_or(QString()), "991234567");
}

// Surname and city left out become empty strings rather than missing values. Phone and company are
// left for the test to set.
Cliente cliente(std::optional<qint64> id, const char* nombres, const char* apellidos = "", const char* ciudad = "") {
    Cliente c;
    c.id = id;
    c.nombres = QString::fromUtf8(nombres);
    c.apellidos = QString::fromUtf8(apellidos);
    c.ciudad = QString::fromUtf8(ciudad);
    return c;
}

// Clients are matched by id. The three entries with id 7 become one, which keeps its place before
// 8 but takes the last city, Bogotá; the entry without an id cannot be matched and is left out.
TEST(ClientesProducto, UniqueClientsKeepTheFirstPlaceAndTheLastData) {
    const std::vector<Cliente> unicos = ClientesProductoScreen::clientesUnicos(
        {cliente(7, "Eva", "", "Cali"), cliente(8, "Ana"), cliente(std::nullopt, "Sin id"),
         cliente(7, "Eva", "", "Pasto"), cliente(7, "Eva", "", "Bogotá")});
    ASSERT_EQ(unicos.size(), 2u);
    EXPECT_EQ(unicos[0].id, 7);
    EXPECT_EQ(unicos[0].ciudad.value_or(QString()), "Bogotá");
    EXPECT_EQ(unicos[1].id, 8);
}

// Initials take the first letter of the first word and that of the last word, in capitals: "maría
// josé" with "pérez gómez" gives MG. Accents and Ñ are kept, one word gives one letter, and blanks
// give "?".
TEST(ClientesProducto, InitialsAndTitle) {
    struct Case {
        const char* nombres;
        const char* apellidos;
        const char* expected;
    } cases[] = {
        {"maría josé", "pérez gómez", "MG"}, {"ana", "", "A"}, {"", "", "?"}, {"  ", " ", "?"},
        {"Ángela", "Ñúñez", "ÁÑ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nombres);
        EXPECT_EQ(ClientesProductoScreen::initialsFor(cliente(1, c.nombres, c.apellidos)),
                  QString::fromUtf8(c.expected));
    }
    const QString treinta(30, u'x');
    EXPECT_EQ(ClientesProductoScreen::tituloPara(treinta, 800), treinta);
    // One character over thirty is cut to thirty plus dots at 800, yet stays whole at 851: the
    // limit depends on the second argument as well as on the length.
    EXPECT_EQ(ClientesProductoScreen::tituloPara(treinta + "y", 800), treinta + "...");
    EXPECT_EQ(ClientesProductoScreen::tituloPara(treinta + "y", 851), treinta + "y");
}

// The phone is reduced to its digits and the country's code put in front unless a code is already
// there. Length tells the two apart: 573001234567 has twelve digits and stays, while 5730012345
// has ten, a national number, and becomes 575730012345. A number stored with + keeps its own code
// whatever her country.
TEST(ClientesProducto, WhatsAppLinkUsesHerCountryAndOnlyDigits) {
    struct Case {
        const char* pais;
        const char* celular;
        const char* digits;  // "" when no link
    } cases[] = {
        {"CO", "300 123 4567", "573001234567"},
        {"MX", "55-1234-5678", "525512345678"},
        {"PE", "991 234 567", "51991234567"},
        {"PE", "+57 300 123 4567", "573001234567"},  // stored with its own prefix
        {"CO", "573001234567", "573001234567"},      // her country's code already there
        {"MX", "52 55 1234 5678", "525512345678"},
        {"CO", "5730012345", "575730012345"},  // a national number that starts with 57
        {"CO", "300&x=1/../", "300"},
        {"CO", "   ", ""},
        {"CO", "sin número", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pais) + " " + c.celular);
        Cliente cl = cliente(1, "Eva");
        cl.celular = QString::fromUtf8(c.celular);
        const std::optional<QUrl> url = ClientesProductoScreen::enlaceWhatsApp(cl, QString::fromUtf8(c.pais));
        if (!*c.digits) {
            EXPECT_FALSE(url.has_value());
            continue;
        }
        ASSERT_TRUE(url.has_value());
        EXPECT_TRUE(url->toString().contains(QString::fromUtf8(c.digits))) << url->toString().toStdString();
        if (std::strlen(c.digits) >= 7) {  // the whole number, no code twice
            // A plain search would find 573001234567 inside 57573001234567 too; the greedy match
            // takes the whole run of digits, so a doubled code fails.
            EXPECT_EQ(QRegularExpression(QStringLiteral("\\d{7,}")).match(url->toString()).captured(),
                      QString::fromUtf8(c.digits));
        }
        EXPECT_FALSE(url->toString().contains(u' '));
        // An & from the phone field would start a new parameter in the link.
        EXPECT_FALSE(url->toString().contains(u'&'));
    }
}

class ClientesProductoScreenTest : public VentasTest {};

TEST_F(ClientesProductoScreenTest, ListsEachClientOnceOpensWhatsAppAndExports) {
    // Mexico, so Eva's ten digits get 52 in front: 525512345678 is the number looked for in the
    // link.
    await(PaisProvider::instance().setPais(QStringLiteral("MX"), false));
    const long long empresa = seedId("empresas", {{"nombre", "Salón Aurora"}, {"consultora", ana.consultoraId}});
    Cliente eva = cliente(7, "Eva", "Ríos", "Cali");
    eva.celular = QStringLiteral("55 1234 5678");
    eva.empresaId = empresa;
    Cliente ana2 = cliente(8, "Ana", "Luz");
    Cliente eva2 = eva;
    eva2.ciudad = QStringLiteral("Monterrey");
    // Four entries go in and two remain: the second Eva merges into the first by id, bringing her
    // newer city, and the one without an id drops out.
    auto* s = open(new ClientesProductoScreen({eva, ana2, cliente(std::nullopt, "Nadie"), eva2},
                                              QStringLiteral("Labial Mate Rojo")));
    EXPECT_EQ(s->totalText(), "2");
    EXPECT_EQ(s->list()->model()->rowCount(), 2);
    EXPECT_EQ(s->appBar()->title(), "Labial Mate Rojo");

    // The keyboard: the list holds the first card; Enter opens its chat.
    s->list()->setFocus();
    QTest::keyClick(s->list(), Qt::Key_Return);
    ASSERT_EQ(links_.size(), 1u);
    EXPECT_TRUE(links_[0].toString().contains("525512345678"));
    QTest::keyClick(s->list(), Qt::Key_Down);
    QTest::keyClick(s->list(), Qt::Key_Return);
    EXPECT_EQ(links_.size(), 1u);  // Ana has no phone
    EXPECT_EQ(snack(), "Este cliente no tiene un celular registrado");

    await(s->exportClientesToExcel());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(outcomeText(), "Archivo generado correctamente.");
    EXPECT_EQ(outcomePath(), "Guardado en: " + opened[0]);
    // The written file is read back: row 0 names the product, row 1 holds the headers and the
    // clients follow in list order, with the city in column 6 and the company in column 8.
    const XlsxReader::Workbook book = XlsxReader::readFile(opened[0]);
    const XlsxReader::Sheet* sheet = book.sheet("Clientes");
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->rows.size(), 4u);  // product, header, two clients
    EXPECT_EQ(sheet->rows[0][0].text, "Producto: Labial Mate Rojo");
    EXPECT_EQ(sheet->rows[2][0].text, "Eva");
    EXPECT_EQ(sheet->rows[2][6].text, "Monterrey");
    EXPECT_EQ(sheet->rows[2][8].text, "Salón Aurora");
    EXPECT_EQ(sheet->rows[3][0].text, "Ana");
}

TEST_F(ClientesProductoScreenTest, ExportGoesOnWithoutCompaniesAndReportsAFailedWrite) {
    Cliente eva = cliente(7, "Eva");
    eva.empresaId = 55;
    auto* s = open(new ClientesProductoScreen({eva}, QStringLiteral("Base")));
    // The company names cannot be fetched, so the sheet has to fall back to the bare id, "ID: 55",
    // and still be written.
    dev().failPath("GET", "/empresas", 500, 1);
    await(s->exportClientesToExcel());
    ASSERT_EQ(opened.size(), 1u);
    const XlsxReader::Workbook book = XlsxReader::readFile(opened[0]);
    ASSERT_NE(book.sheet("Clientes"), nullptr);
    EXPECT_EQ(book.sheet("Clientes")->rows[2][8].text, "ID: 55");
    // Closes the dialog left by the first export, if one shows within the wait, before the next
    // export starts.
    if (auto* d = topDialog<ModalOverlay>(500)) d->finish();

    // The documents folder cannot be written: the snack bar says so.
    AppContext::instance().setKnownFolders(std::make_unique<testsupport::KnownFoldersAt>("/proc/no-such-dir"));
    await(s->exportClientesToExcel());
    EXPECT_EQ(snack(), "Error al exportar a Excel");
    // Still the one file from the first export: a failed write opens nothing.
    EXPECT_EQ(opened.size(), 1u);
}

}  // namespace
}  // namespace ventastest
