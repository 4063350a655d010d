#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// How the process keeps its memory. Her caches are tens of megabytes of
// small blocks, read and freed on workers: at her size fresh pages, not the
// work on them, were most of what a start cost.
//
// These settings are the whole process's, not only this library's: the host
// program does nothing else with its allocator. VALDORA_MEMORIA=sistema
// leaves the allocator as the system sets it, to compare or where a setting
// misbehaves.
namespace memoria {

// What `preparar` did.
struct Ajuste {
    bool aplicado = false;        // the allocator's settings changed
    bool paginasGrandes = false;  // huge pages were advised over the heap's first stretch
};

// Set once, at the start, before any worker runs; a later call gives the
// first one's answer. Nothing is changed under the address sanitizer, off
// glibc, or with VALDORA_MEMORIA=sistema.
Ajuste preparar();

// After a worker's job: merges the blocks it freed, and hands pages back to
// the system only when much is held free. Nothing with VALDORA_MEMORIA=sistema.
void devolverLiberada();

// A stretch of memory: where it starts and how many bytes it takes.
struct Tramo {
    std::uintptr_t inicio = 0;
    std::size_t largo = 0;
    bool operator==(const Tramo&) const = default;
};

// The whole `pagina`-sized pages inside `bloques` (in any order) when they
// lie side by side, each starting at most `holgura` bytes (the allocator's
// own header) after the one before ends; none when they do not, or when no
// whole page fits. Advice over a gap would cover memory that is not ours.
std::optional<Tramo> paginasContiguas(std::vector<Tramo> bloques, std::size_t pagina, std::size_t holgura);

}  // namespace memoria
