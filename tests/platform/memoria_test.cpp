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
    bool hg = false;
    bool bloqueDelMonton = false;  // a 16 MB block came from the heap, not a mapping of its own
};

// Runs the child below in a new process of this program. Unused where the
// test below is skipped.
[[maybe_unused]] Informe enHijo(const QString& memoria) {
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
        if (v.size() != 4) break;
        informe = {v[1] == "1", v[2] == "1", v[3] == "1"};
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
    std::printf("memoria %d %d %d\n", int(ajuste.aplicado), int(hayPaginasGrandes()), int(delMonton));
    std::fflush(stdout);
}

// Set up, blocks up to 32 MB come from the heap, and no memory is advised
// for huge pages (a fault in one may stall the thread that touches it while
// the kernel compacts); VALDORA_MEMORIA=sistema changes nothing.
TEST(Memoria, TheSetUpAppliesAndCanBeSwitchedOff) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__) || !__GLIBC_PREREQ(2, 33)
    GTEST_SKIP() << "glibc's allocator only";
#else
    const Informe puesta = enHijo(QString());
    EXPECT_TRUE(puesta.aplicado);
    EXPECT_TRUE(puesta.bloqueDelMonton);
    EXPECT_FALSE(puesta.hg);

    const Informe sistema = enHijo(QStringLiteral("sistema"));
    EXPECT_FALSE(sistema.aplicado);
    EXPECT_FALSE(sistema.hg);
    EXPECT_FALSE(sistema.bloqueDelMonton);  // glibc's own threshold maps it apart
#endif
}
