#pragma once

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <vector>

#include "models/json_read.h"

// What a receipt action still owes after a failure: a stock movement, the
// receipt's total or balance worked out again, its follow-up calls. Each
// step is written here before the write that makes it due and taken out in
// the same turn as it is done, so it happens once across a failure, a retry
// and a restart of the program. Kept in the preferences with ids, amounts,
// dates and her notes, enciphered as the sales caches are (crypto/cache_cipher.h)
// under a key made from the installation's secret (ClaveLocal), which
// outlives a sign-out as the steps do.
//
// The calls below are synchronous and need the secret loaded: `abrir` loads
// it, started with the program and awaited by each receipt action. Until then
// an enciphered list reads as empty and a write throws PreferencesError (so
// an action stops before the write that would make a step due). An older
// plain list is still read, and is enciphered at the next write; a list
// that cannot be deciphered is kept aside, never written over.
//
// A step may wait on what the stored receipt shows ("cuando"): a stock
// return of an annulment is due only once the receipt is stored as
// "Anulado". A step whose condition the stored receipt does not meet, while
// no action of this run is writing it, was never made due and is dropped.
class RecibosPendientes : public QObject {
    Q_OBJECT
public:
    using Json = models::Json;

    struct Paso {
        QString id;
        qint64 factura = 0;
        QString tipo;  // "stock", "total", "saldo", "tareas"
        Json datos = Json::object();
        Json cuando = Json::object();  // empty: due now
    };

    static RecibosPendientes& instance();

    // Loads the secret; an older plain list is then written enciphered, one
    // that cannot be read is set aside, and `cambiado` tells each receipt
    // with steps. Never throws.
    static QCoro::Task<> abrir();
    // Where lists that could not be read are kept (a JSON list of the texts
    // as they were stored).
    static const QString kIlegibles;  // "recibos_pendientes_ilegibles"

    std::vector<Paso> de(qint64 factura) const;
    std::vector<Paso> todos() const;
    bool hayDe(qint64 factura) const;

    // Writes the step (a new id when it has none) and answers its id.
    QString anotar(Paso paso);
    void actualizar(const Paso& paso);
    // Taken out before the step is done; throws PreferencesError when that
    // cannot be written, and the step then stays owed.
    void quitar(const QString& id);

    // Steps of an action that is still running: never dropped meanwhile.
    void enCurso(const QString& id, bool activo);
    bool estaEnCurso(const QString& id) const { return m_enCurso.contains(id); }

Q_SIGNALS:
    void cambiado(qint64 factura);

private:
    std::vector<Paso> leer() const;
    // Throws PreferencesError without the secret or when it cannot be written.
    void escribir(const std::vector<Paso>& pasos);

    QSet<QString> m_enCurso;
};
