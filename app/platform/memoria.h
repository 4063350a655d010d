#pragma once

// How the process keeps its memory. Her caches are tens of megabytes of
// small blocks, read and freed on workers: at her size fresh pages, not the
// work on them, were most of what a start cost.
namespace memoria {

// Set once, at the start, before any worker runs.
void preparar();

// After a worker's job: merges the blocks it freed, and hands pages back to
// the system only when much is held free.
void devolverLiberada();

}  // namespace memoria
