#pragma once
// Shared pieces of the benchmark programs: made-up record values and a main
// that runs the registered benchmarks on a Qt application.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <initializer_list>
#include <random>

namespace bench {

// One of `options`, at random.
inline QString pick(std::mt19937& rng, std::initializer_list<const char*> options) {
    std::uniform_int_distribution<size_t> d(0, options.size() - 1);
    return QString::fromUtf8(*(options.begin() + d(rng)));
}

// `n` random decimal digits.
inline QString digits(std::mt19937& rng, int n) {
    std::uniform_int_distribution<int> d(0, 9);
    QString s;
    for (int i = 0; i < n; ++i) s += QChar(u'0' + d(rng));
    return s;
}

// The registered benchmarks, run on an `App` (QCoreApplication, or a GUI
// one on the offscreen platform unless another is set).
template <class App>
int runBenchmarks(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
