#include "services/http/unauthorized_signal.h"

UnauthorizedSignal& UnauthorizedSignal::instance() {
    static UnauthorizedSignal* const one = new UnauthorizedSignal;  // lives for the process
    return *one;
}
