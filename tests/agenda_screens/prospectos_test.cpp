// Prospects: the server search over enciphered and plain records, leaving
// a search, the create form with its follow-up task and its warnings, the
// detail's conversion and contact links, and a failed delete.
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "agenda_test_support.h"
#include "screens/common/screen_registry.h"
#include "screens/prospects/new_prospecto_screen.h"
#include "screens/prospects/prospectos_screen.h"
#include "screens/prospects/view_prospecto_screen.h"
#include "services/storage_service.h"
#include "widgets/form_field.h"
#include "widgets/theme.h"

namespace agendatest {
namespace {

// Rows are built as JSON by prospecto and stored by seedClientes; openList then shows them. The
// create form and detail fixtures below derive from this one to reuse the row builder.
class ProspectosTest : public AgendaTest {
protected:
    // Builds the row only; nothing is stored until it is passed to seedClientes. Fields in more
    // win over the defaults, so a test can replace the phone as well as add a state or a company.
    json prospecto(const std::string& nombres, const std::string& apellidos, const json& more = json::object()) {
        json p = {{"nombres", nombres}, {"apellidos", apellidos}, {"esProspecto", true}, {"celular", "3001234567"}};
        p.update(more);
        return p;
    }
    // Waits for at least one row, so the caller must seed a prospect first or the wait runs out.
    // The check is an EXPECT because an ASSERT cannot be used in a function that returns a value;
    // the caller therefore goes on even when it fails.
    ProspectosScreen* openList() {
        auto* s = open(new ProspectosScreen);
        EXPECT_TRUE(waitFor([s] { return !s->isLoading() && !s->cargados().empty(); }));
        return s;
    }
    // A row without a name becomes an empty string instead of being skipped, so the size of the
    // result still equals the number of rows.
    static QStringList nombres(const std::vector<Cliente>& rows) {
        QStringList out;
        for (const Cliente& c : rows) out << c.nombres.value_or(QString());
        return out;
    }
};

TEST_F(ProspectosTest, SearchFindsEncipheredAndPlainProspectsAndClearingReloadsThePlainList) {
    ASSERT_TRUE(ScreenRegistry::has("ProspectosScreen"));
    Account ana = signIn();
    std::vector<json> rows;
    // 22 of these, Valentina and the plain Valeria make 24, more than the 20 that one page loads.
    // Each name is different, so the count of distinct names later shows whether a row was
    // repeated.
    for (int i = 0; i < 22; ++i) rows.push_back(prospecto("Persona" + std::to_string(100 + i), "Lista"));
    rows.push_back(prospecto("Valentina", "Ruiz"));
    seedClientes(ana, rows);
    // Stored in plain form, unlike the rows above, so the search has to match across both kinds of
    // record.
    seedClientes(ana, {prospecto("Valeria", "Gómez")}, /*plain*/ true);
    auto* s = openList();
    ASSERT_EQ(s->cargados().size(), 20u);
    ASSERT_TRUE(s->hasMorePages());

    s->searchField()->setText("vale");
    ASSERT_TRUE(waitFor([s] { return s->isSearchMode() && !s->isLoading(); }));
    QStringList found = nombres(s->mostrados());
    // Sorted because only the set of matches matters here, not their order.
    found.sort();
    EXPECT_EQ(found, QStringList({"Valentina", "Valeria"}));

    // Leaving the search: the first plain page again, and paging on from it
    // gives every prospect once.
    s->searchField()->clear();
    // Waiting for the mode alone would be too early: the search rows may still be loaded. Exactly
    // 20 rows means the first plain page is back.
    ASSERT_TRUE(waitFor([s] { return !s->isSearchMode() && !s->isLoading() && s->cargados().size() == 20; }));
    // Adds the next page to the rows already loaded: 20 + 4 = 24. 24 distinct names then show that
    // paging neither repeated a row from the first page nor skipped one.
    await(s->fetchProspectos(false));
    const QStringList all = nombres(s->cargados());
    EXPECT_EQ(all.size(), 24);
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), 24);
    EXPECT_FALSE(s->hasMorePages());
}

// The order is the point: the search request leaves first and is held, the plain reload finishes,
// and only then does the search get its answer.
TEST_F(ProspectosTest, ASearchOvertakenByClearingTheFieldIsDropped) {
    Account ana = signIn();
    seedClientes(ana, {prospecto("Ana", "Uno"), prospecto("Valentina", "Ruiz")});
    auto* s = openList();
    // Taken after the list has loaded, so one more request proves that the search has really left.
    // Clearing the field before that would test nothing.
    const size_t before = dev().requestsTo("/clientes").size();
    // The search's request hangs until it is released.
    dev().failPath("GET", "/clientes", devserver::FailMode::Hang, 1);
    s->searchField()->setText("vale");
    ASSERT_TRUE(waitFor([&] { return s->isSearchMode() && dev().requestsTo("/clientes").size() > before; }));
    s->searchField()->clear();
    // The hang covers a single request, so the reload caused by clearing the field is answered
    // while the search still waits.
    ASSERT_TRUE(waitFor([s] { return !s->isSearchMode() && !s->isLoading(); }));
    ASSERT_EQ(s->mostrados().size(), 2u);

    // Its answer comes last: it neither replaces the plain list nor leaves an error.
    dev().failPath("GET", "/clientes", devserver::FailMode::Off);
    // Passes only by running out its 500 ms: during that time the late answer must bring neither
    // an error nor a different number of rows.
    EXPECT_FALSE(waitFor([s] { return s->errorText().has_value() || s->mostrados().size() != 2u; }, 500));
    EXPECT_FALSE(s->isSearchMode());
}

TEST_F(ProspectosTest, LocalFiltersAndPills) {
    Account ana = signIn();
    const json empresas =
        dev().seed({{"empresas", json::array({{{"nombre", "Acme"}, {"consultora", ana.consultoraId}}})}});
    const long long acme = empresas["empresas"][0]["id"].get<long long>();
    // One row without a state, one undecided and one "concretado" with a company, so each filter
    // below keeps a different subset.
    seedClientes(ana, {prospecto("Ana", "Sin estado"), prospecto("Bea", "Indecisa", {{"estadoReferido", "indeciso"}}),
                       prospecto("Cata", "Concretada", {{"estadoReferido", "concretado"}, {"empresa", acme}})});
    auto* s = openList();
    // The companies load separately from the prospects; without them the company's name could not
    // appear on the card.
    ASSERT_TRUE(waitFor([s] { return !s->empresas().empty(); }));
    // The pending filter also takes Ana, who has no state, and Cata, whose state is "concretado";
    // only "indeciso" stays out.
    s->setFiltroEstado(QStringLiteral("pendiente"));
    QStringList pendientes = nombres(s->mostrados());
    pendientes.sort();
    EXPECT_EQ(pendientes, QStringList({"Ana", "Cata"}));
    // Cleared first so that the company filter is judged alone.
    s->setFiltroEstado(std::nullopt);
    s->setFiltroEmpresa(QString::number(acme));
    EXPECT_EQ(nombres(s->mostrados()), QStringList({"Cata"}));
    const QStringList texts = s->model()->texts();
    EXPECT_TRUE(texts.contains("Pendiente"));  // "concretado" shows as pending
    EXPECT_TRUE(texts.contains("Acme"));
    s->limpiarFiltros();
    EXPECT_EQ(s->mostrados().size(), 3u);
    // A missing state is labelled "Activo" even though the pending filter above includes such
    // rows; label and filter follow different rules.
    EXPECT_EQ(ProspectosScreen::obtenerTextoEstadoReferido(std::nullopt), "Activo");
    EXPECT_EQ(ProspectosScreen::obtenerColorEstadoReferido(std::nullopt), QColor(0x65, 0xC4, 0x5E));
}

TEST_F(ProspectosTest, AFailedDeleteKeepsTheRowAndSaysSo) {
    Account ana = signIn();
    seedClientes(ana, {prospecto("Ana", "Uno"), prospecto("Bea", "Dos")});
    auto* s = openList();
    ASSERT_EQ(s->mostrados().size(), 2u);
    // Remembers whichever prospect comes second, so the last check does not depend on the order in
    // which the list sorts them.
    const QString otro = *s->mostrados()[1].nombres;
    // Refuses one delete only; the second attempt below goes through.
    dev().failPath("DELETE", "/clientes/*", 500, 1);
    // Runs as far as the confirmation and waits there. The dialog must be answered before the task
    // is awaited, since nothing else would answer it.
    auto task = s->eliminarProspecto(0);
    auto* dialog = topDialog<ConfirmDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->onConfirm();
    await(std::move(task));
    // The rows and the model behind the view are checked separately, because a row could vanish
    // from one and stay in the other.
    EXPECT_EQ(s->mostrados().size(), 2u);
    EXPECT_EQ(s->model()->rows().size(), 2u);
    EXPECT_TRUE(snack().startsWith("Error al eliminar prospecto: ")) << snack().toStdString();

    auto again = s->eliminarProspecto(0);
    dialog = topDialog<ConfirmDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->onConfirm();
    await(std::move(again));
    EXPECT_EQ(nombres(s->mostrados()), QStringList({otro}));
    EXPECT_EQ(snack(), "Prospecto eliminado exitosamente");
}

TEST_F(ProspectosTest, TheRowMenuOffersEliminarAndThePillsReadOnTheirTint) {
    Account ana = signIn();
    seedClientes(ana, {prospecto("Ana", "Uno")});
    auto* s = openList();
    ASSERT_EQ(s->mostrados().size(), 1u);
    auto* list = s->findChild<AgendaListView*>(QStringLiteral("prospectoList"));
    ASSERT_NE(list, nullptr);
    // Until the view has laid the row out its rectangle has no height, and the click position
    // computed from it would be wrong.
    ASSERT_TRUE(waitFor([list] { return list->visualRect(list->model()->index(0, 0)).height() > 0; }));
    const QRect button = AgendaCardDelegate::menuButtonRect(list->visualRect(list->model()->index(0, 0)));
    QStringList entries;
    // The menu runs its own loop: answer it from a timer once it is up.
    QTimer picker;
    // Fires repeatedly until the menu is visible, then stops itself so that the choice is made
    // once.
    QObject::connect(&picker, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible()) return;
        picker.stop();
        for (QAction* a : menu->actions()) entries << a->text();
        // A load that lands while the menu is open and shows the same
        // prospects (the companies, say) must not drop her choice.
        s->setFiltroEstado(std::nullopt);
        menu->setActiveAction(menu->actions().value(0));
        QTest::keyClick(menu, Qt::Key_Return);
    });
    // Started before the click, because mouseClick does not return until the menu has closed.
    picker.start(10);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button.center());
    // By now the menu has closed, so the entries collected in the timer are complete.
    EXPECT_EQ(entries, QStringList({"Eliminar"}));
    auto* dialog = topDialog<ConfirmDialog>();
    ASSERT_NE(dialog, nullptr) << "Eliminar asks before deleting";
    dialog->onConfirm();
    ASSERT_TRUE(waitFor([s] { return s->mostrados().empty(); }));

    // Every state's label reads at 4.5:1 on its own pale tint; dark text is left as it is.
    for (const char* estado : {"pendiente", "indeciso", "perdido", "activo"}) {
        const QColor color = ProspectosScreen::obtenerColorEstadoReferido(QString::fromLatin1(estado));
        // The pill's background is the state's colour at 15% over white, so each channel is 0.85 +
        // 0.15 times the colour's: 0 gives 0.85 and 1 stays 1. The label's contrast is measured
        // against this mix, not against white.
        const QColor shown = QColor::fromRgbF(1 - 0.15f + 0.15f * color.redF(), 1 - 0.15f + 0.15f * color.greenF(),
                                              1 - 0.15f + 0.15f * color.blueF());
        EXPECT_GE(AgendaText::contrast(AgendaText::readableInk(color, shown), shown), 4.5) << estado;
    }
    // A colour that already reads well must come back unchanged, not merely readable.
    EXPECT_EQ(AgendaText::readableInk(Theme::text(), Qt::white), Theme::text());
}

TEST_F(ProspectosTest, ImportGoesThroughTheSharedFlowAndReloadsTheList) {
    Account ana = signIn();
    seedClientes(ana, {prospecto("Ana", "Uno")});
    auto* s = openList();
    auto picker = std::make_unique<testsupport::FakeFilePicker>();
    // Kept because ownership moves to the context on the next line, while the test still has to
    // set the answer for each import.
    testsupport::FakeFilePicker* answer = picker.get();
    AppContext::instance().setFilePicker(std::move(picker));
    // Clears the picker on every way out, including an ASSERT that returns early, so the next test
    // does not inherit it.
    struct PickerBack {
        ~PickerBack() { AppContext::instance().setFilePicker(nullptr); }
    } pickerBack;

    // Refused with a message and no dialog, which is why this import can be awaited directly.
    answer->answer = PickedFile{"datos.xls", "/tmp/datos.xls", QByteArray("x")};
    await(s->importarProspectosDesdeArchivo());
    EXPECT_EQ(snack(), "Formato inválido. Solo se permite CSV o XLSX.");

    answer->answer = PickedFile{"nuevos.csv", "/tmp/nuevos.csv", QByteArray("nombres,apellidos\nBea,Nueva\n")};
    // Not awaited yet: the import stops at its summary dialog. While that is open the new row must
    // already be listed and the import still count as running; it ends only after the dialog is
    // closed.
    auto run = s->importarProspectosDesdeArchivo();
    auto* dialog = topDialog<ConfirmDialog>();
    ASSERT_NE(dialog, nullptr) << snack().toStdString();
    EXPECT_TRUE(s->isImporting());
    EXPECT_TRUE(nombres(s->mostrados()).contains("Bea")) << "reloaded before the summary";
    dialog->confirmButton()->click();
    await(std::move(run));
    EXPECT_FALSE(s->isImporting());
    ASSERT_FALSE(dev().requestsTo("/api/import/clientes").empty());
}

class NewProspectoTest : public ProspectosTest {
protected:
    // Waits for the pushed screen to close and reads the result it closed with. A screen that
    // stays open gives false, because the await is reached only once the task is ready. The task
    // is moved from, so call this once per push.
    bool closedWithTrue(QCoro::Task<QVariant>& pushed) {
        return waitFor([&] { return pushed.isReady(); }) && await(std::move(pushed)).toBool();
    }
};

TEST_F(NewProspectoTest, CreatesThePendingProspectItsReferralAndTheFirstCall) {
    Account ana = signIn();
    const auto ids = seedClientes(ana, {json{{"nombres", "Rosa"}, {"apellidos", "Referente"}}});
    ASSERT_EQ(ids.size(), 1u);
    auto* s = new NewProspectoScreen;
    // Goes null if the screen is destroyed, so the later ASSERT stops the test before it uses a
    // dangling pointer.
    QPointer<NewProspectoScreen> alive(s);
    // Pushed directly rather than through open, because the test needs the task that carries the
    // screen's result.
    auto pushed = nav->push(s);
    // The candidates for referrer load after the screen opens; choosing one by id needs them in
    // place.
    ASSERT_TRUE(waitFor([s] { return !s->candidatos().empty(); }));
    s->nombresField()->setText("Lina");
    s->apellidosField()->setText("Paz");
    // Typed key by key, so the field groups the digits as they arrive: 3109876543 shows as "310
    // 987 6543".
    QTest::keyClicks(s->celularField()->edit(), "3109876543");
    EXPECT_EQ(s->celularField()->text(), "310 987 6543");
    ASSERT_TRUE(alive);
    s->elegirReferidor(ids[0]);
    EXPECT_EQ(s->referidorField()->text(), "Rosa Referente");

    await(s->crearProspecto());
    ASSERT_TRUE(closedWithTrue(pushed));
    EXPECT_EQ(snack(), "Prospecto creado exitosamente con tarea de seguimiento");
    const json creates = requests("POST", "/clientes");
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(requests("POST", "/referidos").size(), 1u);
    const json tareas = requests("POST", "/tareas");
    ASSERT_EQ(tareas.size(), 1u);
    const json t = bodyOf(tareas[0]);
    EXPECT_EQ(t["nombre"], "Seguimiento Prospecto 👥");
    EXPECT_EQ(t["estado"], "agendar");
    EXPECT_EQ(t["categoria"], "sesioninformativa");
    // Exactly one day after the fixed clock: noon on 15 June plus 86400 seconds. QDateTime
    // compares moments, so the string may be in another time zone than hoy.
    EXPECT_EQ(QDateTime::fromString(QString::fromStdString(t["fecha"].get<std::string>()), Qt::ISODateWithMs),
              hoy().addSecs(86400));
}

TEST_F(NewProspectoTest, FailuresAfterTheCreateAreWarningsAndNothingIsCreatedTwice) {
    Account ana = signIn();
    seedClientes(ana, {json{{"nombres", "Rosa"}, {"apellidos", "Referente"}}});
    // Neither failure has a count, so both last for the whole test. They hit the steps after the
    // prospect itself has been stored, which is why the form still closes with true and only
    // warns.
    dev().failPath("POST", "/tareas", 500);     // the task is refused
    dev().failPath("PUT", "/clientes/*", 500);  // and the state change fails
    auto* s = new NewProspectoScreen;
    auto pushed = nav->push(s);
    ASSERT_TRUE(waitFor([s] { return !s->candidatos().empty(); }));
    s->nombresField()->setText("Lina");
    s->apellidosField()->setText("Paz");
    QTest::keyClicks(s->celularField()->edit(), "3109876543");
    await(s->crearProspecto());
    ASSERT_TRUE(closedWithTrue(pushed));
    // A single create, although later steps failed: repeating the whole save would leave a second
    // copy of the prospect.
    EXPECT_EQ(requests("POST", "/clientes").size(), 1u);
    EXPECT_EQ(snackKind(), SnackKind::Warning);
    EXPECT_TRUE(snack().startsWith("Prospecto creado exitosamente,")) << snack().toStdString();
    EXPECT_FALSE(snack().contains("tarea de seguimiento"));
}

TEST_F(NewProspectoTest, ACreateThatFailsKeepsTheFormAndAPhoneOfTheWrongLengthSendsNothing) {
    signIn();
    auto* s = open(new NewProspectoScreen);
    // Nothing is pointed out before she has typed anything.
    EXPECT_EQ(s->ciudadField()->errorText(), "");
    s->nombresField()->setText("Lina");
    s->apellidosField()->setText("Paz");
    // Nine digits, one short of the ten required.
    QTest::keyClicks(s->celularField()->edit(), "310987654");
    await(s->crearProspecto());
    EXPECT_EQ(s->celularField()->errorText(), "El número debe tener 10 dígitos");
    // This message does not block saving: the create tests above leave the city alone and still
    // succeed. It is the phone that holds this one back.
    EXPECT_EQ(s->ciudadField()->errorText(), "Campo requerido");  // said once she tried to save
    EXPECT_TRUE(requests("POST", "/clientes").empty());

    // The tenth digit makes the phone valid, so now the refusal comes from the backend and no
    // longer from the form.
    QTest::keyClicks(s->celularField()->edit(), "3");
    dev().failPath("POST", "/clientes", 500, 1);
    await(s->crearProspecto());
    EXPECT_EQ(nav->currentScreen(), s);
    EXPECT_FALSE(s->isSaving());
    // The follow-up task depends on a stored prospect, so a failed create must not send one.
    EXPECT_TRUE(requests("POST", "/tareas").empty());
}

class ViewProspectoTest : public ProspectosTest {
protected:
    // Stores the row and reads it back through the service, so the screen gets a record decoded as
    // the app decodes it, id included. The result is dereferenced unchecked, so the row must be
    // readable with this account's token.
    Cliente seeded(Account& ana, const json& row) {
        const long long id = seedClientes(ana, {row}).front();
        ClienteService service;
        return *await(service.getClienteById(id, QString::fromStdString(ana.jwt)));
    }
};

TEST_F(ViewProspectoTest, ConversionReplacesTheHistoryWithTheClientDetail) {
    Account ana = signIn();
    const Cliente p = seeded(ana, prospecto("Lina", "Paz"));
    auto* s = open(new ViewProspectoScreen(p));
    auto task = s->convertirProspectoEnCliente();
    auto* dialog = topDialog<ConfirmDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->onConfirm();
    await(std::move(task));
    // Depth 1 means the client detail is alone on the stack: going back cannot return to a
    // prospect that no longer is one.
    ASSERT_TRUE(waitFor([this] { return nav->depth() == 1; }));
    EXPECT_EQ(nav->currentScreen()->objectName(), "ViewClientScreen");
    EXPECT_EQ(snack(), "Prospecto convertido en cliente exitosamente");
    const json stored = requests("PUT", "/clientes/");
    ASSERT_FALSE(stored.empty());
}

TEST_F(ViewProspectoTest, ARefusedConversionLeavesTheProspect) {
    Account ana = signIn();
    const Cliente p = seeded(ana, prospecto("Lina", "Paz"));
    auto* s = open(new ViewProspectoScreen(p));
    dev().failPath("PUT", "/clientes/*", 500);
    auto task = s->convertirProspectoEnCliente();
    auto* dialog = topDialog<ConfirmDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->onConfirm();
    await(std::move(task));
    EXPECT_EQ(nav->currentScreen(), s);
    EXPECT_TRUE(snack().startsWith("Error al convertir prospecto: ")) << snack().toStdString();
    // The screen's own copy must still be marked as a prospect; an absent flag counts as false and
    // fails the check.
    EXPECT_TRUE(s->prospecto().esProspecto.value_or(false));
}

TEST_F(ViewProspectoTest, TabsLinksAndTheHeader) {
    Account ana = signIn();
    // The separators in the phone are deliberate: the links below must hold digits only.
    const Cliente p = seeded(ana, prospecto("Lina", "Paz", {{"celular", "300-123 4567"}}));
    // The two referrals differ in "fijo": the second carries "500", and it is the one expected to
    // be left out of the list.
    const auto refs = seedClientes(ana, {prospecto("Ref", "Sin estado"), prospecto("Borrada", "X", {{"fijo", "500"}})});
    dev().seed(
        {{"referidos",
          json::array(
              {{{"prospecto", refs[0]}, {"refiere", *p.id}, {"fecha", "2025-01-01"}, {"consultora", ana.consultoraId}},
               {{"prospecto", refs[1]},
                {"refiere", *p.id},
                {"fecha", "2025-01-01"},
                {"consultora", ana.consultoraId}}})},
         {"tareas", json::array({tarea(*p.id, ana, "2025-01-01T10:00:00.000Z", "Cancelada", "Cerrada"),
                                 tarea(*p.id, ana, "2025-01-02T10:00:00.000Z", "agendar", "Abierta")})}});
    // Saved before the screen opens. The country decides the calling code, so the links start with
    // 51 for Peru: "300-123 4567" becomes 513001234567.
    await(StorageService::savePais("PE"));
    auto* s = open(new ViewProspectoScreen(p));
    ASSERT_TRUE(waitFor([s] { return !s->isLoadingTareas() && !s->isLoadingReferidos(); }));

    ASSERT_EQ(s->tareasMostradas().size(), 1u);
    EXPECT_EQ(s->tareasMostradas()[0].nombre, "Abierta");
    // Switches between the two groups rather than adding one to the other: one task is shown
    // before and one after, first the open one, then the cancelled one.
    s->setMostrarGestionadas(true);
    ASSERT_EQ(s->tareasMostradas().size(), 1u);
    EXPECT_EQ(ViewProspectoScreen::tareaPill(s->tareasMostradas()[0].estado).color, QColor(0xC0, 0x39, 0x49));

    ASSERT_EQ(s->referidos().size(), 1u);  // the deleted one is not listed
    const AgendaPill pill = ViewProspectoScreen::referidoStatusStyle(s->referidos()[0].estadoReferido);
    EXPECT_EQ(pill.text, "Activo");
    // This screen has its own colour for "Activo", different from the list screen's, so the two
    // style functions cannot simply be merged.
    EXPECT_EQ(pill.color, QColor(0xFA, 0xD2, 0x6E));

    await(s->llamar());
    await(s->abrirWhatsApp());
    ASSERT_EQ(opened->size(), 2u);
    EXPECT_EQ(opened->at(0).toString(), "tel:+513001234567");
    EXPECT_TRUE(opened->at(1).toString().contains("513001234567"));

    // Opening the header starts the lookup of who referred this prospect, and the text reads
    // "Cargando..." until it ends. No referral names her as the one referred, so nobody is found.
    s->toggleHeader();
    ASSERT_TRUE(waitFor([s] { return s->referidorTexto() != "Cargando..."; }));
    EXPECT_EQ(s->referidorTexto(), "Cliente no encontrado");
    EXPECT_FALSE(s->headerTexts().contains("Empresa:"));
}

TEST(ReferidoRules, WhichDetailOpens) {
    struct Case {
        std::optional<bool> esProspecto;
        std::optional<QString> estado;
        bool prospecto;
    };
    // The flag alone is enough, even with "concretado". Without it the state decides: "indeciso"
    // and "Pendiente" open as a prospect, while "concretado" or no state opens as a client.
    const std::vector<Case> cases = {{false, QStringLiteral("indeciso"), true},
                                     {false, QStringLiteral("concretado"), false},
                                     {true, QStringLiteral("concretado"), true},
                                     {std::nullopt, QStringLiteral("Pendiente"), true},
                                     {false, std::nullopt, false}};
    for (const Case& c : cases) {
        Cliente r;
        r.esProspecto = c.esProspecto;
        r.estadoReferido = c.estado;
        EXPECT_EQ(ViewProspectoScreen::abreComoProspecto(r), c.prospecto) << c.estado.value_or("-").toStdString();
    }
}

}  // namespace
}  // namespace agendatest
