#include "platform/memoria.h"

#include <cstdlib>
#include <cstring>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
#ifdef __GLIBC__
constexpr int kMaxRapido = 64 * int(sizeof(size_t)) / 4;  // glibc's default M_MXFAST
constexpr size_t kLibreRetenido = size_t(128) << 20;      // freed bytes held before they go back
constexpr int kMapeoDesde = 32 << 20;                     // blocks this large get a mapping of their own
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
        // No huge pages are advised: the kernel compacts memory to find one
        // at the fault, on whichever thread touches it first (the window's,
        // reading an answer), for tens of milliseconds each on a machine
        // that has run a while; small pages fault in as fast here.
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
