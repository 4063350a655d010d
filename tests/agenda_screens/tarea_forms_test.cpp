// The task forms' saves, new and edit: an empty title sends nothing, a save
// the server takes closes the form with true and says so, one it refuses
// keeps the form with what she typed.
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QPointer>
#include <algorithm>
#include <functional>

#include "agenda_test_support.h"
#include "config/settings.h"
#include "screens/tasks/tarea_form_screens.h"
#include "services/http/http_client.h"
#include "services/http/service_exception.h"
#include "services/tarea_service.h"
#include "support/dropping_proxy.h"
#include "widgets/form_field.h"
#include "widgets/snack_bar.h"

namespace agendatest {
namespace {

class TareaFormsTest : public AgendaTest {};

TEST_F(TareaFormsTest, SavePathsOfTheNewAndTheEditForm) {
    const Account ana = signIn();
    const long long clienteId =
        seedClientes(ana, {json{{"nombres", "Valentina"}, {"apellidos", "Ruiz"}, {"celular", "3001234567"}}})[0];
    const Cliente cliente = *await(ClienteService().getClienteById(clienteId, QString::fromStdString(ana.jwt)));
    const long long tareaId =
        dev().seedId("tareas", tarea(clienteId, ana, "2025-06-20T10:00:00.000Z", "pendiente", "Llamar"));

    struct Case {
        const char* what;
        bool editar;
        QString nombre;
        int falla;  // status the server answers the save with; 0: none
        QString aviso;
        bool cierra;
    };
    const Case cases[] = {
        {"nueva sin título", false, QString(), 0, "", false},
        {"nueva guardada", false, QStringLiteral("Agendar cita"), 0, "Tarea registrada correctamente", true},
        // The same task typed again on purpose at once, the server failing
        // with nothing stored: the one saved before is not this try's.
        {"nueva rechazada", false, QStringLiteral("Agendar cita"), 500, "Error al registrar la tarea", false},
        {"editada sin título", true, QString(), 0, "", false},
        {"editada guardada", true, QStringLiteral("Llamar otra vez"), 0, "Tarea actualizada correctamente", true},
        {"editada rechazada", true, QStringLiteral("Llamar otra vez"), 500, "Error al actualizar tarea.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (SnackBar* bar = SnackBar::current(window.get())) bar->dismiss();
        const std::string metodo = c.editar ? "PUT" : "POST";
        const size_t antes = requests(metodo, "/tareas").size();
        QWidget* form = nullptr;
        std::function<QCoro::Task<>()> guardar;
        FormField* nombre = nullptr;
        if (c.editar) {
            const std::vector<Tarea> tareas = await(TareaService().consultarTareasPorCliente(clienteId));
            const auto sembrada =
                std::find_if(tareas.begin(), tareas.end(), [&](const Tarea& t) { return t.id == tareaId; });
            ASSERT_NE(sembrada, tareas.end());
            auto* e = new EditTareaScreen(*sembrada, false);
            form = e;
            nombre = e->nombreField();
            guardar = [e] { return e->guardarTarea(); };
        } else {
            auto* n = new NewTareaScreen(cliente, false);
            form = n;
            nombre = n->nombreField();
            guardar = [n] { return n->submitForm(); };
        }
        QPointer<QWidget> vivo(form);
        auto abierto = nav->push(form);
        if (!c.editar) {
            auto* n = static_cast<NewTareaScreen*>(form);
            await(n->loadConsultora());  // the consultant the task is saved for
            ASSERT_TRUE(waitFor([n] { return !n->isLoading(); }));
            n->descripcionEdit()->setPlainText(QStringLiteral("Preguntar por el tono"));
        }
        nombre->setText(c.nombre);
        if (c.falla) dev().failPath(metodo, c.editar ? "/tareas/" + std::to_string(tareaId) : "/tareas", c.falla, 1);
        await(guardar());

        if (c.nombre.isEmpty()) {
            EXPECT_EQ(nombre->errorText(), QStringLiteral("Por favor ingrese un nombre"));
            EXPECT_EQ(requests(metodo, "/tareas").size(), antes);  // nothing sent
        } else {
            ASSERT_EQ(requests(metodo, "/tareas").size(), antes + 1);
            const json cuerpo = bodyOf(requests(metodo, "/tareas").back());
            EXPECT_EQ(cuerpo["nombre"], c.nombre.toStdString());
            if (!c.editar) {
                EXPECT_EQ(cuerpo["descripcion"], "Preguntar por el tono");
                EXPECT_EQ(cuerpo["idPedido"], 0);
            }
            EXPECT_EQ(snack(), c.aviso);
            if (c.falla && !c.editar) shot("nueva_tarea_sin_respuesta");
        }
        if (c.cierra) {
            const QVariant resultado = await(std::move(abierto));
            EXPECT_EQ(resultado, QVariant(true));
            // The stored task is the one she saved.
            const std::vector<Tarea> tareas = await(TareaService().consultarTareasPorCliente(clienteId));
            EXPECT_TRUE(
                std::any_of(tareas.begin(), tareas.end(), [&](const Tarea& t) { return t.nombre == c.nombre; }));
        } else {
            // The form stays with what she typed.
            ASSERT_FALSE(vivo.isNull());
            EXPECT_EQ(nav->currentScreen(), form);
            EXPECT_EQ(nombre->text(), c.nombre);
            nav->pop();
            await(std::move(abierto));
        }
    }
    // One "Agendar cita": the second was not stored.
    const std::vector<Tarea> tareas = await(TareaService().consultarTareasPorCliente(clienteId));
    EXPECT_EQ(std::count_if(tareas.begin(), tareas.end(),
                            [](const Tarea& t) { return t.nombre == QStringLiteral("Agendar cita"); }),
              1);
}

// A task whose answer was lost, typed again in a new form a few minutes
// later, is the task already stored: the form takes its date from the clock
// but shows the day, and what she typed and that day are what identify it.
// One that differs in what she typed is another task.
TEST_F(TareaFormsTest, TheSameTaskTypedAgainInANewFormIsOneTask) {
    const Account ana = signIn();
    const long long clienteId =
        seedClientes(ana, {json{{"nombres", "Valentina"}, {"apellidos", "Ruiz"}, {"celular", "3001234567"}}})[0];
    const Cliente cliente = *await(ClienteService().getClienteById(clienteId, QString::fromStdString(ana.jwt)));
    testsupport::DroppingProxy proxy(dev().port());
    Settings::setInstance(testsupport::settingsFor(proxy.base()));
    const auto escribir = [&](QDateTime abierta, const QString& nombre) {
        testsupport::TestClock::instant(abierta).realAbove(std::chrono::milliseconds(1000)).install();
        auto* form = open(new NewTareaScreen(cliente, false));
        await(form->loadConsultora());
        EXPECT_TRUE(waitFor([form] { return !form->isLoading(); }));
        form->nombreField()->setText(nombre);
        form->descripcionEdit()->setPlainText(QStringLiteral("Preguntar por el tono"));
        return form;
    };

    // Lost, and the look right after it fails too: she reads it may be stored.
    proxy.dropAnswerTo("POST", "/tareas");
    dev().server().beforeNext("POST", "/tareas", [this] { dev().failPath("GET", "/tareas", 500, 1); });
    NewTareaScreen* primera = escribir(hoy().addMSecs(137), QStringLiteral("Agendar cita"));
    await(primera->submitForm());
    EXPECT_EQ(primera->errorText(), kTextoSinRespuesta);
    EXPECT_EQ(proxy.dropped(), 1);

    NewTareaScreen* segunda = escribir(hoy().addSecs(7 * 60).addMSecs(912), QStringLiteral("Agendar cita"));
    await(segunda->submitForm());
    EXPECT_EQ(snack(), QStringLiteral("Tarea registrada correctamente"));
    EXPECT_EQ(requestsTo("POST", "/tareas").size(), 1u);

    NewTareaScreen* otra = escribir(hoy().addSecs(9 * 60), QStringLiteral("Agendar cita facial"));
    await(otra->submitForm());
    const std::vector<Tarea> tareas = await(TareaService().consultarTareasPorCliente(clienteId));
    ASSERT_EQ(tareas.size(), 2u);
    EXPECT_EQ(requestsTo("POST", "/tareas").size(), 2u);
    Http::network().clearConnectionCache();
}

}  // namespace
}  // namespace agendatest
