// The client list: paging, search, company filter, delete, export and
// import from the options menu.
#include <QAction>
#include <QApplication>
#include <QTest>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QPushButton>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "client_screens_support.h"
#include "screens/clients/clientes_screen.h"
#include "utils/xlsx_reader.h"
#include "widgets/confirm_dialog.h"

namespace clientscreens {
namespace {

// A layout that never ends runs inside one event, where no wait of a test
// can stop it: past `limit` the run ends with `what` rather than hang.
class Watchdog {
public:
    Watchdog(std::chrono::seconds limit, const char* what)
        : m_thread([this, limit, what] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, limit, [this] { return m_finished; })) {
                  std::fprintf(stderr, "%s\n", what);
                  std::_Exit(1);
              }
          }) {}
    ~Watchdog() {
        {
            const std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_one();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;  // last: it starts once the rest exists
};

class ClientesScreenTest : public ClientScreensTest {
protected:
    ClientesScreen* openList(std::optional<Empresa> empresa = std::nullopt) {
        auto* s = open(new ClientesScreen(std::move(empresa)));
        EXPECT_TRUE(waitFor([&] { return !s->isLoading() && !s->shown().isEmpty(); }));
        return s;
    }
    static QStringList names(const QList<Cliente>& rows) {
        QStringList out;
        for (const Cliente& c : rows) out << c.nombres.value_or(QString());
        return out;
    }
};

TEST_F(ClientesScreenTest, PagesOfTwentyAndSearch) {
    Account a = signIn();
    seedNumbered(a, 45);
    seedClientes(a, {{{"nombres", "Zoe"}, {"apellidos", "Borrada"}, {"fijo", "500"}},
                     {{"nombres", "Zara"}, {"apellidos", "Prospecto"}, {"esProspecto", true}}});
    auto* s = openList();
    shot("clientes");
    EXPECT_EQ(s->shown().size(), 20);
    EXPECT_TRUE(s->hasMore());
    for (int expected : {40, 45}) {
        await(s->cargarMasClientes());
        EXPECT_EQ(s->shown().size(), expected);
    }
    EXPECT_FALSE(s->hasMore());
    const auto counts = requestsTo("GET", "/clientes/count").size();
    await(s->cargarMasClientes());  // nothing more is asked
    EXPECT_EQ(requestsTo("GET", "/clientes/count").size(), counts);
    EXPECT_FALSE(names(s->shown()).contains("Zoe"));
    EXPECT_FALSE(names(s->shown()).contains("Zara"));

    s->searchField()->setText("Cl");  // two characters: the plain first page
    ASSERT_TRUE(waitFor([&] { return !s->isLoading(); }));
    EXPECT_EQ(s->shown().size(), 20);
    s->searchField()->setText("Cliente 04");
    ASSERT_TRUE(waitFor([&] { return !s->isLoading() && s->shown().size() == 6; }));
    EXPECT_EQ(s->shown().first().nombres, "Cliente 040");
    s->searchField()->clear();
    ASSERT_TRUE(waitFor([&] { return !s->isLoading() && s->shown().size() == 20; }));
    EXPECT_EQ(s->shown().first().nombres, "Cliente 001");
}

TEST_F(ClientesScreenTest, CompanyFilterShowsEachCompanyClientOnce) {
    Account a = signIn();
    const json empresas =
        dev().seed({{"empresas", json::array({{{"nombre", "Acme"}, {"consultora", a.consultoraId}},
                                              {{"nombre", "Otra"}, {"consultora", a.consultoraId}}})}});
    const long long acme = empresas["empresas"][0]["id"];
    seedNumbered(a, 37);
    seedClientes(a, {{{"nombres", "Zulma"}, {"empresa", acme}},
                     {{"nombres", "Yolanda"}, {"empresa", acme}},
                     {{"nombres", "Ximena"}, {"empresa", acme}}});
    Empresa given;
    given.id = acme;
    given.nombre = "Acme";
    auto* s = open(new ClientesScreen(given));
    ASSERT_TRUE(waitFor([&] { return !s->isLoading() && s->shown().size() == 3 && s->selectedEmpresa(); }));
    shot("clientes_empresa");
    await(s->cargarMasClientes());  // no paging while the whole list is held
    await(s->cargarClientes());     // a reload keeps the filter
    ASSERT_TRUE(waitFor([&] { return !s->isLoading(); }));
    EXPECT_EQ(names(s->shown()), (QStringList{"Ximena", "Yolanda", "Zulma"}));

    await(s->seleccionarEmpresa(std::nullopt));
    EXPECT_EQ(s->shown().size(), 40);
    QSet<qint64> ids;
    for (const Cliente& c : s->shown()) ids.insert(*c.id);
    EXPECT_EQ(ids.size(), 40);
}

TEST_F(ClientesScreenTest, RefreshAfterAnOutageBringsTheCompaniesToo) {
    Account a = signIn();
    dev().seed({{"empresas", json::array({{{"nombre", "Acme"}, {"consultora", a.consultoraId}}})}});
    seedNumbered(a, 3);
    dev().failPath("GET", "/empresas", 500, 1);
    auto* s = openList();
    // F5 is taken once the opening load has ended.
    ASSERT_TRUE(waitFor([&] {
        return requestsTo("GET", "/empresas").size() == 1 && s->empresaBox()->count() == 1 && !s->isLoading() &&
               !s->empresasLoading();
    }));
    EXPECT_TRUE(s->empresas().empty());
    for (QAction* action : s->findChildren<QAction*>())
        if (action->shortcut() == QKeySequence(QKeySequence::Refresh)) action->trigger();
    ASSERT_TRUE(waitFor([&] { return s->empresas().size() == 1 && !s->isLoading(); }));
    EXPECT_EQ(s->empresaBox()->count(), 2);
}

TEST_F(ClientesScreenTest, DeleteAsksAndAFailurePutsTheCardBack) {
    Account a = signIn();
    const auto ids = seedNumbered(a, 3);
    auto* s = openList();
    auto del = s->eliminarCliente(0);
    auto* ask = topDialog<ConfirmDialog>();
    ASSERT_NE(ask, nullptr);
    EXPECT_FALSE(ask->barrierDismissible());
    ask->secondaryButton()->click();  // "Cancelar"
    await(std::move(del));
    EXPECT_EQ(s->shown().size(), 3);

    dev().failPath("PUT", "/clientes/" + std::to_string(ids[0]), 500, 1);
    del = s->eliminarCliente(0);
    ask = topDialog<ConfirmDialog>();
    ASSERT_NE(ask, nullptr);
    ask->confirmButton()->click();
    await(std::move(del));
    EXPECT_EQ(snack(), "Error al eliminar cliente.");
    EXPECT_EQ(names(s->shown()), (QStringList{"Cliente 001", "Cliente 002", "Cliente 003"}));
    EXPECT_EQ(s->held().size(), 3u);

    del = s->eliminarCliente(0);
    ask = topDialog<ConfirmDialog>();
    ASSERT_NE(ask, nullptr);
    ask->confirmButton()->click();
    await(std::move(del));
    EXPECT_EQ(snack(), "Cliente eliminado exitosamente");
    EXPECT_EQ(names(s->shown()), (QStringList{"Cliente 002", "Cliente 003"}));
    ASSERT_EQ(requestsTo("PUT", "/clientes/" + std::to_string(ids[0])).size(), 2u);
    EXPECT_EQ(bodyOf(requestsTo("PUT", "/clientes/" + std::to_string(ids[0]))[1]), json({{"fijo", "500"}}));
}

TEST_F(ClientesScreenTest, ExportWritesTheSearchedClientsAndShowsTheOutcome) {
    Account a = signIn();
    seedNumbered(a, 25);
    auto* s = openList();
    s->searchField()->setText("Cliente 02");
    ASSERT_TRUE(waitFor([&] { return !s->isLoading() && s->shown().size() == 6; }));
    opener->outcome = FileOpenOutcome::NoApplication;
    await(s->exportarClientesExcel());
    ASSERT_EQ(opened.size(), 1u);
    const XlsxReader::Workbook book = XlsxReader::readFile(opened[0]);
    ASSERT_FALSE(book.sheets.empty());
    EXPECT_EQ(book.sheets[0].rows.size(), 7u);  // the header and the six matches
    auto* dialog = topDialog<ModalOverlay>();
    ASSERT_NE(dialog, nullptr);
    auto* text = dialog->findChild<QLabel*>("exportOutcomeText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "Debes instalar una App para abrir archivos Excel.");
    // Where it was saved, and a way to that folder.
    auto* where = dialog->findChild<QLabel*>("exportOutcomePath");
    ASSERT_NE(where, nullptr);
    EXPECT_EQ(where->text(), "Guardado en: " + opened[0]);
    EXPECT_NE(dialog->findChild<QPushButton*>("exportOutcomeFolder"), nullptr);
    dialog->finish();
    EXPECT_FALSE(s->isExporting());

    // The template goes to her documents, and she is told where.
    opened.clear();
    await(s->descargarPlantillaImportacion());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].startsWith(folders.path() + "/plantilla_import_clientes_prospectos_"));
    EXPECT_TRUE(QFileInfo::exists(opened[0]));
    EXPECT_EQ(snack(), "No se pudo abrir la plantilla. Guardado en: " + opened[0]);

    // A failure says why.
    await(testsupport::memorySecureStore().remove("auth_token"));
    await(s->exportarClientesExcel());
    EXPECT_EQ(snack(), "Error al exportar: No se encontró el token de autenticación");
}

TEST_F(ClientesScreenTest, ImportReloadsTheListAndReportsTheRows) {
    Account a = signIn();
    seedNumbered(a, 2);
    auto* s = openList();
    picker->answer =
        PickedFile{"nuevos.csv", "/tmp/nuevos.csv", QByteArray("nombres,apellidos\nAbigail,Nueva\n,SinNombre\n")};
    auto run = s->importarClientesDesdeArchivo();
    auto* dialog = topDialog<ConfirmDialog>();
    ASSERT_NE(dialog, nullptr) << snack().toStdString();
    shot("import_dialog");
    auto* summary = dialog->findChild<QLabel*>("confirmMessage");
    ASSERT_NE(summary, nullptr);
    EXPECT_TRUE(summary->text().endsWith("- Fila 3 | Columna A | Campo nombres | El campo nombres es obligatorio\n"));
    EXPECT_GE(summary->height(), summary->heightForWidth(summary->width()));  // the first errors are not cut off
    EXPECT_TRUE(s->isImporting());
    EXPECT_EQ(s->shown().size(), 3);  // reloaded before the dialog
    EXPECT_EQ(s->shown().first().nombres, "Abigail");
    ASSERT_EQ(opened.size(), 1u);  // the report
    QFile report(opened[0]);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    EXPECT_TRUE(report.readAll().contains("Fila 3 | Columna A | Campo nombres | El campo nombres es obligatorio"));
    dialog->confirmButton()->click();
    await(std::move(run));
    EXPECT_FALSE(s->isImporting());

    // An error status with a message is a failed result, not a failure.
    dev().server().setImportAnswer(devserver::DevServer::CannedAnswer{400, R"({"message":"Archivo vacío"})"});
    run = s->importarClientesDesdeArchivo();
    dialog = topDialog<ConfirmDialog>();
    ASSERT_NE(dialog, nullptr) << snack().toStdString();
    shot("import_dialog_error");
    dialog->confirmButton()->click();
    await(std::move(run));

    // HTML: the failure snack bar.
    dev().server().setImportAnswer(devserver::DevServer::CannedAnswer{502, "<html></html>", "text/html"});
    await(s->importarClientesDesdeArchivo());
    EXPECT_TRUE(snack().startsWith("Error en importación: El servidor devolv HTML en lugar de JSON (502)"));

    picker->answer = PickedFile{"datos.xls", "/tmp/datos.xls", QByteArray("x")};
    await(s->importarClientesDesdeArchivo());
    EXPECT_EQ(snack(), "Formato inválido. Solo se permite CSV o XLSX.");

    // A file beyond what the picker reads: told so, nothing sent.
    dev().clearRequests();
    picker->answer = PickedFile{"enorme.csv", "/tmp/enorme.csv", std::nullopt, true};
    await(s->importarClientesDesdeArchivo());
    EXPECT_EQ(snack(), "El archivo supera el tamaño máximo de 10 MB.");
    EXPECT_TRUE(dev().requestsTo("/api/import/clientes").empty());
    EXPECT_FALSE(s->isImporting());
}

}  // namespace
}  // namespace clientscreens

namespace clientscreens {
namespace {

// Scrolled to the end, the last card clears the round add button over the
// list's corner, whether the cards fill the view or only nearly do.
TEST_F(ClientesScreenTest, TheLastCardScrollsClearOfTheAddButton) {
    Account a = signIn();
    window->resize(800, 600);
    for (const int more : {6, 14}) {
        SCOPED_TRACE(more);
        seedNumbered(a, more);
        auto* s = openList();
        auto* list = s->findChild<QListView*>(QStringLiteral("clientesList"));
        auto* add = s->findChild<QPushButton*>(QStringLiteral("agregarCliente"));
        ASSERT_TRUE(list && add);
        testsupport::spin(50);
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        testsupport::spin(20);
        const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
        const QRect card = list->visualRect(last);
        const QRect button(list->viewport()->mapFrom(s, add->mapTo(s, QPoint(0, 0))), add->size());
        EXPECT_LE(card.bottom(), button.top()) << "card " << card.bottom() << " button " << button.top();
    }
}

// "+" and back with a search typed: the list reloads its matches and then
// rests. When the matches nearly fill the view, the room kept under the last
// card once made the scroll bar come and go for good ("Cargando clientes..."
// and a busy window).
TEST_F(ClientesScreenTest, BackFromTheNewClientFormWithASearchTypedSettles) {
    const Watchdog watchdog(std::chrono::seconds(60), "The client list never settled after \"+\" and back.");
    Account a = signIn();
    window->resize(800, 600);
    seedNumbered(a, 25);
    // "María Ruiz" + i "k": a search with n "k" finds those with i >= n.
    constexpr int kMarias = 12;
    std::vector<json> marias;
    for (int i = 1; i <= kMarias; ++i)
        marias.push_back(
            {{"nombres", "María"}, {"apellidos", "Ruiz" + std::string(size_t(i), 'k')}, {"celular", "3001234567"}});
    seedClientes(a, marias);

    auto* s = openList();
    auto* list = s->findChild<QListView*>(QStringLiteral("clientesList"));
    auto* add = s->findChild<QPushButton*>(QStringLiteral("agregarCliente"));
    ASSERT_TRUE(list && add);
    testsupport::spin(20);
    // The most cards that fit without a scroll bar: the room under the last
    // one does not fit beside them.
    const int fitting = list->viewport()->height() / ClienteCardDelegate::kRowHeight;
    ASSERT_GT(fitting, 0);
    ASSERT_LE(fitting, kMarias);
    const QString search = QStringLiteral("maria ruiz") + QString(kMarias + 1 - fitting, QLatin1Char('k'));
    s->searchField()->setText(search);
    ASSERT_TRUE(waitFor([&] { return !s->isLoading() && s->shown().size() == fitting; }))
        << s->shown().size() << " of " << fitting;
    const int depth = nav->depth();
    add->click();
    ASSERT_TRUE(waitFor([&] { return nav->depth() == depth + 1; }));
    testsupport::spin(20);
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused ? focused : window.get(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return nav->depth() == depth && nav->currentScreen() == s; }));
    ASSERT_TRUE(waitFor([&] { return !s->isLoading() && s->shown().size() == fitting; }));

    int changes = 0;
    QObject::connect(list->verticalScrollBar(), &QScrollBar::rangeChanged, list, [&changes] { ++changes; });
    const auto rest = [] {
        for (int i = 0; i < 200; ++i) QCoreApplication::processEvents();
    };
    rest();
    const int settled = changes;
    rest();
    EXPECT_EQ(changes, settled) << "the scroll bar still changes";
    EXPECT_EQ(s->overlayText(), "");
    EXPECT_EQ(s->searchField()->text(), search);
}

// End from the keyboard reaches the next page at any window size, though
// the room under the last card stops the list short of its threshold.
TEST_F(ClientesScreenTest, EndFromTheKeyboardReachesTheNextPage) {
    Account a = signIn();
    seedNumbered(a, 45);
    for (const QSize size : {QSize(800, 600), QSize(1600, 1000)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        auto* s = openList();
        auto* list = s->findChild<QListView*>(QStringLiteral("clientesList"));
        ASSERT_EQ(s->model()->items().size(), 20);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_End);
        EXPECT_TRUE(waitFor([s] { return s->model()->items().size() == 40; }));
    }
}

}  // namespace
}  // namespace clientscreens
