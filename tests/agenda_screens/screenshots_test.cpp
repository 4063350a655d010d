// Offscreen pictures of the agenda screens with demo-like data, for a look
// by eye (into the folder VALDORA_SCREENSHOT_DIR names).
#include <QDir>
#include <QTabWidget>

#include "agenda_test_support.h"
#include "screens/companies/empresa_form_screen.h"
#include "screens/companies/empresas_screen.h"
#include "screens/prospects/new_prospecto_screen.h"
#include "screens/prospects/prospectos_screen.h"
#include "screens/prospects/view_prospecto_screen.h"
#include "screens/tasks/tarea_form_screens.h"
#include "screens/tasks/tareas_screen.h"
#include "support/screenshots.h"
#include "widgets/modal_overlay.h"

namespace agendatest {
namespace {

// Seeds the dev server with companies, prospects, tasks and referrals, opens the agenda screens
// one after another in the same window, and saves a picture of each state at three sizes. The
// pictures are for looking at: the assertions only check that a screen has its data before it is
// grabbed. Seeding runs from the outside in, because clients carry a company's id and tasks and
// referrals carry clients' ids. Every picture is of the whole window, so whatever lies on top when
// shoot runs is what gets saved.
class Screenshots : public AgendaTest {
protected:
    void shoot(QWidget* screen, const QString& name) {
        // Each size gets its own file: "tareas" becomes tareas_1280x720.png, tareas_800x600.png
        // and tareas_1600x1000.png. The window is left at 1600x1000, so the next screen opens at
        // that size.
        for (const QSize size : {QSize(1280, 720), QSize(800, 600), QSize(1600, 1000)}) {
            window->resize(size);
            // The resize needs a moment to reach the layouts; grabbing at once could catch the old
            // arrangement.
            spin(60);
            window->grab().save(testsupport::screenshotPath(
                QStringLiteral("%1_%2x%3.png").arg(name).arg(size.width()).arg(size.height())));
        }
        Q_UNUSED(screen);
    }
};

TEST_F(Screenshots, AgendaScreens) {
    // The skip comes before the sign-in, so a run without the folder seeds nothing.
    if (testsupport::screenshotDir().isEmpty()) GTEST_SKIP() << "VALDORA_SCREENSHOT_DIR not set";
    Account ana = signIn();
    // The second company has no tax number, address or phone, so the list also shows a row with
    // gaps.
    const json emp = dev().seed(
        {{"empresas",
          json::array({{{"nombre", "Distribuciones Acme S.A.S."},
                        {"nit", "900123456-7"},
                        {"direccion", "Cra 7 # 45-10"},
                        {"ciudad", "Bogotá"},
                        {"telefono", "+57 601 555 1234"},
                        {"consultora", ana.consultoraId}},
                       {{"nombre", "Peluquería Lina"}, {"ciudad", "Cali"}, {"consultora", ana.consultoraId}}})}});
    const long long acme = emp["empresas"][0]["id"].get<long long>();
    // The order matters, since the ids are used by position below: 0 is Valentina, 1 Camila, 2
    // Andrés Felipe and 3 Marta Lucía, the one client not marked as a prospect.
    const auto ids =
        seedClientes(ana, {
                              json{{"nombres", "Valentina"},
                                   {"apellidos", "Ruiz Gómez"},
                                   {"esProspecto", true},
                                   {"celular", "3001234567"},
                                   {"ciudad", "Bogotá"},
                                   {"empresa", acme},
                                   {"estadoReferido", "pendiente"},
                                   {"genero", "Dama"}},
                              json{{"nombres", "Camila"},
                                   {"apellidos", "Torres"},
                                   {"esProspecto", true},
                                   {"celular", "3157654321"},
                                   {"estadoReferido", "indeciso"}},
                              json{{"nombres", "Andrés Felipe"},
                                   {"apellidos", "Mejía"},
                                   {"esProspecto", true},
                                   {"estadoReferido", "perdido"},
                                   {"ciudad", "Medellín"}},
                              json{{"nombres", "Marta Lucía"}, {"apellidos", "Ríos"}, {"celular", "3209998877"}},
                          });
    json tareas = json::array();
    const char* estados[] = {"pendiente", "agendar", "tramite", "insistir", "reagendar"};
    // Clients repeat every four tasks, states every five, and the day moves on every three.
    // Valentina gets i = 0, 4 and 8: pendiente on 10 June, reagendar on the 11th and insistir on
    // the 12th, all with the emoji text because i is even.
    for (int i = 0; i < 10; ++i)
        tareas.push_back(tarea(ids[size_t(i % 4)], ana,
                               QDate(2025, 6, 10 + i / 3).toString(Qt::ISODate).toStdString() + "T15:00:00.000Z",
                               estados[i % 5], i % 2 ? "Llamar para presentar el catálogo" : "Cumpleaños 🎈🎂🍷"));
    tareas.push_back(tarea(ids[0], ana, "2025-06-01T15:00:00.000Z", "lista", "Primera llamada"));
    // Valentina referred both Camila and Andrés Felipe, which gives her referrals tab two rows.
    dev().seed({{"tareas", tareas},
                {"referidos", json::array({{{"prospecto", ids[1]}, {"refiere", ids[0]}, {"fecha", "2025-05-01"}},
                                           {{"prospecto", ids[2]}, {"refiere", ids[0]}, {"fecha", "2025-05-02"}}})}});

    auto* tl = open(new TareasScreen);
    ASSERT_TRUE(waitFor([tl] { return !tl->isLoading(); }));
    shoot(tl, "tareas");
    auto* pl = open(new ProspectosScreen);
    // The companies are waited for as well as the loading flag, so the picture is not taken before
    // they are there.
    ASSERT_TRUE(waitFor([pl] { return !pl->isLoading() && !pl->empresas().empty(); }));
    shoot(pl, "prospectos");
    ClienteService service;
    const Cliente valentina = *await(service.getClienteById(ids[0], QString::fromStdString(ana.jwt)));
    auto* vp = open(new ViewProspectoScreen(valentina));
    ASSERT_TRUE(waitFor([vp] { return !vp->isLoadingTareas() && !vp->isLoadingReferidos(); }));
    vp->toggleHeader();
    shoot(vp, "prospecto");
    vp->tabs()->setCurrentIndex(1);
    shoot(vp, "prospecto_referidos");
    vp->tabs()->setCurrentIndex(0);
    // The task is kept rather than awaited here: it waits on the overlay, which stays open until
    // finish() below, so awaiting it first would block the test.
    auto gestionando = vp->mostrarOpcionesGestion();
    ASSERT_TRUE(waitFor([this] { return ModalOverlay::topmost(window.get()) != nullptr; }));
    shoot(vp, "prospecto_gestionar");
    ModalOverlay::topmost(window.get())->finish();
    await(std::move(gestionando));
    // Lina is seeded only now, after the list pictures, and has neither tasks nor referrals, so
    // her screen shows its empty state.
    const auto sinTareas = seedClientes(
        ana,
        {json{{"nombres", "Lina"}, {"apellidos", "Gómez"}, {"esProspecto", true}, {"estadoReferido", "pendiente"}}});
    const Cliente lina = *await(service.getClienteById(sinTareas[0], QString::fromStdString(ana.jwt)));
    auto* vacio = open(new ViewProspectoScreen(lina));
    ASSERT_TRUE(waitFor([vacio] { return !vacio->isLoadingTareas() && !vacio->isLoadingReferidos(); }));
    shoot(vacio, "prospecto_sin_tareas");
    auto* np = open(new NewProspectoScreen);
    // A fixed pause, as no loading state is checked for this form.
    spin(200);
    shoot(np, "nuevo_prospecto");
    auto* nt = open(new NewTareaScreen(valentina, true));
    ASSERT_TRUE(waitFor([nt] { return !nt->isLoading(); }));
    shoot(nt, "nueva_tarea");
    auto* el = open(new EmpresasScreen);
    ASSERT_TRUE(waitFor([el] { return !el->isLoading() && !el->empresas().empty(); }));
    shoot(el, "empresas");
    // The wait above made sure the list is not empty, which front() relies on.
    auto* ee = open(new EditEmpresaScreen(el->empresas().front()));
    shoot(ee, "editar_empresa");
}

}  // namespace
}  // namespace agendatest
