#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "models/tarea.h"
#include "services/auth_service.h"
#include "services/http/service_result.h"

// A task of the pending list, read with Tarea::fromListJson; `completa`
// tells whether the strict reader takes the record too, as the editor needs.
struct TareaPendiente {
    Tarea tarea;
    bool completa = false;
};

// One page of the pending-task list, each client read from the object the
// enrichment put there; `total` is the backend's count for the same filter
// (0 when it could not be read).
struct TareasPendientesPageResult {
    std::vector<TareaPendiente> items;
    qint64 total = 0;
};

// The consultant's follow-up tasks. Thrown failures are ServiceException
// with the operation's Spanish text; transport failures reach the caller
// unchanged. Keeps no state; every call reads the session afresh.
class TareaService {
public:
    static constexpr int kPageSize = 40;

    TareaService();
    TareaService(QString baseUrl, AuthService authService);

    QCoro::Task<TareasPendientesPageResult> getTareasPendientes(QString token, QDateTime inicio, QDateTime fin,
                                                                int offset);
    // Oldest first.
    QCoro::Task<std::vector<Tarea>> consultarTareasPorCliente(qint64 idCliente);
    // A refused create is a result, not a failure.
    QCoro::Task<ServiceResultOf<Tarea>> crearTarea(Tarea tarea);
    // Whether a task named `nombre` of the receipt `idPedido` is stored: a
    // create whose answer was lost may have been.
    QCoro::Task<bool> existeTareaDePedido(qint64 idPedido, QString nombre);
    QCoro::Task<Tarea> editarTarea(Tarea tarea);
    QCoro::Task<> eliminarTarea(qint64 id);

    // "fecha_gte=…&fecha_lte=…&estado_ne=lista&estado_ne=anulada&estado_ne=cancelada&consultora.id=…"
    static QString tareasPendientesFilterQuery(QDateTime inicio, QDateTime fin, qint64 consultoraId);
    // The ISO 8601 form, percent-encoded as a query value ("T00%3A00%3A00.000Z").
    static QString encodeIso(QDateTime fecha);
    // Puts a client object into every task's "cliente": a placeholder for a
    // task without one, the looked-up client for a bare id (each id once,
    // all look-ups at the same time), a placeholder for a failed look-up.
    static QCoro::Task<std::vector<nlohmann::ordered_json>> enrichTareasClientes(
        std::vector<nlohmann::ordered_json> tareas, QString baseUrl, QString token);
    // The client object of GET /clientes/{id}, or none.
    static QCoro::Task<std::optional<nlohmann::ordered_json>> fetchClienteMap(QString baseUrl, QString token,
                                                                              qint64 id);
    // Deciphers a task's flagged client object in place, as the client
    // reader does (plain objects and placeholders stay as they are).
    static void descifrarClienteDeTarea(nlohmann::ordered_json& tarea);
    // What create and change send: the task's JSON form with the client and
    // the consultant by id only, never their personal data.
    static nlohmann::ordered_json requestBody(const Tarea& tarea);

private:
    QString m_baseUrl;
    AuthService m_authService;
};

// The stored words of a task and the order in which the forms offer them.
namespace TareaVocabulario {

struct Opcion {
    QString valor;  // stored word
    QString etiqueta;
};

std::vector<Opcion> tipos();         // create form
std::vector<Opcion> tiposEdicion();  // edit form
std::vector<Opcion> categoriasCliente();
std::vector<Opcion> categoriasClienteEdicion();
std::vector<Opcion> categoriasProspecto();    // both forms
std::vector<Opcion> estadosCliente();         // create form: with "completada"
std::vector<Opcion> estadosClienteEdicion();  // edit form: with "reprogramada"
std::vector<Opcion> estadosProspecto();       // both forms
std::vector<Opcion> resultados();             // both forms
inline const QString kResultadoPorDefecto = QStringLiteral("neutro");

// "lista", "anulada" and "cancelada" close a task; any other state, or
// none, leaves it open.
bool esEstadoCerrado(const std::optional<QString>& estado);

}  // namespace TareaVocabulario
