#include "services/http/unauthorized_signal.h"

UnauthorizedSignal& UnauthorizedSignal::instance() {
    static UnauthorizedSignal* signal = new UnauthorizedSignal;  // lives for the process
    return *signal;
}
