// The receipt list against the stand-in: pages, filters, export, the cards'
// initials, the back arrow and what comes back from a receipt's detail.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <QToolButton>

#include "platform/preferences.h"
#include "support/scoped_time_zone.h"
#include "screens/facturas/factura_ui.h"
#include "screens/facturas/facturas_screen.h"
#include "screens/facturas/view_factura_screen.h"
#include "screens/facturas/view_factura_widget.h"
#include "utils/xlsx_reader.h"
#include "widgets/list_states.h"
#include "widgets/no_connection_widget.h"
#include "widgets/paged_list_model.h"
#include "widgets/snack_bar.h"
#include <QDir>
#include <QImage>
#include "factura_screens_support.h"

namespace factura_screens {
namespace {

// The receipt numbers of an exported workbook, below its heading row; a
// workbook of more than one sheet reads as nothing.
std::vector<QString> numerosDelLibro(const QString& path) {
    const XlsxReader::Workbook book = XlsxReader::readFile(path);
    std::vector<QString> numeros;
    // Returning the empty list makes a comparison with expected numbers fail, instead of reading
    // the first sheet and hiding the extra one.
    if (book.sheets.size() != 1) return numeros;
    // Row numbers count from 1 and the heading is row 1; the receipt number is the text of the
    // first column.
    for (const auto& row : book.sheets[0].rows)
        if (row.number > 1) numeros.push_back(row[0].text);
    return numeros;
}

class FacturasScreenTest : public FacturaScreenTest {
protected:
    // `n` receipts of one client, one a day back from 2025-12-31, numbered 00001 upwards.
    void seedMuchas(int n, const std::string& estado = "Pendiente") {
        // Each call adds a client of its own and starts again at 00001, so two calls in one test
        // give repeated numbers and dates.
        const long long cliente = seedCliente();
        json rows = json::array();
        for (int i = 0; i < n; ++i) {
            // No two rows of a call share a day, so newest first is also 00001 first. With 250
            // rows the last one falls on 2025-04-26.
            const QDate day = QDate(2025, 12, 31).addDays(-i);
            // Index 0 becomes "00001" with a total of 1000, index 249 becomes "00250" with 250000.
            rows.push_back({{"numero", QString::number(i + 1).rightJustified(5, u'0').toStdString()},
                            {"fecha", day.toString(u"yyyy-MM-dd").toStdString() + "T10:00:00.000Z"},
                            {"estado", estado},
                            {"total", 1000 * (i + 1)},
                            {"totalAbonos", 0},
                            {"borrador", false},
                            {"causa", nullptr},
                            {"consultora", ana.consultoraId},
                            {"cliente", cliente}});
        }
        dev().seed({{"facturas", rows}});
    }
    // Opens the given screen, or one without filters, and returns it once its first load has
    // ended, well or badly. Tests of failures rely on that: they look at the error themselves.
    FacturasScreen* abrir(FacturasScreen* screen = nullptr) {
        auto* s = open(screen ? screen : new FacturasScreen());
        EXPECT_TRUE(waitFor([s] { return !s->isLoading(); }));
        return s;
    }
    json ultimaPeticion() {
        // The log covers the whole test, so the last entry is the newest request; with none yet
        // the result is a null value.
        const json all = requestsTo("GET", "/facturas");
        return all.empty() ? json() : all.back();
    }
};

// 250 receipts make twelve full pages and one of ten. The first two pages come through opening and
// scrolling, the rest through direct calls, and the offsets of the requests show how paging moves
// on and stops.
TEST_F(FacturasScreenTest, PagesOfTwentyLoadFromEightyPercentUntilAnEmptyPage) {
    seedMuchas(250);
    FacturasScreen* screen = abrir();
    ASSERT_EQ(screen->facturas().size(), 20);
    EXPECT_EQ(screen->facturas().front().numero, "00001");  // newest first
    EXPECT_TRUE(screen->hasMore());
    EXPECT_EQ(screen->body()->page(), ListStates::Page::List);

    // 79 % asks nothing; 80 % asks page 2 once, however often it is reached.
    QScrollBar* bar = screen->list()->verticalScrollBar();
    // With nothing to scroll, 79 % and 80 % would both be position 0 and the checks below would
    // prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    const size_t before = requestsTo("GET", "/facturas").size();
    // Rounded down here and up for 80 %, so that neither lands on the wrong side. With a maximum
    // of 1003 the positions are 792 and 803, and the threshold lies at 802.4.
    bar->setValue(int(bar->maximum() * 0.79));
    spin(20);
    EXPECT_EQ(requestsTo("GET", "/facturas").size(), before);
    bar->setValue(int(std::ceil(bar->maximum() * 0.8)));
    // This second move reaches the threshold again while page 2 may still be on its way. A
    // repeated request would show below as more rows or a later offset.
    bar->setValue(bar->maximum());
    // Waiting for the loading flag as well as the rows leaves the screen at rest before the loop
    // asks for more.
    ASSERT_TRUE(waitFor([screen] { return screen->facturas().size() == 40 && !screen->isLoadingMore(); }));
    EXPECT_EQ(param(ultimaPeticion(), "_start"), "20");

    // The loop relies on the screen to say when to stop; each round waits for its page, so
    // requests do not overlap.
    while (screen->hasMore()) {
        await(screen->cargarMasFacturas());
    }
    EXPECT_EQ(screen->facturas().size(), 250);
    EXPECT_EQ(screen->facturas().back().numero, "00250");
    // Page 13 held 10 rows and still asked once more; the empty page ended it.
    EXPECT_EQ(param(ultimaPeticion(), "_start"), "260");
    EXPECT_FALSE(screen->hasMore());
}

// A failed first page shows the failure page with "Reintentar"; a failed
// further page keeps the rows on show, with the retry under the last one,
// and scrolling does not ask it again by itself.
TEST_F(FacturasScreenTest, AFailedPageSaysSoWhereItFailedAndRetries) {
    // 45 receipts make pages of 20, 20 and 5, which leaves two further pages to fail after the
    // first.
    seedMuchas(45);
    // One request is set to fail, so the first load meets the error and the retry gets through.
    dev().failPath("GET", "/facturas", 500, 1);
    FacturasScreen* screen = abrir();
    EXPECT_EQ(screen->body()->page(), ListStates::Page::Failure);
    // The notice under the rows belongs to later pages; a failed first page has no rows to put it
    // under.
    EXPECT_FALSE(screen->body()->nextPageFailedShown());
    EXPECT_EQ(screen->body()->failurePage()->fallo(), NoConnectionWidget::Fallo::Conexion);
    screen->body()->failurePage()->retryButton()->click();
    ASSERT_TRUE(waitFor([screen] { return screen->facturas().size() == 20 && !screen->isLoading(); }));
    EXPECT_EQ(screen->body()->page(), ListStates::Page::List);

    // Two further pages fail in turn (pages 2 and 3); each keeps the rows.
    for (int vuelta = 0; vuelta < 2; ++vuelta) {
        SCOPED_TRACE(vuelta);
        // 20 rows in the first round and 40 in the second.
        const size_t filas = size_t(screen->facturas().size());
        // Set just before the call, so the failure falls on the next page and its retry succeeds.
        dev().failPath("GET", "/facturas", 500, 1);
        await(screen->cargarMasFacturas());
        EXPECT_EQ(size_t(screen->facturas().size()), filas);  // the rows stay
        EXPECT_EQ(screen->body()->page(), ListStates::Page::List);
        ASSERT_TRUE(screen->body()->nextPageFailedShown());
        EXPECT_EQ(screen->body()->nextPageFailureLabel()->text(),
                  QStringLiteral("No se pudieron cargar más. Revisa tu conexión."));
        // Scrolled to the end, the failed page waits for her.
        const size_t pedidas = requestsTo("GET", "/facturas").size();
        // The end lies past the 80 % mark that would otherwise ask for a page, so an unchanged
        // count shows the failure holding it back.
        screen->list()->verticalScrollBar()->setValue(screen->list()->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        EXPECT_EQ(requestsTo("GET", "/facturas").size(), pedidas);
        screen->body()->nextPageRetryButton()->click();
        // The rounds add different amounts, 20 rows and then 5, so the wait is for growth and not
        // for a fixed number.
        ASSERT_TRUE(waitFor([&] { return size_t(screen->facturas().size()) > filas && !screen->isLoadingMore(); }));
        EXPECT_FALSE(screen->body()->nextPageFailedShown());
    }
    // Exactly 45 means the retries neither skipped a page nor added one twice.
    EXPECT_EQ(screen->facturas().size(), 45);
}

// A first page under 20 rows ends the paging at once, without the extra empty request that follows
// a short later page in the test of 250.
TEST_F(FacturasScreenTest, AShortFirstPageEndsThePaging) {
    seedMuchas(19);
    FacturasScreen* screen = abrir();
    EXPECT_EQ(screen->facturas().size(), 19);
    EXPECT_FALSE(screen->hasMore());
    // Asking again by hand does nothing once there is no more, so the request count stays at 1.
    await(screen->cargarMasFacturas());
    EXPECT_EQ(requestsTo("GET", "/facturas").size(), 1u);
}

TEST_F(FacturasScreenTest, FiltersSendTheirKeysAndTheEndDayCountsWhole) {
    const long long cliente = seedCliente();
    // Late on the last day of November, and the first minutes of December, as stored.
    seedFactura(
        {{"numero", "00120"}, {"estado", "Pendiente"}, {"fecha", "2025-11-30T23:30:00.000Z"}, {"cliente", cliente}});
    seedFactura(
        {{"numero", "00121"}, {"estado", "Pendiente"}, {"fecha", "2025-12-01T00:15:00.000Z"}, {"cliente", cliente}});
    seedFactura(
        {{"numero", "00122"}, {"estado", "Pagado"}, {"fecha", "2025-11-15T10:00:00.000Z"}, {"cliente", cliente}});
    FacturasScreen* screen = abrir();
    ASSERT_EQ(screen->facturas().size(), 3);

    // Three changes in a row start three loads, and the screen has to settle on the answer that
    // carries all three filters.
    screen->setEstado(QStringLiteral("Pendiente"));
    screen->setFechaInicio(QDate(2025, 11, 1));
    screen->setFechaFin(QDate(2025, 11, 30));
    ASSERT_TRUE(waitFor([screen] { return !screen->isLoading(); }));
    // Each change asked at once; the rows are those of the last one's answer.
    json last;
    // Requests made before the end date was set have no upper limit; taking the last that has one
    // finds the request with the full set of filters.
    for (const json& r : requestsTo("GET", "/facturas"))
        if (!param(r, "fecha_lte").empty()) last = r;
    EXPECT_EQ(param(last, "estado"), "Pendiente");
    EXPECT_EQ(param(last, "fecha_gte"), "2025-11-01T00:00:00.000");
    // The end day is stretched to its last millisecond. 23:30 on 30 November falls inside, 00:15
    // on 1 December does not.
    EXPECT_EQ(param(last, "fecha_lte"), "2025-11-30T23:59:59.999");
    // 00121 drops out by its date and 00122 by its state, so each filter has a receipt to remove.
    ASSERT_EQ(screen->facturas().size(), 1);
    EXPECT_EQ(screen->facturas().front().numero, "00120");  // its evening counts in November

    // December holds the receipt of 1 December, dated so on its card.
    screen->setFechaInicio(QDate(2025, 12, 1));
    // Until this call the range runs backwards, from 1 December to 30 November. The rows checked
    // below must come from the request with both new dates.
    screen->setFechaFin(QDate(2025, 12, 31));
    ASSERT_TRUE(waitFor([screen] { return !screen->isLoading(); }));
    ASSERT_EQ(screen->facturas().size(), 1);
    EXPECT_EQ(FacturaUi::textoFecha(screen->facturas().front().fecha), "01/12/2025");

    // Typing a number filters by it at once (each keystroke asks; only the
    // answer for the text shown is kept); "Limpiar filtros" starts over.
    const auto pedidas = [this](const std::function<bool(const json&)>& match) {
        // Counts over every list request of the test so far, not just those after a certain step.
        int n = 0;
        for (const json& r : requestsTo("GET", "/facturas")) n += match(r) ? 1 : 0;
        return n;
    };
    QTest::keyClicks(screen->numeroField(), "0012");
    ASSERT_TRUE(waitFor([screen] { return !screen->isLoading(); }));
    EXPECT_EQ(screen->filtros().numero, std::optional<QString>(QStringLiteral("0012")));
    // Four keystrokes ask for four different texts, and just one of those requests carries the
    // whole "0012".
    EXPECT_EQ(pedidas([](const json& r) { return param(r, "numero_contains") == "0012"; }), 1);
    screen->limpiarButton()->click();
    // All three receipts have to be back, which also shows that the state and date filters went
    // along with the number.
    ASSERT_TRUE(waitFor([screen] { return !screen->isLoading() && screen->facturas().size() == 3; }));
    // A request counts as unfiltered when none of the four keys has a value; paging parameters do
    // not matter.
    const auto sinFiltros = [](const json& r) {
        for (const char* key : {"estado", "fecha_gte", "fecha_lte", "numero_contains"})
            if (!param(r, key).empty()) return false;
        return true;
    };
    EXPECT_EQ(pedidas(sinFiltros), 2);  // the first load and the cleared one
    EXPECT_EQ(screen->numeroField()->text(), "");
    EXPECT_EQ(screen->inicioButton()->text(), "Fecha Inicio");
    EXPECT_EQ(screen->finButton()->text(), "Fecha Fin");
    // Index -1 is a combo box with nothing chosen, as opposed to its first entry.
    EXPECT_EQ(screen->estadoBox()->currentIndex(), -1);
}

// Her days are the stored digits wherever the machine's clock is set.
TEST_F(FacturasScreenTest, ADecemberReceiptStaysInDecemberInAnyTimeZone) {
    const long long cliente = seedCliente();
    seedFactura(
        {{"numero", "00121"}, {"estado", "Pendiente"}, {"fecha", "2025-12-01T00:15:00.000Z"}, {"cliente", cliente}});
    // The zones lie on either side of UTC. 00:15 UTC on 1 December is 09:15 that day in Tokyo but
    // 16:15 on 30 November in Los Angeles, so a conversion to local time would move the receipt to
    // another month there.
    for (const char* tz : {"Asia/Tokyo", "America/Los_Angeles"}) {
        SCOPED_TRACE(tz);
        // The zone has to be in force before the screen's dates are built, since QDateTime takes
        // them as local time.
        testsupport::ScopedTimeZone zone(tz);
        FacturasScreen* screen = abrir(new FacturasScreen(QDateTime(QDate(2025, 12, 1), QTime(0, 0)),
                                                          QDateTime(QDate(2025, 12, 31), QTime(0, 0))));
        // The limits carry the same digits in both zones and no zone mark, so they match the
        // stored day as written.
        EXPECT_EQ(param(ultimaPeticion(), "fecha_gte"), "2025-12-01T00:00:00.000");
        EXPECT_EQ(param(ultimaPeticion(), "fecha_lte"), "2025-12-31T23:59:59.999");
        ASSERT_EQ(screen->facturas().size(), 1);
        EXPECT_EQ(FacturaUi::textoFecha(screen->facturas().front().fecha), "01/12/2025");
        // Takes this round's screen away while its zone still holds, before the next round opens
        // another.
        nav->pop();
        spin(5);
    }
}

TEST_F(FacturasScreenTest, AFilterChangedDuringALoadEndsWithTheRowsOfTheCurrentFilters) {
    // Both groups share numbers and dates, so only the state tells their rows apart.
    seedMuchas(5, "Pagado");
    seedMuchas(4, "Pendiente");
    FacturasScreen* screen = abrir();
    screen->setEstado(QStringLiteral("Pagado"));
    screen->setEstado(QStringLiteral("Pendiente"));  // before the first answer
    ASSERT_TRUE(waitFor([screen] { return !screen->isLoading(); }));
    spin(50);  // any late answer of the first load comes and is dropped
    // The count shows whose answer won: 5 would be the paid ones, 9 the unfiltered list.
    ASSERT_EQ(screen->facturas().size(), 4);
    for (const Factura& f : screen->facturas()) EXPECT_EQ(f.estado, "Pendiente");
}

TEST_F(FacturasScreenTest, OpenedFromAMonthWithPaidItAsksForThatMonthsPaidReceipts) {
    // Three receipts fall on 31, 30 and 29 December, all inside the month asked for.
    seedMuchas(3, "Pagado");
    FacturasScreen* screen =
        abrir(new FacturasScreen(QDateTime(QDate(2025, 12, 1), QTime(0, 0)),
                                 QDateTime(QDate(2025, 12, 31), QTime(0, 0)), QStringLiteral("Pagado")));
    // Filters given to the constructor also show in the controls, so what is on screen agrees with
    // what was asked.
    EXPECT_EQ(screen->estadoBox()->currentText(), "Pagado");
    EXPECT_EQ(screen->inicioButton()->text(), "01/12/2025");
    EXPECT_EQ(param(ultimaPeticion(), "estado"), "Pagado");
    EXPECT_EQ(param(ultimaPeticion(), "fecha_lte"), "2025-12-31T23:59:59.999");
    EXPECT_EQ(screen->facturas().size(), 3);
}

TEST_F(FacturasScreenTest, AFailedLoadShowsTheNoConnectionViewAndAFilterChangeLoadsAgain) {
    seedMuchas(3);
    dev().failPath("GET", "/facturas", 500, 1);
    FacturasScreen* screen = abrir();
    ASSERT_TRUE(screen->errorText().has_value());
    EXPECT_EQ(screen->body()->page(), ListStates::Page::Failure);
    // The single failure was used up by the first load, so this change of filter loads normally
    // without the retry button.
    screen->setEstado(QStringLiteral("Pendiente"));
    ASSERT_TRUE(waitFor([screen] { return !screen->isLoading(); }));
    EXPECT_FALSE(screen->errorText().has_value());
    // The seeded receipts are pending by default, so the filter keeps all three and only the
    // recovery is tested.
    EXPECT_EQ(screen->facturas().size(), 3);
}

TEST_F(FacturasScreenTest, ExportSaysHowItEndedAlsoWhenTheFetchFails) {
    // These are pending receipts, so the export has something to write.
    seedMuchas(2);
    struct Case {
        FileOpenOutcome outcome;
        bool fetchFails;
        const char* message;
    };
    for (const Case& c :
         {Case{FileOpenOutcome::Opened, false, "Archivo generado correctamente."},
          Case{FileOpenOutcome::NoApplication, false, "Debes instalar una App para abrir archivos Excel."},
          Case{FileOpenOutcome::Opened, true, "Error al generar el archivo."}}) {
        SCOPED_TRACE(c.message);
        setOpenerOutcome(c.outcome);
        opened.clear();
        FacturasScreen* screen = abrir();
        // Set after the list has loaded, so the failure falls on the fetch made by the export
        // itself.
        if (c.fetchFails) dev().failPath("GET", "/facturas", 500, 1);
        screen->exportButton()->click();
        // The flag is up as soon as the click returns, before any answer can have been handled.
        EXPECT_TRUE(screen->isExporting());
        ModalOverlay* dialog = nullptr;
        // The wait also stores the overlay it found, so the checks below look at that same dialog.
        ASSERT_TRUE(waitFor([&] { return (dialog = ModalOverlay::topmost(window.get())) != nullptr; }));
        QStringList texts;
        for (QLabel* l : dialog->findChildren<QLabel*>()) texts << l->text();
        // The message has to be the whole text of one label; a label that merely includes it does
        // not count.
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.message))) << texts.join(u'|').toStdString();
        EXPECT_FALSE(screen->isExporting());
        // With no application for the file there is still one path, because writing comes before
        // opening; a failed fetch never gets as far as the opener.
        EXPECT_EQ(opened.size(), c.fetchFails ? 0u : 1u);
        // Opened or not, a written file is named with where it was saved.
        if (!c.fetchFails) {
            EXPECT_TRUE(texts.contains("Guardado en: " + opened[0])) << texts.join(u'|').toStdString();
        }
        // The dialog is closed before going back, or the next round could take it for its own.
        dialog->finish();
        spin(5);
        nav->pop();
        spin(5);
    }
}

// The workbook holds issued receipts only, whatever the list shows, and says
// so; a filter that leaves nothing issued (drafts, annulled, a number with no
// receipt) writes no file and says why.
TEST_F(FacturasScreenTest, ExportHoldsIssuedReceiptsOnly) {
    const long long cliente = seedCliente();
    // Numbers and dates rise together, from 00001 on 11 March to 00004 on 14 March, so the list
    // shows 00004 first.
    int n = 0;
    for (const char* estado : {"Borrador", "Pendiente", "Pagado", "Anulado"})
        seedFactura({{"numero", "0000" + std::to_string(++n)},
                     {"estado", estado},
                     {"fecha", "2025-03-1" + std::to_string(n) + "T10:00:00.000Z"},
                     {"cliente", cliente}});
    // The flag "borrador" is not the state "Borrador": 00001 has the state and is listed, while
    // this one has the flag set and is not.
    seedFactura({{"numero", "00009"}, {"estado", "Borrador"}, {"borrador", true}});  // deleted: never listed
    // Counts the workbooks in the test's folder, where both the documents and the temporary path
    // point.
    const auto libros = [this] { return QDir(folder.path()).entryList({QStringLiteral("*.xlsx")}).size(); };
    const QString soloEmitidos =
        QStringLiteral("El archivo lleva solo los recibos emitidos: los borradores y los anulados no se exportan.");
    const QString sinEmitidos =
        QStringLiteral("No hay recibos para exportar: los borradores y los anulados no se exportan.");
    struct Case {
        const char* estado;  // "" "Todos"
        const char* numero;
        std::vector<QString> listados;
        std::vector<QString> exportados;  // empty: no file
        QString aviso;
    };
    // Without a filter four are listed and two exported, so the notice explains the difference.
    // "Pagado" leaves nothing out and expects no notice. "777" matches no receipt, so its message
    // does not mention drafts.
    for (const Case& c :
         {Case{"", "", {"00004", "00003", "00002", "00001"}, {"00003", "00002"}, soloEmitidos},
          Case{"Pagado", "", {"00003"}, {"00003"}, QString()}, Case{"Borrador", "", {"00001"}, {}, sinEmitidos},
          Case{"Anulado", "", {"00004"}, {}, sinEmitidos},
          Case{"", "777", {}, {}, QStringLiteral("No hay recibos para exportar")}}) {
        SCOPED_TRACE(std::string(c.estado) + "/" + c.numero);
        opened.clear();
        // Files of earlier rounds stay in the folder, so the check compares with this count and
        // not with zero.
        const qsizetype antes = libros();
        FacturasScreen* screen = abrir();
        // An empty text leaves the filter untouched, so that round keeps the list as it first
        // loaded.
        if (*c.estado) {
            screen->setEstado(QString::fromUtf8(c.estado));
            ASSERT_TRUE(waitFor([screen] { return !screen->isLoading(); }));
        }
        if (*c.numero) {
            screen->setNumero(QString::fromUtf8(c.numero));
            ASSERT_TRUE(waitFor([screen] { return !screen->isLoading(); }));
        }
        std::vector<QString> listados;
        for (const Factura& f : screen->facturas()) listados.push_back(f.numero);
        EXPECT_EQ(listados, c.listados);
        screen->exportButton()->click();
        // Waiting on the flag works for both endings, since a refused export opens no dialog to
        // wait for.
        ASSERT_TRUE(waitFor([screen] { return !screen->isExporting(); }));
        if (c.exportados.empty()) {
            EXPECT_EQ(snack(), c.aviso);
            EXPECT_EQ(ModalOverlay::topmost(window.get()), nullptr);
            EXPECT_TRUE(opened.empty());
            // The folder is checked as well as the opener, since a file could be written and never
            // opened.
            EXPECT_EQ(libros(), antes);
        } else {
            ModalOverlay* dialog = ModalOverlay::topmost(window.get());
            ASSERT_NE(dialog, nullptr);
            ASSERT_EQ(opened.size(), 1u);
            // The file is read back from disk, and its rows have to keep the list's order, newest
            // first.
            EXPECT_EQ(numerosDelLibro(opened.front()), c.exportados);
            EXPECT_EQ(snack(), c.aviso);
            dialog->finish();
        }
        // A notice still on show would be read as the next round's.
        if (SnackBar* bar = SnackBar::current(window.get())) bar->dismiss();
        nav->pop();
        ASSERT_TRUE(waitFor([&] { return nav->currentScreen() != screen; }));
    }
}

// One receipt the reader refuses keeps none of the others out of the file,
// and she is told how many were left out.
TEST_F(FacturasScreenTest, ExportLeavesOutOnlyTheReceiptItCannotRead) {
    const long long cliente = seedCliente();
    const long long danado = seedFactura(
        {{"numero", "00001"}, {"estado", "Pendiente"}, {"fecha", "2025-03-11T10:00:00.000Z"}, {"cliente", cliente}});
    seedFactura(
        {{"numero", "00002"}, {"estado", "Pagado"}, {"fecha", "2025-03-12T10:00:00.000Z"}, {"cliente", cliente}});
    // The negative total is what the reader refuses; it is patched into the one stored receipt,
    // and the other stays readable.
    dev().server().patchRecord("facturas", danado, {{"total", -1}});
    opened.clear();
    FacturasScreen* screen = abrir();
    screen->exportButton()->click();
    ASSERT_TRUE(waitFor([screen] { return !screen->isExporting(); }));
    ASSERT_EQ(opened.size(), 1u);
    // Paid and issued, 00002 has to come through although the damaged receipt arrives in the same
    // fetch.
    EXPECT_EQ(numerosDelLibro(opened.front()), std::vector<QString>{QStringLiteral("00002")});
    EXPECT_EQ(snack(), QStringLiteral("Un recibo no se pudo leer y no está en el archivo."));
    if (ModalOverlay* dialog = ModalOverlay::topmost(window.get())) dialog->finish();
}

// A receipt whose client came as a bare id says so where the name goes.
TEST_F(FacturasScreenTest, AClientGivenOnlyByItsIdShowsAsNotAvailable) {
    const long long cliente = seedCliente();
    // A receipt read from the backend is turned back into JSON, and then its client object is
    // replaced by the bare number, so the rest of it stays realistic.
    json j = leer(seedFactura({{"estado", "Pendiente"}, {"cliente", cliente}})).toJson();
    j["cliente"] = cliente;
    const Factura f = Factura::fromJson(j);
    // A bare id still counts as having a client, which is a different case from a receipt with
    // none.
    ASSERT_TRUE(f.cliente.has_value());

    FacturasScreen* screen = abrir();
    screen->mostrarFacturas({f}, false);
    // The same wording is checked in three places that build it on their own screen: the card, the
    // detail's heading and the summary.
    EXPECT_EQ(screen->list()->model()->index(0, 0).data(PagedListModel<Factura>::SubtitleRole).toString(),
              "Cliente no disponible");
    ViewFacturaScreen* detalle = open(new ViewFacturaScreen(f, std::nullopt, 0));
    EXPECT_EQ(detalle->valorEncabezado(QStringLiteral("Nombre")), "Cliente no disponible");
    auto* resumen = new ViewFacturaWidget(detalle, f);
    EXPECT_TRUE(resumen->textos().contains("Cliente no disponible")) << resumen->textos().join(u'|').toStdString();
    resumen->deleteLater();
}

// A receipt number of any length is cut before the card measures it: the
// list shows and names its rows at once.
TEST_F(FacturasScreenTest, AnEndlessNumberIsCutBeforeTheCardMeasuresIt) {
    Factura f;
    f.id = 1;
    f.numero = QString(1'000'000, u'7');
    f.estado = QStringLiteral("Pendiente");
    f.fecha = QDateTime(QDate(2025, 3, 10), QTime(10, 0), Qt::UTC);
    f.cliente = Cliente{};
    f.cliente->nombres = QString(1'000'000, u'a');
    f.cliente->apellidos = QStringLiteral("Ruiz");
    // Without a second argument the cut is at 256 characters.
    EXPECT_EQ(FacturaUi::acotado(f.numero).size(), 256);
    // A pair of surrogates is never split.
    const QString emojis = QString::fromUtf8("😀").repeated(150);
    // 150 emojis take 300 UTF-16 units. A cut at 255 would fall inside the 128th pair, so it steps
    // back to 254, which is 127 whole emojis.
    EXPECT_EQ(FacturaUi::acotado(emojis, 255), emojis.left(254));

    FacturasScreen* screen = abrir();
    screen->mostrarFacturas({f}, false);
    const QModelIndex row = screen->list()->model()->index(0, 0);
    // 300 leaves room for a few words around a number cut to 256; the uncut text would be a
    // million long.
    EXPECT_LE(row.data(Qt::DisplayRole).toString().size(), 300);
    EXPECT_LE(row.data(Qt::ToolTipRole).toString().size(), 300);
    EXPECT_LE(row.data(PagedListModel<Factura>::SubtitleRole).toString().size(), 300);
    // Grabbing the viewport paints it on the spot, so the card is really measured and drawn with
    // the long texts.
    const QImage card = screen->list()->viewport()->grab().toImage();
    EXPECT_FALSE(card.isNull());
    // Its detail opens bounded too.
    ViewFacturaScreen* detalle = open(new ViewFacturaScreen(f, std::nullopt, 0));
    EXPECT_LE(detalle->valorEncabezado(QStringLiteral("Número")).size(), 300);
}

TEST_F(FacturasScreenTest, InitialsTakeTheFirstAndLastWordsOrAQuestionMark) {
    struct Case {
        const char* nombres;
        const char* apellidos;
        const char* iniciales;
    };
    // "Eva María" with "Núñez Prada" gives E from the first word and P from the last, skipping the
    // middle ones. Outer spaces are ignored, accented letters keep their accent in upper case, and
    // no letters at all gives the question mark.
    for (const Case& c : {Case{"Eva María", "Núñez Prada", "EP"}, Case{"eva", "", "E"}, Case{"  eva  ", "", "E"},
                          Case{"", "", "?"}, Case{"   ", "  ", "?"}, Case{"élan", "ñu", "ÉÑ"}}) {
        EXPECT_EQ(FacturaUi::iniciales(QString::fromUtf8(c.nombres), QString::fromUtf8(c.apellidos)),
                  QString::fromUtf8(c.iniciales))
            << c.nombres << "/" << c.apellidos;
    }
    // Only a missing client or a missing part takes the consultant's
    // (Vera Soto); a blank part is the client's own.
    struct Card {
        bool cliente;
        // An absent value is a missing part and an empty text is a blank one; the two lead to
        // different initials.
        std::optional<const char*> nombres, apellidos;
        const char* iniciales;
    };
    // "Ana" without a surname borrows the S of Soto and gives "AS", while " ana " with an empty
    // surname gives just "A". Both parts blank give "?" and not "VS", because the client did
    // supply them.
    for (const Card& c :
         {Card{false, {}, {}, "VS"}, Card{true, {}, {}, "VS"}, Card{true, "Ana", {}, "AS"},
          Card{true, {}, "Ruiz", "VR"}, Card{true, " ana ", "", "A"}, Card{true, " ana ", " ", "A"},
          Card{true, " ", " ", "?"}, Card{true, "", "", "?"}, Card{true, "Ana María", "Ruiz Paz", "AP"}}) {
        Factura f;
        f.consultora.nombres = QStringLiteral("Vera");
        f.consultora.apellidos = QStringLiteral("Soto");
        if (c.cliente) {
            f.cliente = Cliente{};
            // Missing parts are left unset here; assigning an empty text would turn them into
            // blank ones.
            if (c.nombres) f.cliente->nombres = QString::fromUtf8(*c.nombres);
            if (c.apellidos) f.cliente->apellidos = QString::fromUtf8(*c.apellidos);
        }
        EXPECT_EQ(FacturaUi::inicialesDe(f), QString::fromUtf8(c.iniciales))
            << c.cliente << "/" << c.nombres.value_or("<sin>") << "/" << c.apellidos.value_or("<sin>");
    }
}

TEST_F(FacturasScreenTest, ATapOpensTheDetailWithTheStoredOriginAndADeletionTakesTheRowAway) {
    seedMuchas(3, "Borrador");
    AppContext::instance().preferences().setString("factura_origen", QStringLiteral("ventas"));
    FacturasScreen* screen = abrir();
    ASSERT_EQ(screen->facturas().size(), 3);
    // The id is copied now, because the row it comes from is about to leave the list.
    const qint64 id = *screen->facturas()[1].id;
    // Emits the list's signal directly for the middle row, so the test does not depend on where
    // the card is drawn.
    screen->list()->clicked(screen->list()->model()->index(1, 0));
    ASSERT_TRUE(waitFor([&] { return nav->currentScreen()->objectName() == "ViewFacturaScreen"; }));
    auto* detail = qobject_cast<ViewFacturaScreen*>(nav->currentScreen());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->origen(), std::optional<QString>(QStringLiteral("ventas")));
    EXPECT_EQ(detail->currentTab(), 0);
    // Nothing is deleted in the backend here, so a fresh load would still bring three rows. Two
    // rows mean the list acted on the result it was handed.
    nav->pop(true);  // as the detail closes after deleting
    ASSERT_TRUE(waitFor([&] { return screen->facturas().size() == 2; }));
    for (const Factura& f : screen->facturas()) EXPECT_NE(f.id, id);
}

TEST_F(FacturasScreenTest, TheBackArrowFollowsTheStoredOrigin) {
    struct Case {
        const char* origen;
        const char* screen;
    };
    // Just "ventas" leads to the monthly sales; the other origins, and none at all, lead home.
    for (const Case& c : {Case{"ventas", "VentasMensualesScreen"}, Case{"facturas", "CustomHome"},
                          Case{"cartera", "CustomHome"}, Case{"", "CustomHome"}}) {
        SCOPED_TRACE(c.origen);
        // The empty case removes the key, so it tests a preference that is absent and not one
        // stored as empty text.
        if (*c.origen)
            AppContext::instance().preferences().setString("factura_origen", QString::fromUtf8(c.origen));
        else
            AppContext::instance().preferences().remove("factura_origen");
        FacturasScreen* screen = abrir();
        await(screen->volver());
        ASSERT_TRUE(waitFor([&] { return nav->currentScreen()->objectName() == QString::fromUtf8(c.screen); }));
        // Three cases in a row expect the same home screen. Putting a bare widget in its place
        // keeps one round's arrival from passing for the next one's.
        nav->pushAndRemoveUntil(new QWidget, QStringLiteral("/home"), nullptr);
        spin(5);
    }
}

}  // namespace
}  // namespace factura_screens
