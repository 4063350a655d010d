/* How fast this machine is right now, on the core it runs on: a fixed pass
 * of arithmetic, 64 MB of pages touched for the first time, and 2 million
 * reads each missing the caches, each timed by the process's own processor
 * clock (the benchmarks' floors: bench::sueloMs is the first two summed,
 * bench::sueloConLecturasMs all three). scripts/bench
 * prints it before and after the figures: a virtual machine's host can make
 * the same work take half as long again, a fault on a fresh page costs
 * microseconds there, and programs on the other cores streaming through
 * memory slow the reads by half. */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double cpu_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

int main(void) {
    double t0 = cpu_ms();
    volatile unsigned long sum = 0;
    for (unsigned long i = 0; i < 300000000UL; ++i) sum += i ^ (i >> 3);
    double t1 = cpu_ms();
    const size_t size = (size_t)64 << 20;
    volatile char* pages = malloc(size);
    if (!pages) return 1;
    for (size_t i = 0; i < size; i += 4096) pages[i] = 1;
    double t2 = cpu_ms();
    free((void*)pages);
    /* One cycle through 32 MB in a random order (Sattolo's shuffle). */
    const size_t n = ((size_t)32 << 20) / sizeof(unsigned);
    unsigned* next = malloc(n * sizeof(unsigned));
    if (!next) return 1;
    for (size_t i = 0; i < n; ++i) next[i] = (unsigned)i;
    unsigned long r = 7;
    for (size_t i = n - 1; i > 0; --i) {
        r = r * 6364136223846793005UL + 1442695040888963407UL;
        const size_t j = (size_t)(r >> 33) % i;
        const unsigned t = next[i];
        next[i] = next[j];
        next[j] = t;
    }
    double t3 = cpu_ms();
    volatile unsigned k = 0;
    for (int i = 0; i < 2000000; ++i) k = next[k];
    double t4 = cpu_ms();
    free(next);
    printf("a fixed pass %.0f ms, 64 MB of fresh pages %.0f ms, 2 M reads from memory %.0f ms\n", t1 - t0,
           t2 - t1, t4 - t3);
    return 0;
}
