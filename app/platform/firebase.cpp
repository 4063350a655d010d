/*
 * Records the default app's options once; a second call throws and keeps the first options.
 */
#include "platform/firebase.h"

QCoro::Task<> FirebaseCore::initializeDefaultApp(FirebaseOptions options) {
    if (m_initialised)
        throw std::runtime_error("[core/duplicate-app] A Firebase App named \"[DEFAULT]\" already exists");
    m_options = std::move(options);
    m_initialised = true;
    co_return;
}
