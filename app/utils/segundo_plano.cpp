/*
 * Queues the job on the shared worker pool without waiting for it.
 */
#include "utils/segundo_plano.h"

void alTrabajador(std::function<void()> trabajo) { trabajadores().start(std::move(trabajo)); }
