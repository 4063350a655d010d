// The process's memory set-up, run where it belongs: in a fresh process of
// this program (a child started with one test of its own), before anything
// else has used the allocator much, as the start does.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <cstdio>
#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "platform/memoria.h"

using memoria::Tramo;

namespace {

constexpr size_t kMb = size_t(1) << 20;

// Any mapping of this process advised for huge pages ("hg" among its flags).
bool hayPaginasGrandes() {
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : smaps.readAll().split('\n'))
        if (line.startsWith("VmFlags:") && line.split(' ').contains("hg")) return true;
    return false;
}

struct Informe {
    bool aplicado = false;
    bool paginasGrandes = false;
    bool hg = false;
    bool bloqueDelMonton = false;  // a 16 MB block came from the heap, not a mapping of its own
};

// Runs the child below in a new process of this program.
Informe enHijo(const QString& memoria) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VALDORA_MEMORIA_HIJO"), QStringLiteral("1"));
    env.remove(QStringLiteral("VALDORA_MEMORIA"));
    if (!memoria.isEmpty()) env.insert(QStringLiteral("VALDORA_MEMORIA"), memoria);
    QProcess run;
    run.setProcessEnvironment(env);
    run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=MemoriaHijo.*")});
    EXPECT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    Informe informe;
    for (const QByteArray& line : run.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("memoria ")) continue;
        const QList<QByteArray> v = line.split(' ');
        if (v.size() != 5) break;
        informe = {v[1] == "1", v[2] == "1", v[3] == "1", v[4] == "1"};
    }
    return informe;
}

}  // namespace

// Only as the child of the test below; skipped in an ordinary run.
TEST(MemoriaHijo, Informa) {
    if (qEnvironmentVariableIsEmpty("VALDORA_MEMORIA_HIJO")) GTEST_SKIP() << "only as a child";
    const memoria::Ajuste ajuste = memoria::preparar();
    bool delMonton = false;
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 33)
    const size_t mapeadoAntes = mallinfo2().hblkhd;
    void* bloque = std::malloc(16 * kMb);
    delMonton = bloque && mallinfo2().hblkhd == mapeadoAntes;
    std::free(bloque);
#endif
    std::printf("memoria %d %d %d %d\n", int(ajuste.aplicado), int(ajuste.paginasGrandes), int(hayPaginasGrandes()),
                int(delMonton));
    std::fflush(stdout);
}

// Set up, blocks up to 32 MB come from the heap and its first stretch is
// advised for huge pages; VALDORA_MEMORIA=sistema changes nothing.
TEST(Memoria, TheSetUpAppliesAndCanBeSwitchedOff) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__) || !__GLIBC_PREREQ(2, 33)
    GTEST_SKIP() << "glibc's allocator only";
#else
    const Informe puesta = enHijo(QString());
    EXPECT_TRUE(puesta.aplicado);
    EXPECT_TRUE(puesta.bloqueDelMonton);
    EXPECT_EQ(puesta.paginasGrandes, puesta.hg);  // advised exactly when it says so

    const Informe sistema = enHijo(QStringLiteral("sistema"));
    EXPECT_FALSE(sistema.aplicado);
    EXPECT_FALSE(sistema.paginasGrandes);
    EXPECT_FALSE(sistema.hg);
    EXPECT_FALSE(sistema.bloqueDelMonton);  // glibc's own threshold maps it apart
#endif
}

// Huge pages are advised only over blocks that lie side by side.
TEST(Memoria, HugePagesOnlyOverBlocksSideBySide) {
    const size_t p = 2 * kMb, h = 32;
    const std::uintptr_t base = 0x7f0000000000;
    struct Case {
        const char* what;
        std::vector<Tramo> bloques;
        std::optional<Tramo> esperado;
    };
    const Case cases[] = {
        {"three side by side, any order",
         {{base + 2 * (30 * kMb + 16), 30 * kMb}, {base, 30 * kMb}, {base + 30 * kMb + 16, 30 * kMb}},
         Tramo{base, 90 * kMb + 32 - (90 * kMb + 32) % p}},
        {"an unaligned start rounds up", {{base + 100, 5 * kMb}}, Tramo{base + p, 2 * kMb}},
        {"a gap wider than a header", {{base, 30 * kMb}, {base + 30 * kMb + 4096, 30 * kMb}}, std::nullopt},
        {"one in another's place", {{base, 30 * kMb}, {base + 10 * kMb, 30 * kMb}}, std::nullopt},
        {"far apart (a mapping elsewhere)", {{base, 30 * kMb}, {base + 1000 * kMb, 30 * kMb}}, std::nullopt},
        {"no whole page", {{base + 100, p}}, std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<Tramo> r = memoria::paginasContiguas(c.bloques, p, h);
        ASSERT_EQ(r.has_value(), c.esperado.has_value());
        if (r) {
            EXPECT_EQ(r->inicio, c.esperado->inicio);
            EXPECT_EQ(r->largo, c.esperado->largo);
        }
    }
}
