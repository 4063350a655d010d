#pragma once
// Shared pieces of the benchmark programs: made-up record values, and a main
// that runs the registered benchmarks on a Qt application and then prints
// one line per figure that states a target.
//
// A benchmark states its target in its label (it shows in the output):
//   "target < 5 ms"                      its real time per iteration
//   "target <= 0.2 x BM_JsonParseOnly"   its real time over another's of the
//                                        same program (the machine's speed
//                                        cancels out)
//   "target wall <= 1.5 x cpu"           its real time over its own CPU time
//   "target counter a <= 1.2 x b"        its counter a over its counter b
//   "target <= 1.25 x suelo"             its real time over the machine's
//                                        floor measured beside it (counter
//                                        suelo_ms, see medirSuelo)
// After the run every such benchmark gets one line:
//   figure <program> <benchmark> <value> | target ... | holds (or FAILS)
// taken from the median of the repetitions (--benchmark_repetitions=N).
// scripts/bench runs every program and collects these lines.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <map>
#include <random>
#include <utility>
#include <sys/mman.h>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

#include "platform/memoria.h"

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

// This thread's processor time in milliseconds.
inline double cpuDelHiloMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The machine's floor on this core right now, in ms of this thread's
// processor time: scripts/maquina.c's fixed pass of arithmetic and 64 MB of
// pages touched for the first time. On a virtual machine the host alone
// moves every figure by half; a figure that moves with it states its target
// over this floor, measured just before it on the same core ("target <= K x
// suelo"). At the host's usual speed here it reads about 300 ms.
inline double sueloMs() {
    const double antes = cpuDelHiloMs();
    volatile unsigned long suma = 0;
    for (unsigned long i = 0; i < 300000000UL; ++i) suma = suma + (i ^ (i >> 3));
    // Mapped here, not through malloc: the program's allocator settings
    // would decide whether its pages are fresh.
    const size_t tam = size_t(64) << 20;
    void* mapa = mmap(nullptr, tam, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapa != MAP_FAILED) {
        auto* paginas = static_cast<volatile char*>(mapa);
        for (size_t i = 0; i < tam; i += 4096) paginas[i] = 1;
        munmap(mapa, tam);
    }
    return cpuDelHiloMs() - antes;
}

// scripts/maquina.c's third pass, 2 million reads each missing the caches:
// programs streaming through memory on the other cores make such work a
// third longer while arithmetic keeps its pace. With the floor above
// (sueloConLecturasMs) it is the floor of a figure that reads tens of MB
// scattered in memory: about 600 ms at the host's usual speed here, quiet.
inline double lecturasMs() {
    // One cycle through 32 MB in a random order (Sattolo's shuffle), made
    // once per program: each read waits for memory.
    static const std::vector<unsigned> siguiente = [] {
        std::vector<unsigned> v((size_t(32) << 20) / sizeof(unsigned));
        for (size_t i = 0; i < v.size(); ++i) v[i] = unsigned(i);
        std::mt19937 rng(7);
        for (size_t i = v.size() - 1; i > 0; --i)
            std::swap(v[i], v[std::uniform_int_distribution<size_t>(0, i - 1)(rng)]);
        return v;
    }();
    const double antes = cpuDelHiloMs();
    volatile unsigned k = 0;
    for (int i = 0; i < 2000000; ++i) k = siguiente[k];
    return cpuDelHiloMs() - antes;
}
inline double sueloConLecturasMs() { return sueloMs() + lecturasMs(); }

// The floor, as counter suelo_ms of this repetition: call it before the
// benchmark's loop.
inline void medirSuelo(benchmark::State& state) { state.counters["suelo_ms"] = sueloMs(); }

// Forwards everything to the console and keeps each benchmark's repetitions
// to judge its stated target at the end.
class TargetReporter : public benchmark::ConsoleReporter {
public:
    explicit TargetReporter(std::string program)
        : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular), program_(std::move(program)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            Figures& f = figures_[run.run_name.str()];
            if (f.order < 0) f.order = int(order_++);
            if (!run.report_label.empty()) f.label = run.report_label;
            if (run.run_type == Run::RT_Iteration)
                for (const auto& [name, counter] : run.counters) f.counters[name].push_back(counter.value);
            const double real = run.GetAdjustedRealTime() * toMs(run.time_unit);
            const double cpu = run.GetAdjustedCPUTime() * toMs(run.time_unit);
            if (run.run_type == Run::RT_Iteration) {
                f.real.push_back(real);
                f.cpu.push_back(cpu);
            } else if (run.aggregate_name == "median") {  // --benchmark_report_aggregates_only
                f.medianReal = real;
                f.medianCpu = cpu;
                f.repetitions = run.repetitions;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::vector<std::pair<int, std::string>> sorted;
        for (const auto& [name, f] : figures_) sorted.emplace_back(f.order, name);
        std::sort(sorted.begin(), sorted.end());
        for (const auto& [order, name] : sorted) {
            const Figures& f = figures_[name];
            const auto t = f.label.find("target ");
            if (t == std::string::npos) continue;
            std::printf("figure %s %s %s\n", program_.c_str(), name.c_str(), judge(f, f.label.substr(t)).c_str());
        }
        std::fflush(stdout);
    }

private:
    struct Figures {
        std::string label;
        std::vector<double> real;                             // ms, one per repetition
        std::vector<double> cpu;                              // ms
        std::map<std::string, std::vector<double>> counters;  // one per repetition
        double medianReal = 0, medianCpu = 0;                 // when only aggregates were reported
        int64_t repetitions = 0;
        int order = -1;

        double realMs() const { return real.empty() ? medianReal : median(real); }
        double cpuMs() const { return cpu.empty() ? medianCpu : median(cpu); }
        int64_t count() const { return real.empty() ? repetitions : int64_t(real.size()); }
    };

    static double toMs(benchmark::TimeUnit unit) {
        switch (unit) {
            case benchmark::kNanosecond:
                return 1e-6;
            case benchmark::kMicrosecond:
                return 1e-3;
            case benchmark::kMillisecond:
                return 1.0;
            case benchmark::kSecond:
                return 1e3;
        }
        return 1.0;
    }

    static double median(std::vector<double> v) {
        if (v.empty()) return 0;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

    static std::string number(double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, v >= 100 ? "%.0f" : v >= 10 ? "%.1f" : "%.3g", v);
        return buf;
    }

    // "<value> | <target> | holds" for one stated target.
    std::string judge(const Figures& f, const std::string& target) {
        std::istringstream in(target.substr(std::strlen("target ")));
        std::string first, op;
        in >> first;
        double value = 0, limit = 0;
        std::string shown;
        if (first == "counter") {  // "counter a <= 1.2 x b"
            std::string a, x, b;
            in >> a >> op >> limit >> x >> b;
            const auto ia = f.counters.find(a), ib = f.counters.find(b);
            if (ia == f.counters.end() || ib == f.counters.end()) return "? | " + target + " | not measured";
            const double va = median(ia->second), vb = median(ib->second);
            value = vb > 0 ? va / vb : 0;
            shown = number(value) + " x (" + a + " " + number(va) + " over " + b + " " + number(vb) + ")";
        } else if (first == "wall") {  // "wall <= 1.5 x cpu"
            std::string x, cpu;
            in >> op >> limit >> x >> cpu;
            value = f.realMs() / f.cpuMs();
            shown = number(value) + " x cpu (" + number(f.realMs()) + " ms wall, " + number(f.cpuMs()) + " ms cpu)";
        } else {
            op = first;
            std::string unitOrX, other;
            in >> limit >> unitOrX;
            if (unitOrX == "x") {  // "<= 0.2 x BM_Other"
                in >> other;
                if (other == "suelo") {
                    const auto it = f.counters.find("suelo_ms");
                    if (it == f.counters.end()) return "? | " + target + " | not measured (no suelo_ms)";
                    const double suelo = median(it->second);
                    value = suelo > 0 ? f.realMs() / suelo : 0;
                    shown = number(value) + " x suelo (" + number(f.realMs()) + " ms over " + number(suelo) + " ms)";
                    const bool holds = op == "<" ? value < limit : op == "<=" ? value <= limit : false;
                    return shown + " | " + target + " | " + (holds ? "holds" : "FAILS") + " (median of " +
                           std::to_string(f.count()) + ")";
                }
                const auto it = figures_.find(other);
                if (it == figures_.end()) return "? | " + target + " | not measured (" + other + " missing)";
                value = f.realMs() / it->second.realMs();
                shown =
                    number(value) + " x (" + number(f.realMs()) + " ms over " + number(it->second.realMs()) + " ms)";
            } else {  // "< 5 ms"
                const double scale = unitOrX == "us" ? 1e3 : unitOrX == "s" ? 1e-3 : unitOrX == "ns" ? 1e6 : 1.0;
                value = f.realMs() * scale;
                shown = number(value) + " " + unitOrX;
            }
        }
        const bool holds = op == "<" ? value < limit : op == "<=" ? value <= limit : false;
        return shown + " | " + target + " | " + (holds ? "holds" : "FAILS") + " (median of " +
               std::to_string(f.count()) + ")";
    }

    std::string program_;
    std::map<std::string, Figures> figures_;
    size_t order_ = 0;
};

// The registered benchmarks, run on an `App` (QCoreApplication, or a GUI
// one on the offscreen platform unless another is set).
template <class App>
int runBenchmarks(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef __GLIBC__
    // As the host program does (runner/main.cpp): the zone file read once,
    // not checked again at each local-time conversion.
    if (!qEnvironmentVariableIsSet("TZ")) qputenv("TZ", ":/etc/localtime");
#endif
    // As the program's start does: its figures are the program's.
    memoria::preparar();
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::string program = argc > 0 ? argv[0] : "bench";
    program = program.substr(program.find_last_of('/') + 1);
    TargetReporter reporter(program);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
