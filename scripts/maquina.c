/* How fast this machine is right now, on the core it runs on: a fixed pass
 * of arithmetic and 64 MB of pages touched for the first time, each timed by
 * the process's own processor clock. scripts/bench prints it before and
 * after the figures: a virtual machine's host can make the same work take
 * half as long again, and a fault on a fresh page costs microseconds there. */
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
    printf("a fixed pass %.0f ms, 64 MB of fresh pages %.0f ms\n", t1 - t0, t2 - t1);
    return 0;
}
