#include "platform/memoria.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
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
constexpr size_t kPaginaGrande = size_t(2) << 20;
// glibc puts a chunk's header (two words) between one block and the next.
constexpr size_t kCabecera = 4 * sizeof(size_t);
#endif

// VALDORA_MEMORIA=sistema: the allocator stays as the system set it.
[[maybe_unused]] bool apagada() {
    static const bool apagada = [] {
        const char* valor = std::getenv("VALDORA_MEMORIA");
        return valor && std::strcmp(valor, "sistema") == 0;
    }();
    return apagada;
}

}  // namespace

namespace memoria {

std::optional<Tramo> paginasContiguas(std::vector<Tramo> bloques, std::size_t pagina, std::size_t holgura) {
    if (bloques.empty() || pagina == 0) return std::nullopt;
    std::sort(bloques.begin(), bloques.end(), [](const Tramo& a, const Tramo& b) { return a.inicio < b.inicio; });
    for (size_t i = 1; i < bloques.size(); ++i) {
        const std::uintptr_t fin = bloques[i - 1].inicio + bloques[i - 1].largo;
        if (bloques[i].inicio < fin || bloques[i].inicio - fin > holgura) return std::nullopt;
    }
    const std::uintptr_t desde = (bloques.front().inicio + pagina - 1) / pagina * pagina;
    const std::uintptr_t hasta = (bloques.back().inicio + bloques.back().largo) / pagina * pagina;
    if (hasta <= desde) return std::nullopt;
    return Tramo{desde, size_t(hasta - desde)};
}

Ajuste preparar() {
    static const Ajuste hecho = [] {
        Ajuste ajuste;
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
        if (apagada()) return ajuste;
        ajuste.aplicado = true;
        // One arena for every thread. A worker's own arena grows a page at a
        // time, each page asked of the system apart: tens of thousands of
        // calls while her months are read.
        mallopt(M_ARENA_MAX, 1);
        // Freed memory is held up to kLibreRetenido (see devolverLiberada):
        // handing it back at once made the next job fault it in again.
        mallopt(M_TRIM_THRESHOLD, int(kLibreRetenido));
        // Blocks the size of a month's text come from the heap, reused, not
        // from a fresh mapping (zeroed and faulted in) each time.
        mallopt(M_MMAP_THRESHOLD, kMapeoDesde);
        // The heap's first stretch asks for huge pages: the tens of megabytes
        // of her months then come in a few dozen pages, not tens of thousands.
        // Only over blocks that lie side by side at the heap's top (a block
        // the heap could not give comes from a mapping elsewhere); freed,
        // they stay as its free top.
        constexpr size_t kTramo = size_t(kMapeoDesde) - 4096;
        std::vector<void*> tramos;
        for (size_t i = 0; i < kTramosGrandes; ++i) tramos.push_back(std::malloc(kTramo));
        if (std::all_of(tramos.begin(), tramos.end(), [](void* t) { return t != nullptr; })) {
            std::vector<Tramo> bloques;
            for (void* t : tramos) bloques.push_back({reinterpret_cast<std::uintptr_t>(t), kTramo});
            if (const auto contiguas = paginasContiguas(std::move(bloques), kPaginaGrande, kCabecera))
                ajuste.paginasGrandes =
                    madvise(reinterpret_cast<void*>(contiguas->inicio), contiguas->largo, MADV_HUGEPAGE) == 0;
        }
        for (auto it = tramos.rbegin(); it != tramos.rend(); ++it) std::free(*it);
#endif
        return ajuste;
    }();
    return hecho;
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
    if (apagada()) return;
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
