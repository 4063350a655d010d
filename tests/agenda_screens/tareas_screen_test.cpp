// The task list: year chips and the range they send, day groups of the
// date as written, hidden states, the automatic pages and stale loads.
#include <QScrollBar>
#include <QSignalSpy>

#include "agenda_test_support.h"
#include "screens/common/screen_registry.h"
#include "screens/tasks/tareas_screen.h"
#include "widgets/controls.h"

namespace agendatest {
namespace {

// Shared ground for the tests: openLoaded() gives a screen whose loads have settled, and
// pageRequests() reads back what that screen asked of the server.
class TareasScreenTest : public AgendaTest {
protected:
    // Waits on three flags, because the first page, a further page and the pages read for the year
    // filter are tracked apart. ASSERT_TRUE cannot stand in a function that returns a value, so a
    // timeout is recorded as a failure and the screen is returned all the same.
    TareasScreen* openLoaded() {
        auto* s = open(new TareasScreen);
        EXPECT_TRUE(
            waitFor([s] { return !s->isLoading() && !s->isLoadingMore() && !s->esperandoPaginasPorFiltroAnio(); }));
        return s;
    }
    // Keeps requests for exactly this path, in the order received. A request for a path below it
    // would otherwise shift front(), back() and the offsets the tests compare.
    std::vector<json> pageRequests() {
        std::vector<json> out;
        for (const json& r : requests("GET", "/tareas"))
            if (r["path"] == "/tareas") out.push_back(r);
        return out;
    }
};

TEST_F(TareasScreenTest, ChipsRangeGroupsAndHiddenStates) {
    ASSERT_TRUE(ScreenRegistry::has("TareasScreen"));
    Account ana = signIn();
    const auto ids = seedClientes(ana, {json{{"nombres", "Eva Lucía"}, {"apellidos", "Ríos"}}});
    dev().seed({{"tareas", json::array({
                               tarea(ids[0], ana, "2025-03-01T15:00:00.000Z", "pendiente", "Llamar a Eva"),
                               // 03:00 UTC is still 1 March in Bogotá, but the text says the 2nd.
                               tarea(ids[0], ana, "2025-03-02T03:00:00.000Z", "insistir", "Insistir"),
                               tarea(ids[0], ana, "2025-03-02T10:00:00.000Z", "LISTA", "Hecha"),
                               tarea(ids[0], ana, "2025-03-03T10:00:00.000Z", "Cancelada", "Cancelada"),
                               tarea(ids[0], ana, "2024-12-31T10:00:00.000Z", "tramite", "Fin de año"),
                           })}});
    auto* s = openLoaded();

    // Reads the chips from left to right: six years are offered, newest first, and the two newest
    // start out marked.
    QStringList chips;
    QStringList marked;
    for (ChoiceChip* c : s->chips()) {
        chips << c->text();
        if (c->isChecked()) marked << c->text();
    }
    EXPECT_EQ(chips, QStringList({"2025", "2024", "2023", "2022", "2021", "2020"}));
    EXPECT_EQ(marked, QStringList({"2025", "2024"}));
    // The range runs from the first day of the oldest marked year to the last second of the
    // newest, so the marks 2024 and 2025 give one span of two years.
    const json sent = pageRequests().front();
    EXPECT_EQ(param(sent, "fecha_gte"), "2024-01-01T00:00:00.000Z");
    EXPECT_EQ(param(sent, "fecha_lte"), "2025-12-31T23:59:59.000Z");

    // Five tasks are seeded and two are closed, which leaves three on three days. The headings
    // rise by date although the 2024 task was seeded last, and 3 March gets none because its only
    // task is cancelled.
    std::vector<QString> headings;
    for (const auto& g : s->grupos()) headings.push_back(g.first);
    EXPECT_EQ(headings,
              (std::vector<QString>{"martes, 31 diciembre 2024", "sábado, 1 marzo 2025", "domingo, 2 marzo 2025"}));
    ASSERT_EQ(s->visibles().size(), 3u);  // "LISTA" and "Cancelada" are closed in any case
    const QStringList texts = s->model()->texts();
    EXPECT_TRUE(texts.contains("Eva Lucía Ríos"));  // deciphered
    EXPECT_TRUE(texts.contains("EL"));              // first and second word
    EXPECT_TRUE(texts.contains("Insistir"));
    EXPECT_FALSE(texts.contains("Hecha"));
    EXPECT_EQ(s->bodyState(), "list");

    // Only 2025: the 2024 task is loaded again but hidden.
    s->toggleAnio(2024);
    // With 2024 unmarked the lower bound moves up to 1 January 2025. The wait comes first so that
    // back() is the request of the reload.
    ASSERT_TRUE(waitFor([s] { return !s->isLoading(); }));
    EXPECT_EQ(param(pageRequests().back(), "fecha_gte"), "2025-01-01T00:00:00.000Z");
    EXPECT_EQ(s->visibles().size(), 2u);

    // A search on the title only.
    s->setSearchText("llamar");
    // Checked without a wait: the search has to act at once on the tasks already loaded, whatever
    // the case of the letters. It leaves one of the two, "Llamar a Eva".
    ASSERT_EQ(s->visibles().size(), 1u);
    s->setSearchText("zzz");
    EXPECT_EQ(s->bodyText(), "No se encontraron tareas");
}

TEST_F(TareasScreenTest, ReadsFurtherPagesWhileTheChosenYearsHideEverything) {
    Account ana = signIn();
    const auto ids = seedClientes(ana, {json{{"nombres", "Eva"}, {"apellidos", "Ríos"}}});
    json rows = json::array();
    // Puts 85 tasks on the days from 1 January to 25 March 2024; i stays below 300, so no day
    // repeats. With the 2025 task added below there are 86 rows, and by date that one comes last,
    // on the third page of 40.
    for (int i = 0; i < 85; ++i) {
        const QString fecha = QDate(2024, 1, 1).addDays(i % 300).toString(Qt::ISODate) + "T10:00:00.000Z";
        rows.push_back(tarea(ids[0], ana, fecha.toStdString(), "pendiente"));
    }
    rows.push_back(tarea(ids[0], ana, "2025-02-01T10:00:00.000Z", "pendiente", "La de 2025"));
    dev().seed({{"tareas", rows}});
    auto* s = open(new TareasScreen);
    ASSERT_TRUE(waitFor([s] { return !s->isLoading(); }));
    // 2023 and 2025: the range covers 2024, whose tasks stay hidden.
    s->toggleAnio(2024);
    // The marks are now 2023 and 2025. A range has only two ends, so the server also returns 2024
    // and the screen has to hide those tasks itself.
    s->toggleAnio(2023);
    // The second half ends the wait when the pages run out with nothing to show, so a lost task
    // fails at the size check below and not by a timeout here.
    ASSERT_TRUE(waitFor([s] { return !s->visibles().empty() || (!s->hasMore() && !s->isLoadingMore()); }));

    // The lower bound tells the loads apart: opening asked from 2024 and the first toggle from
    // 2025, so only the last choice of years is collected. Its offsets 0, 40 and 80 prove that the
    // screen went on by itself past two pages of hidden tasks.
    std::vector<std::string> offsets;
    for (const json& r : pageRequests())
        if (param(r, "fecha_gte") == "2023-01-01T00:00:00.000Z") offsets.push_back(param(r, "_start"));
    EXPECT_EQ(offsets, (std::vector<std::string>{"0", "40", "80"}));
    ASSERT_EQ(s->visibles().size(), 1u);
    // The count of automatic pages is back at zero once a task is visible.
    EXPECT_EQ(s->autoPageCounter(), 0);
    EXPECT_EQ(s->bodyState(), "list");
}

TEST_F(TareasScreenTest, AnOlderFirstPageFinishingLastIsDropped) {
    Account ana = signIn();
    const auto ids = seedClientes(ana, {json{{"nombres", "Eva"}, {"apellidos", "Ríos"}}});
    dev().seed({{"tareas", json::array({tarea(ids[0], ana, "2025-02-01T10:00:00.000Z", "pendiente")})}});
    // The first load's page request hangs until it is released.
    dev().failPath("GET", "/tareas", devserver::FailMode::Hang, 1);
    auto* s = open(new TareasScreen);
    // Waits until the server has the request, so that the one left hanging is surely the first
    // load and not the newer one.
    ASSERT_TRUE(waitFor([&] { return pageRequests().size() == 1; }));

    s->toggleAnio(2023);  // a newer first page
    ASSERT_TRUE(waitFor([s] { return !s->isLoading(); }));
    ASSERT_EQ(s->visibles().size(), 1u);

    // The older load now ends with 504: its failure must not replace the list.
    dev().failPath("GET", "/tareas", devserver::FailMode::Off);
    // The right outcome is that nothing changes, so there is no state to wait for; a fixed spell
    // gives the late failure time to arrive.
    spin(300);
    EXPECT_FALSE(s->errorText().has_value());
    EXPECT_EQ(s->bodyState(), "list");
    EXPECT_EQ(s->visibles().size(), 1u);
}

TEST_F(TareasScreenTest, ARecordTheEditorCannotTakeIsListedAndAReloadKeepsHerRow) {
    Account ana = signIn();
    const auto ids = seedClientes(ana, {json{{"nombres", "Eva"}, {"apellidos", "Ríos"}}});
    json sinDescripcion = tarea(ids[0], ana, "2025-03-02T10:00:00.000Z", "pendiente", "Sin descripción");
    // The key is removed, not set to null or to an empty text.
    sinDescripcion.erase("descripcion");
    dev().seed({{"tareas", json::array({tarea(ids[0], ana, "2025-03-01T10:00:00.000Z", "pendiente", "Completa"),
                                        sinDescripcion})}});
    auto* s = openLoaded();
    ASSERT_EQ(s->visibles().size(), 2u);
    EXPECT_TRUE(s->model()->texts().contains("Sin descripción"));

    // Her current row, the card of the second task, survives a reload that brings the same tasks.
    AgendaListView* list = s->list();
    const int row = int(s->model()->rows().size()) - 1;
    list->setCurrentIndex(s->model()->index(row, 0));
    // A persistent index follows its row through insertions and becomes invalid when the model is
    // reset. Together with the reset count of zero it shows that the reload kept the row itself,
    // not just an equal one in the same place.
    const QPersistentModelIndex current(list->currentIndex());
    QSignalSpy resets(s->model(), &QAbstractItemModel::modelReset);
    await(s->refrescar());
    EXPECT_EQ(resets.count(), 0);
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(current.row(), row);
    EXPECT_EQ(list->currentIndex(), QModelIndex(current));

    // The editor needs every field: the incomplete one says so instead.
    const int depth = nav->depth();
    // Index 1 is the second task, the one without a description. The unchanged depth proves that
    // no editor was pushed before the message.
    await(s->abrirTarea(1));
    EXPECT_EQ(snack(), "No se pudo abrir la tarea.");
    EXPECT_EQ(nav->depth(), depth);
}

TEST_F(TareasScreenTest, AFurtherPageIsAppendedWithoutResettingTheList) {
    Account ana = signIn();
    const auto ids = seedClientes(ana, {json{{"nombres", "Eva"}, {"apellidos", "Ríos"}}});
    json rows = json::array();
    // 45 tasks on consecutive days of 2025 make one full page of 40 and a second page of 5.
    for (int i = 0; i < 45; ++i)
        rows.push_back(tarea(ids[0], ana,
                             QDate(2025, 1, 1).addDays(i).toString(Qt::ISODate).toStdString() + "T10:00:00.000Z",
                             "pendiente", "Tarea " + std::to_string(i)));
    dev().seed({{"tareas", rows}});
    auto* s = openLoaded();
    ASSERT_EQ(s->cargadas().size(), 40);
    AgendaListView* list = s->list();
    // The bar has no range until the rows are laid out; setting it to a maximum of 0 would not
    // move it, and nothing would ask for the next page.
    ASSERT_TRUE(waitFor([list] { return list->verticalScrollBar()->maximum() > 0; }));
    // A row well inside the first page: it has to stay valid while the new rows are added after
    // it.
    const QPersistentModelIndex third(s->model()->index(5, 0));
    QSignalSpy resets(s->model(), &QAbstractItemModel::modelReset);
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    ASSERT_TRUE(waitFor([s] { return s->cargadas().size() == 45 && !s->isLoadingMore(); }));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_TRUE(third.isValid());
    EXPECT_EQ(s->visibles().size(), 45u);
    EXPECT_EQ(param(pageRequests().back(), "_start"), "40");
}

TEST_F(TareasScreenTest, TaskDatesAndNamesFromRawRecords) {
    struct Case {
        json fecha;
        std::optional<QDate> date;
    };
    // The day is the one written, whatever the zone: 02:00Z on the 2nd is still the 1st in Bogotá,
    // yet the result is the 2nd. Spaces around the text are ignored, while a day-first date, an
    // empty text and null give no date instead of a guess.
    const std::vector<Case> cases = {
        {"2025-03-01T23:59:00+09:00", QDate(2025, 3, 1)},
        {"  2025-03-01  ", QDate(2025, 3, 1)},
        {"2025-03-02T02:00:00Z", QDate(2025, 3, 2)},
        {"01/03/2025", std::nullopt},
        {"", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        const Tarea t = Tarea::fromListJson(json{{"id", 1}, {"fecha", c.fecha}});
        EXPECT_EQ(TareasScreen::fechaLocalTarea(t), c.date) << c.fecha.dump();
    }
    // Only the first two words count, and runs of spaces make no empty word: "marta" and "lucía"
    // give "ML".
    EXPECT_EQ(TareasScreen::initialsFromName("  marta   lucía  ríos "), "ML");
    EXPECT_EQ(TareasScreen::initialsFromName(""), "?");
    const json sinCliente = {
        {"id", 1}, {"cliente", {{"id", nullptr}, {"nombres", "Cliente no disponible"}, {"apellidos", "(Prospecto)"}}}};
    EXPECT_EQ(TareasScreen::buildTareaItem(Tarea::fromListJson(sinCliente), 0).title,
              "Cliente no disponible (Prospecto)");
    // A record with nothing but an id still gives a full row, each missing part with its own
    // fallback text.
    const AgendaRow bare = TareasScreen::buildTareaItem(Tarea::fromListJson(json{{"id", 2}}), 0);
    EXPECT_EQ(bare.title, "Sin cliente");
    ASSERT_TRUE(bare.pill.has_value());
    EXPECT_EQ(bare.pill->text, "Pendiente");  // no state reads as pending
    EXPECT_EQ(bare.lines.front().text, "Sin nombre");

    // Closed in any case; no state is open.
    for (const char* estado : {"LISTA", "Cancelada", "anulada"})
        EXPECT_FALSE(TareasScreen::estaAbierta(Tarea::fromListJson(json{{"estado", estado}}))) << estado;
    // A null state and a missing one are read alike.
    EXPECT_TRUE(TareasScreen::estaAbierta(Tarea::fromListJson(json{{"estado", nullptr}})));
    EXPECT_TRUE(TareasScreen::estaAbierta(Tarea::fromListJson(json::object())));
}

}  // namespace
}  // namespace agendatest
