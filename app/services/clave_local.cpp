/*
 * Holds one random secret for the whole process, backed by the secure store, and derives a
 * separate key from it for each use. A caller awaits preparar, which reads or creates the secret,
 * before para can give a key, and olvidar empties the memory copy. They share one object, whose
 * flag lets a single load run while other calls wait for its signal, and whose counter tells a
 * load that olvidar ran in the meantime.
 */
#include "services/clave_local.h"

#include <QCoroSignal>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QObject>

#include "crypto/cache_cipher.h"
#include "platform/app_context.h"
#include "platform/secure_store.h"
#include "utils/log.h"

namespace ClaveLocal {

const QString kClave = QStringLiteral("clave_local");

namespace {

// One load at a time: two loads that both found no secret would each store
// a new one, and what was written under the first would be lost.
class ClaveLocalCarga : public QObject {
    Q_OBJECT
public:
    std::optional<QByteArray> secreto;
    bool cargando = false;
    // Raised by olvidar. A load compares the value it began with to the one at its end.
    quint64 generacion = 0;

Q_SIGNALS:
    void terminada();
};

ClaveLocalCarga& claveLocalCarga() {
    static ClaveLocalCarga carga;
    return carga;
}

QCoro::Task<std::optional<QByteArray>> leerOCrearClaveLocal() {
    SecureStore& store = AppContext::instance().secureStore();
    auto leyendo = store.read(kClave);
    const std::optional<QString> guardada = co_await std::move(leyendo);
    if (guardada) {
        if (std::optional<QByteArray> secreto = cache_cipher::claveDe(*guardada)) co_return secreto;
        // Never replaced: what was kept under it would be lost for good.
        qCWarning(lcStorage) << "La clave local guardada no es legible";
        co_return std::nullopt;
    }
    const QString nueva = cache_cipher::nuevaClave();
    auto escribiendo = store.write(kClave, nueva);
    co_await std::move(escribiendo);
    // Decoded from the stored text, so the first run holds the same bytes a later read will give.
    co_return cache_cipher::claveDe(nueva);
}

}  // namespace

QCoro::Task<bool> preparar() {
    ClaveLocalCarga& carga = claveLocalCarga();
    while (carga.cargando) co_await qCoro(&carga, &ClaveLocalCarga::terminada);
    if (carga.secreto) co_return true;
    carga.cargando = true;
    const quint64 generacion = carga.generacion;
    std::optional<QByteArray> secreto;
    // A failed store must not leave this coroutine by exception: the flag would stay set and the
    // waiting calls would never wake.
    try {
        auto cargando = leerOCrearClaveLocal();
        secreto = co_await std::move(cargando);
    } catch (const std::exception& e) {
        qCWarning(lcStorage) << "Almacén seguro no disponible para la clave local:" << e.what();
    }
    // When olvidar ran during the load, the result is dropped and this call answers false, though
    // the store has the secret.
    if (generacion == carga.generacion) carga.secreto = secreto;
    // Cleared before the signal, so that a woken call finds the flag down and leaves its loop.
    carga.cargando = false;
    Q_EMIT carga.terminada();
    co_return carga.secreto.has_value();
}

std::optional<QByteArray> para(QByteArrayView uso) {
    const std::optional<QByteArray>& secreto = claveLocalCarga().secreto;
    if (!secreto) return std::nullopt;
    // HMAC-SHA256 keyed with the secret: the same use gives the same key after a restart, and a
    // derived key does not reveal the secret.
    return QMessageAuthenticationCode::hash(uso.toByteArray(), *secreto, QCryptographicHash::Sha256);
}

void olvidar() {
    ClaveLocalCarga& carga = claveLocalCarga();
    carga.secreto.reset();
    ++carga.generacion;
}

}  // namespace ClaveLocal

#include "clave_local.moc"
