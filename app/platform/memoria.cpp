#include "platform/memoria.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#include <sys/mman.h>
#endif

namespace {
#ifdef __GLIBC__
constexpr int kMaxRapido = 64 * int(sizeof(size_t)) / 4;  // glibc's default M_MXFAST
constexpr size_t kLibreRetenido = size_t(128) << 20;      // freed bytes held before they go back
constexpr int kMapeoDesde = 32 << 20;                     // blocks this large get a mapping of their own
constexpr size_t kTramosGrandes = 3;  // the heap's first stretch, in such blocks (under kLibreRetenido)
#endif
}  // namespace

namespace memoria {

void preparar() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    static const bool hecho = [] {
        // One arena for every thread. A worker's own arena grows a page at a
        // time, each page asked of the system apart: tens of thousands of
        // calls while her months are read.
        mallopt(M_ARENA_MAX, 1);
        // Freed memory is held up to kLibreRetenido (see devolverLiberada),
        // and blocks the size of a month's text come from the heap, reused,
        // not from a fresh mapping each time.
        mallopt(M_TRIM_THRESHOLD, int(kLibreRetenido));
        mallopt(M_MMAP_THRESHOLD, kMapeoDesde);
        // The heap's first stretch asks for huge pages: the tens of megabytes
        // of her months then come in a few dozen pages, not tens of thousands.
        // The blocks lie side by side at the heap's top; freed, they stay as
        // its free top.
        constexpr size_t kTramo = size_t(kMapeoDesde) - 4096;
        std::vector<void*> tramos;
        for (size_t i = 0; i < kTramosGrandes; ++i) tramos.push_back(std::malloc(kTramo));
        if (std::all_of(tramos.begin(), tramos.end(), [](void* t) { return t != nullptr; })) {
            const auto [primero, ultimo] = std::minmax_element(tramos.begin(), tramos.end());
            const auto desde = reinterpret_cast<uintptr_t>(*primero);
            const auto hasta = reinterpret_cast<uintptr_t>(*ultimo) + kTramo;
            constexpr uintptr_t kGrande = uintptr_t(2) << 20;
            const uintptr_t inicio = (desde + kGrande - 1) & ~(kGrande - 1);
            if (hasta > inicio)
                madvise(reinterpret_cast<void*>(inicio), (hasta - inicio) & ~(kGrande - 1), MADV_HUGEPAGE);
        }
        for (auto it = tramos.rbegin(); it != tramos.rend(); ++it) std::free(*it);
        return true;
    }();
    (void)hecho;
#endif
}

void devolverLiberada() {
#ifdef __GLIBC__
    // A job frees hundreds of thousands of small blocks that the UI thread
    // allocated (the month list it handed over): glibc keeps them in that
    // thread's quick lists and merges them all at its next larger
    // allocation, tens of milliseconds on the UI thread. Merged here instead.
#if !defined(__SANITIZE_ADDRESS__)
    // Under the address sanitizer no block is glibc's, and its allocator,
    // never started, would be started by two workers at once and corrupt
    // its count of threads (an abort at a worker's exit).
    //
    // mallopt merges the UI thread's arena before it sets anything; the value
    // set is glibc's own default. The pages themselves go back to the system
    // only when much is held free: handing them back after every job made
    // the next job fault them in again, a third of a start's time.
    mallopt(M_MXFAST, kMaxRapido);
#if __GLIBC_PREREQ(2, 33)
    if (mallinfo2().fordblks > kLibreRetenido) malloc_trim(0);
#else
    malloc_trim(0);
#endif
#endif
#endif
}

}  // namespace memoria
