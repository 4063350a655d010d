#pragma once

#include <cstddef>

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
    bool aplicado = false;  // the allocator's settings changed
};

// Set once, at the start, before any worker runs; a later call gives the
// first one's answer. Nothing is changed under the address sanitizer, off
// glibc, or with VALDORA_MEMORIA=sistema.
Ajuste preparar();

// After a worker's job: merges the blocks it freed, and hands pages back to
// the system only when much is held free. Nothing with VALDORA_MEMORIA=sistema.
void devolverLiberada();

}  // namespace memoria
