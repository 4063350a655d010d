// Companies: the form rules, the local search, and an update the backend
// answers with 201.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include "agenda_test_support.h"
#include "screens/common/screen_registry.h"
#include "screens/companies/empresa_form_screen.h"
#include "screens/companies/empresas_screen.h"
#include "screens/tasks/agenda_cards.h"
#include "widgets/form_field.h"

namespace agendatest {
namespace {

class EmpresasTest : public AgendaTest {
protected:
    // Stores a company for the account and returns the row as the backend holds it, with its id.
    // Fields in more are merged last, so they add to the defaults or replace them.
    json empresa(const Account& a, const std::string& nombre, const json& more = json::object()) {
        json e = {{"nombre", nombre}, {"consultora", a.consultoraId}};
        e.update(more);
        return dev().seed({{"empresas", json::array({e})}})["empresas"][0];
    }
};

TEST(EmpresaFormRules, NameNitAndPhone) {
    // One text is put through all three validators; an empty expected string means that validator
    // accepts it.
    struct Case {
        QString text;
        QString nombre;
        QString nit;
        QString telefono;
    };
    const QString requerido = "El nombre es requerido";
    const QString corto = "El nombre debe tener al menos 2 caracteres";
    const QString nitMal = "Formato de NIT inválido";
    const QString telMal = "Formato de teléfono inválido";
    // The same text may suit one field and not another: "ab" is long enough for a name but is
    // neither a NIT nor a phone, while "900123456-7" passes all three. Only the name is required,
    // so the empty text is an error there alone.
    const std::vector<Case> cases = {
        {"", requerido, "", ""},        {"   ", requerido, nitMal, ""},  // blanks: no NIT, but a phone may hold them
        {" a ", corto, nitMal, telMal}, {"ab", "", nitMal, telMal},
        {"900123456-7", "", "", ""},    {"+57 (300) 123-4567", "", nitMal, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EmpresaFormScreen::validarNombre(c.text), c.nombre) << c.text.toStdString();
        EXPECT_EQ(EmpresaFormScreen::validarNit(c.text), c.nit) << c.text.toStdString();
        EXPECT_EQ(EmpresaFormScreen::validarTelefono(c.text), c.telefono) << c.text.toStdString();
    }
    // The filters drop characters and keep the rest in order. The phone filter leaves spaces, plus
    // sign and brackets in place, so removing "abc" still leaves the space before "-12".
    EXPECT_EQ(EmpresaFormScreen::filtrarNit("9a0b0-1 "), "900-1");
    EXPECT_EQ(EmpresaFormScreen::filtrarTelefono("+57 (300) abc-12"), "+57 (300) -12");
}

TEST_F(EmpresasTest, TypedLettersDoNotAppearAndAnInvalidFormSendsNothing) {
    signIn();
    auto* s = open(new CreateEmpresaScreen);
    // Keys go to the inner edit so that the typing filter runs on each one: the x in "90x0-7"
    // never shows and the field holds "900-7".
    QTest::keyClicks(s->nitField()->edit(), "90x0-7");
    QTest::keyClicks(s->telefonoField()->edit(), "+57 (3a)");
    EXPECT_EQ(s->nitField()->text(), "900-7");
    EXPECT_EQ(s->telefonoField()->text(), "+57 (3)");
    // Three characters, but only one once the blanks are trimmed, which is below the minimum of
    // two.
    s->nombreField()->setText(" a ");
    await(s->crearEmpresa());
    EXPECT_EQ(s->nombreField()->errorText(), "El nombre debe tener al menos 2 caracteres");
    EXPECT_TRUE(requests("POST", "/empresas").empty());

    s->nombreField()->setText("  Acme  ");
    // The form closes itself after a successful save, so success is seen as another screen being
    // current.
    auto pushedBack = [this] { return nav->currentScreen()->objectName() != "CreateEmpresaScreen"; };
    await(s->crearEmpresa());
    ASSERT_TRUE(waitFor(pushedBack));
    const json sent = bodyOf(requests("POST", "/empresas").at(0));
    EXPECT_EQ(sent["nombre"], "Acme");
    EXPECT_EQ(sent["direccion"], "");
    EXPECT_EQ(sent["pais"], "CO");
    EXPECT_EQ(snack(), "Empresa creada correctamente");
}

TEST_F(EmpresasTest, AnUpdateAnsweredWith201FailsAndTheFormSendsTheCountryItShows) {
    Account ana = signIn();
    const json e = empresa(ana, "Acme", {{"nit", "900"}, {"pais", "MX"}});
    // Both the provider and the record say MX, yet the combo is expected to show CO. That
    // difference lets the request body below prove which of them the form sends.
    await(PaisProvider::instance().setPais("MX", false));
    Empresa record;
    record.id = e["id"].get<qint64>();
    record.nombre = QStringLiteral("Acme");
    record.nit = QStringLiteral("900");
    record.pais = QStringLiteral("MX");
    auto* s = open(new EditEmpresaScreen(record));
    EXPECT_EQ(s->paisCombo()->currentData().toString(), "CO");
    // Only the first PUT gets the 201; the second save further down reaches the backend normally
    // and succeeds with the same form.
    dev().failPath("PUT", "/empresas/*", 201, 1);
    await(s->actualizarEmpresa());
    // After the refused update the form must stay open and stop saving, or the user could not try
    // again.
    EXPECT_EQ(nav->currentScreen(), s);
    EXPECT_EQ(snack(), "Error al actualizar empresa: 201");
    EXPECT_FALSE(s->isSaving());
    EXPECT_EQ(bodyOf(requests("PUT", "/empresas/").at(0))["pais"], "CO");

    await(s->actualizarEmpresa());
    EXPECT_EQ(snack(), "Empresa actualizada correctamente");
}

TEST_F(EmpresasTest, ListSearchesLocallyAndReloadsAfterAChange) {
    ASSERT_TRUE(ScreenRegistry::has("EmpresasScreen"));
    Account ana = signIn();
    empresa(ana, "Acme", {{"nit", "900123456-7"}, {"ciudad", "Cali"}});
    empresa(ana, "Beta");
    auto* s = open(new EmpresasScreen);
    ASSERT_TRUE(waitFor([s] { return !s->isLoading() && s->empresas().size() == 2; }));
    // Counted after the first load has finished, so any later growth would come from the searches.
    const size_t loads = requests("GET", "/empresas").size();
    s->searchField()->setText("900");
    // "900" occurs only in Acme's NIT, so the search covers more than the name; "BETA" then finds
    // Beta, so case is ignored.
    ASSERT_EQ(s->empresasMostradas().size(), 1u);
    EXPECT_EQ(*s->empresasMostradas()[0].nombre, "Acme");
    s->searchField()->setText("BETA");
    ASSERT_EQ(s->empresasMostradas().size(), 1u);
    s->searchField()->setText("zzz");
    EXPECT_EQ(s->emptyTexts(), QStringList({"No se encontraron empresas"}));
    EXPECT_EQ(requests("GET", "/empresas").size(), loads);  // no request while searching
    EXPECT_TRUE(s->model()->texts().isEmpty());
    s->searchField()->clear();
    EXPECT_TRUE(s->model()->texts().contains("NIT: 900123456-7"));
}

// Scrolled to the end, the last card's "⋮" is clear of the "+" over the
// list's corner, whether the cards fill the view or only nearly do, and no
// sideways scroll bar shows.
TEST_F(EmpresasTest, TheLastCardsMenuScrollsClearOfTheAddButton) {
    Account ana = signIn();
    window->resize(800, 600);
    // The first round's companies stay in the backend, so the second round lists 4 + 12 = 16
    // cards.
    for (const int count : {4, 12}) {
        SCOPED_TRACE(count);
        for (int i = 0; i < count; ++i) empresa(ana, "Empresa " + std::to_string(i));
        auto* s = open(new EmpresasScreen);
        ASSERT_TRUE(waitFor([s] { return !s->isLoading() && !s->empresas().empty(); }));
        auto* list = s->findChild<AgendaListView*>(QStringLiteral("empresaList"));
        auto* add = s->findChild<QPushButton*>(QStringLiteral("fabNuevaEmpresa"));
        ASSERT_TRUE(list && add);
        // Lets the layout settle first: the scroll maximum read next is only right once the cards
        // have their heights.
        testsupport::spin(50);
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        testsupport::spin(20);
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
        const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
        const QRect menu = AgendaCardDelegate::menuButtonRect(list->visualRect(last));
        // The button and the list sit in different parents, so the button goes through the
        // screen's coordinates into the viewport's, the ones visualRect uses. Without that the two
        // rectangles could not be compared.
        const QRect button(list->viewport()->mapFrom(s, add->mapTo(s, QPoint(0, 0))), add->size());
        EXPECT_FALSE(menu.intersects(button)) << "menu " << menu.bottom() << " button " << button.top();
        // The next round opens a new list screen, which loads the larger set from the start.
        nav->popScreen(s);
        testsupport::spin(10);
    }
}

}  // namespace
}  // namespace agendatest
