// The client list's model and card delegate with 10,000 clients.
//
// Figures that matter (one core), each under one frame (16 ms):
//   BM_PaintFirstPage   the first 20 cards painted into a 1280-wide image
//   BM_SearchKeystroke  one keystroke: all 10,000 re-matched and the model
//                       reset with the first page of matches

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QStyleOptionViewItem>

#include <random>
#include <vector>

#include "models/cliente.h"
#include "screens/clients/cliente_list_model.h"
#include "services/cliente_service.h"

#include "bench_support.h"

namespace {

constexpr int kRecords = 10000;

// The generator's fixed seed gives the same clients on every run, so timings stay comparable. The
// draws share one sequence: adding, removing or reordering an rng() call changes every value drawn
// after it.
std::vector<Cliente> makeClientes() {
    static const char* const nombres[] = {"Ana", "María", "Lucía", "Sofía", "Valentina", "Camila", "Isabela", "Laura"};
    static const char* const apellidos[] = {"Gómez", "Rodríguez", "Martínez", "López", "Pérez", "Ramírez", "Torres"};
    static const char* const ciudades[] = {"Bogotá", "Medellín", "Cali", "Barranquilla", "Cartagena"};
    std::mt19937 rng(7);
    std::vector<Cliente> out;
    out.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        Cliente c;
        c.id = i + 1;
        c.nombres = QString::fromUtf8(nombres[rng() % 8]) + QStringLiteral(" %1").arg(i);
        c.apellidos = QString::fromUtf8(apellidos[rng() % 7]);
        // Padded with zeros to seven digits, so the number always has ten: a draw of 4521 gives
        // 3000004521.
        c.celular = QStringLiteral("300%1").arg(rng() % 10000000, 7, 10, QLatin1Char('0'));
        c.email = QStringLiteral("cliente%1@example.com").arg(i);
        c.ciudad = QString::fromUtf8(ciudades[rng() % 5]);
        c.cumple = QDateTime(QDate(1990, int(rng() % 12) + 1, 1), QTime(0, 0));
        out.push_back(std::move(c));
    }
    ClienteService::sortByNombre(out);
    return out;
}

// Built on the first call and then shared by both benchmarks, so neither may change it.
const std::vector<Cliente>& clientes() {
    static const std::vector<Cliente> all = makeClientes();
    return all;
}

void BM_PaintFirstPage(benchmark::State& state) {
    ClienteListModel model;
    // The copy into the model is made before the loop and stays out of the figure.
    model.setItems(QList<Cliente>(clientes().begin(), clientes().end()));
    QListView view;
    ClienteCardDelegate delegate;
    QImage image(1280, 20 * ClienteCardDelegate::kRowHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        QStyleOptionViewItem option;
        // Takes palette, font metrics and state from the view, but also its rect, so each row's
        // rect has to be set after this.
        option.initFrom(&view);
        for (int row = 0; row < 20; ++row) {
            option.rect = QRect(0, row * ClienteCardDelegate::kRowHeight, 1280, ClienteCardDelegate::kRowHeight);
            // The delegate is called directly and the view has no model, so the figure holds no
            // view layout or scrolling.
            delegate.paint(&painter, option, model.index(row));
        }
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel("target < 16 ms");
}
BENCHMARK(BM_PaintFirstPage)->Unit(benchmark::kMillisecond);

void BM_SearchKeystroke(benchmark::State& state) {
    ClienteListModel model;
    QListView view;
    view.setModel(&model);
    const QStringList typed{QStringLiteral("lau"), QStringLiteral("laur"), QStringLiteral("laura")};
    int k = 0;
    for (auto _ : state) {
        // Cycles through the three queries: k = 0, 1, 2, 3 gives lau, laur, laura, lau.
        const QString q = typed[k++ % typed.size()];
        QList<Cliente> page;
        for (const Cliente& c : clientes()) {
            if (!ClienteService::clienteCoincideBusqueda(c, q)) continue;
            // No break once the page holds 20: later matches are dropped, but the remaining
            // clients must still be matched for the figure to cover the whole list.
            if (page.size() < 20) page.append(c);
        }
        model.setItems(std::move(page));
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.SetLabel("target < 16 ms");
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace

// The benchmarks create a QListView, and widgets need a QApplication rather than a
// QCoreApplication.
int main(int argc, char** argv) { return bench::runBenchmarks<QApplication>(argc, argv); }
