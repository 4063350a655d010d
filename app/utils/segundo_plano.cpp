#include "utils/segundo_plano.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

void cederAlaVentana() {
    thread_local bool hecho = false;
    if (hecho) return;
    hecho = true;
#ifdef Q_OS_WIN
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#elif defined(Q_OS_LINUX)
    // A nice value of the thread alone (Linux keeps one per thread); the
    // window's thread keeps its own.
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
#endif
}
