// The follow-up and referrals tabs: managed tasks, deletion (a failed one
// puts the card back), and where a referral's card leads.
#include "client_detail_support.h"

namespace clientdetail {
namespace {

class SeguimientoTest : public ClientDetailTest {
protected:
    // Keeps the order of the tasks, so comparing against a list of names checks the order of the
    // cards as well as which ones appear.
    static QStringList nombres(const std::vector<Tarea>& tareas) {
        QStringList out;
        for (const Tarea& t : tareas) out << t.nombre;
        return out;
    }
};

// The four dates rise by a day, and the expected names follow them from oldest to newest. Two
// tasks are held back at first, "Hecha" and "Anulada", and come back into their places by date
// once the switch is on.
TEST_F(SeguimientoTest, ManagedTasksShowOnlyWithTheSwitch) {
    const Cliente eva = seedCliente({});
    seedTarea(eva, {{"nombre", "Llamar"}, {"estado", "insistir"}, {"fecha", "2025-01-01T15:00:00.000Z"}});
    seedTarea(eva, {{"nombre", "Hecha"}, {"estado", "lista"}, {"fecha", "2025-01-02T15:00:00.000Z"}});
    seedTarea(eva, {{"nombre", "Con blancos"}, {"estado", " Lista "}, {"fecha", "2025-01-03T15:00:00.000Z"}});
    seedTarea(eva, {{"nombre", "Anulada"}, {"estado", "Anulada"}, {"fecha", "2025-01-04T15:00:00.000Z"}});
    ViewClientScreen* screen = open(eva);
    ClienteSeguimientoTab* tab = screen->seguimientoTab();
    ASSERT_FALSE(tab->errorText().has_value());
    // The managed test does not trim; the pill does.
    EXPECT_EQ(nombres(tab->mostradas()), (QStringList{"Llamar", "Con blancos"}));
    // So the third task reads as done on its card and is still listed among the open ones: " Lista
    // " with its blanks is not equal to "lista" for the filter.
    EXPECT_EQ(ClienteSeguimientoTab::estadoStyle(" Lista ").label, "Realizada");
    tab->switchGestionadas()->click();
    EXPECT_EQ(nombres(tab->mostradas()), (QStringList{"Llamar", "Hecha", "Con blancos", "Anulada"}));
}

// These lookups are static and need no screen or seeded rows. "REAGENDAR" and "POSITIVO" are in
// capitals to hold that the words are matched without regard to case, and a task with no result
// must get grey.
TEST_F(SeguimientoTest, StatusCategoryAndResultWords) {
    namespace P = ClienteDetailParts::Palette;
    struct Case {
        QString estado, label, icon;
        QColor color;
    } estados[] = {
        {"insistir", "Volver a Llamar", "phone_in_talk", Theme::purple()},
        {"REAGENDAR", "Reagendar Cita", "event_repeat", Theme::warning()},
        {"lista", "Realizada", "check_circle", P::green()},
        {"cancelada", "Cancelada", "cancel", Theme::error()},
        {"pendiente", "Pendiente", "schedule", Theme::purple()},
    };
    for (const Case& c : estados) {
        SCOPED_TRACE(c.estado.toStdString());
        const auto s = ClienteSeguimientoTab::estadoStyle(c.estado);
        EXPECT_EQ(s.label, c.label);
        EXPECT_EQ(s.icon, c.icon);
        EXPECT_EQ(s.color, c.color);
    }
    EXPECT_EQ(ClienteSeguimientoTab::categoriaLabel("citafacial"), "Cita Facial");
    EXPECT_EQ(ClienteSeguimientoTab::categoriaLabel("postventa"), "Postventa");
    EXPECT_EQ(ClienteSeguimientoTab::getEstadoColor(QString("POSITIVO")), P::resultPositive());
    EXPECT_EQ(ClienteSeguimientoTab::getEstadoColor(std::nullopt), Theme::grey());
}

// Runs the same task through three attempts in a fixed order: cancelled, refused by the server,
// accepted. The first two must leave the card in place, or the next attempt would have nothing to
// delete.
TEST_F(SeguimientoTest, DeleteConfirmsAndPutsTheCardBackWhenItFails) {
    const Cliente eva = seedCliente({});
    const long long id = seedTarea(eva, {{"nombre", "Llamar"}});
    ViewClientScreen* screen = open(eva);
    ClienteSeguimientoTab* tab = screen->seguimientoTab();
    ASSERT_EQ(tab->mostradas().size(), 1u);

    // Cancelled: nothing sent, the card stays.
    tab->eliminarTarea(id);
    // No wait is needed: the dialog is expected to be up as soon as eliminarTarea returns.
    auto* confirm = topDialog<ConfirmDialog>();
    ASSERT_NE(confirm, nullptr);
    EXPECT_FALSE(confirm->barrierDismissible());
    confirm->onAccionSecundaria();
    spin(20);
    EXPECT_TRUE(requests("DELETE", "/tareas").empty());
    EXPECT_EQ(tab->mostradas().size(), 1u);

    // Refused: the card comes back and the task stays.
    dev().failPath("DELETE", "/tareas/*", 500, 1);
    tab->eliminarTarea(id);
    confirm = topDialog<ConfirmDialog>();
    ASSERT_NE(confirm, nullptr);
    confirm->onConfirm();
    // Nothing has shown a message up to here, so the first text to appear is the outcome of the
    // deletion.
    ASSERT_TRUE(waitFor([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), "Error al eliminar tareas.");
    EXPECT_EQ(tab->mostradas().size(), 1u);
    // Both lists are checked: tareas holds what was loaded and mostradas what the switch lets
    // through, and the card must be back in each.
    EXPECT_EQ(tab->tareas().size(), 1u);

    // Accepted.
    tab->eliminarTarea(id);
    confirm = topDialog<ConfirmDialog>();
    ASSERT_NE(confirm, nullptr);
    confirm->onConfirm();
    // Waits for the exact words, because the error from the refused attempt may still be showing
    // and would satisfy a check for any text.
    ASSERT_TRUE(waitFor([&] { return snack() == "Tarea eliminada exitosamente"; }));
    EXPECT_TRUE(tab->tareas().empty());
    EXPECT_FALSE(requests("DELETE", "/tareas/" + std::to_string(id)).empty());
}

class ReferidosTest : public ClientDetailTest {};

TEST_F(ReferidosTest, ACardOpensAClientOrAProspectByHerState) {
    const Cliente eva = seedCliente({});
    // esProspecto true leads to the prospect screen even with "concretado" (Ana). With the flag
    // false, "concretado" (Bea) and no state (Dora) lead to the client screen, while "Perdido"
    // (Carla) leads to the prospect one. Elsa has a null flag and the state "indeciso", and is
    // opened as a prospect. Fina's fijo of "500" marks her as deleted, so she is not listed.
    struct Case {
        const char* nombre;
        json fields;
        const char* opens;  // screen's object name; null: not listed
    } cases[] = {
        {"Ana", {{"esProspecto", true}, {"estadoReferido", "concretado"}}, "ViewProspectoScreen"},
        {"Bea", {{"estadoReferido", "concretado"}}, "ViewClientScreen"},
        {"Carla", {{"estadoReferido", "Perdido"}}, "ViewProspectoScreen"},
        {"Dora", {{"estadoReferido", nullptr}}, "ViewClientScreen"},
        {"Elsa", {{"esProspecto", nullptr}, {"estadoReferido", "indeciso"}}, "ViewProspectoScreen"},
        {"Fina", {{"fijo", "500"}}, nullptr},
    };
    json referidos = json::array();
    for (const Case& c : cases) {
        // The case is const, so the name is added to a copy. Fields a case omits, such as Bea's
        // esProspecto, come from seedCliente's defaults.
        json fields = c.fields;
        fields["nombres"] = c.nombre;
        referidos.push_back({{"refiere", *eva.id}, {"prospecto", *seedCliente(fields).id}, {"fecha", "2024-01-01"}});
    }
    dev().seed({{"referidos", referidos}});

    ViewClientScreen* screen = open(eva);
    ClienteReferidosTab* tab = screen->referidosTab();
    ASSERT_FALSE(tab->errorText().has_value());
    ASSERT_EQ(tab->referidos().size(), 5u);  // the deleted one is left out
    for (const Cliente& r : tab->referidos()) {
        // Found by name, so the test does not depend on the order in which the tab lists them.
        const Case* c = nullptr;
        for (const Case& k : cases)
            if (r.nombres == QString::fromUtf8(k.nombre)) c = &k;
        ASSERT_NE(c, nullptr);
        // A null here would mean that the deleted referral had been listed after all.
        ASSERT_NE(c->opens, nullptr);
        SCOPED_TRACE(c->nombre);
        tab->navegarAReferido(r);
        spin(5);
        EXPECT_EQ(nav->currentScreen()->objectName(), c->opens);
        // Returns to the same client screen before the next card, so each navigation starts from
        // the same place and the stack does not grow.
        nav->pop();
        spin(5);
        EXPECT_EQ(nav->currentScreen(), screen);
    }
    // "perdido" is worded as "No interesado" for the reader, and a missing state is shown as
    // "Activo" in the warning colour.
    EXPECT_EQ(ClienteReferidosTab::referidoStyle(QString("perdido")).label, "No interesado");
    EXPECT_EQ(ClienteReferidosTab::referidoStyle(std::nullopt).label, "Activo");
    EXPECT_EQ(ClienteReferidosTab::referidoStyle(std::nullopt).color, Theme::warning());
}

}  // namespace
}  // namespace clientdetail
