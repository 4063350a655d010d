/*
 * Holds one process-wide country code, loads it from the preferences once and announces it through
 * changed(). Both initialize() and setPais() pass codes through _normalize(), so " co " becomes
 * "CO", and blank or "NULL" input also becomes "CO".
 */
#include "providers/pais_provider.h"

#include "platform/app_context.h"
#include "platform/preferences.h"

namespace {
const QString kPaisKey = QStringLiteral("pais_seleccionado");
}

PaisProvider& PaisProvider::instance() {
    static PaisProvider* provider = new PaisProvider();
    return *provider;
}

QString PaisProvider::_normalize(const QString& code) {
    QString value = code.trimmed().toUpper();
    if (value.isEmpty() || value == QLatin1String("NULL")) return QStringLiteral("CO");
    return value;
}

QCoro::Task<> PaisProvider::initialize() {
    // A country already set by setPais() wins over the stored one.
    if (m_loaded) co_return;
    const auto stored = AppContext::instance().preferences().getString(kPaisKey);
    m_pais = _normalize(stored.value_or(QString()));
    m_loaded = true;
    Q_EMIT changed();
}

QCoro::Task<> PaisProvider::setPais(QString code, bool persist) {
    const QString normalised = _normalize(code);
    // The first load counts as a change even when the code equals the default "CO", so listeners
    // hear of it.
    const bool isChange = !m_loaded || normalised != m_pais;
    m_pais = normalised;
    m_loaded = true;
    if (persist) {
        QCoro::Task<> storing = AppContext::instance().preferences().setStringAsync(kPaisKey, normalised);
        co_await std::move(storing);
    }
    if (isChange) Q_EMIT changed();
}

void PaisProvider::resetForTesting() {
    m_pais = QStringLiteral("CO");
    m_loaded = false;
}
