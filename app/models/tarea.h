#pragma once

// Follow-up task record, collection "/tareas".

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "models/cliente.h"
#include "models/consultora.h"
#include "models/json_read.h"

struct Tarea {
    qint64 id = 0;                           // required
    QDateTime fecha;                         // required
    QString nombre;                          // required
    QString tipo;                            // required
    QString estado;                          // required
    std::shared_ptr<const Cliente> cliente;  // required, nested; compared by identity
    Consultora consultora;                   // required, nested
    QString categoria;                       // required
    std::optional<QString> resultado;
    QString descripcion;             // required
    std::optional<qint64> idPedido;  // the task flows write 0 when there is none
    std::optional<QString> numeroPedido;

    static Tarea fromJson(const models::Json& json);
    // The pending list's reading, which never fails: the list shows records
    // the strict reader refuses (one without "descripcion", say). A missing
    // or unreadable value stays empty (id 0, an invalid date); "fecha" keeps
    // the date and time as written, whatever offset follows; a client object
    // the client reader refuses keeps its names as they came.
    static Tarea fromListJson(const models::Json& json);
    models::Json toJson() const;  // 12 keys; the client by its writer (plain values)

    // A new task in which the six values replace the old ones; "id",
    // "fecha", "cliente" (the same record), "consultora", "idPedido" and
    // "numeroPedido" are copied unchanged.
    Tarea copyWith(QString categoria, QString descripcion, QString estado, QString nombre,
                   std::optional<QString> resultado, QString tipo) const;

    // Value equality over the twelve fields; the client by identity (client
    // records have no value equality), the consultant by value.
    bool operator==(const Tarea& other) const;
    size_t hashValue() const;
};

inline size_t qHash(const Tarea& t, size_t seed = 0) { return models::hashCombine(seed, t.hashValue()); }

template <>
struct std::hash<Tarea> {
    size_t operator()(const Tarea& t) const noexcept { return t.hashValue(); }
};
