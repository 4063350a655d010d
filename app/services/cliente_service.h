#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "models/cliente.h"
#include "services/auth_service.h"

// The values a client form sends. `esProspecto` is read by createCliente
// only (an update never changes the prospect flag).
struct ClienteDatos {
    QString nombres;
    QString apellidos;
    QString celular;
    QString email;
    QString tipoDocumento;
    QString documento;
    QString direccion;
    QString barrio;
    QString ciudad;
    QString genero;
    std::optional<QDateTime> cumple;
    std::optional<qint64> idEmpresa;
    std::optional<bool> esProspecto;
    std::optional<QString> tipoPiel;
    std::optional<QString> necesidad;
    std::optional<bool> skinAnalizer;
    std::optional<bool> hizoFacial;
};

// One page of the cached client list. `totalRecibidosAPI` is the number of
// rows in this page, not the list's length.
struct ClientesPage {
    std::vector<Cliente> clientes;
    int totalRecibidosAPI = 0;
};

// The client service: the only code that talks to "/clientes" and
// "/referidos". Thrown failures are ServiceException with the operation's
// Spanish text.
//
// The process-wide client list below is shared by every instance: the
// signed-in consultant's clients (neither deleted nor prospects), sorted by
// name, and the consultant they were loaded for. A lookup reuses the list
// only while that id is the signed-in consultant's; sign-out and every
// change to clients through this service drop both.
//
// Every operation is a coroutine that copies what it needs before its first
// wait, so the instance may be gone before the answer arrives. Build
// arguments such as ClienteDatos as named locals, never as a braced
// temporary inside the co_await expression.
class ClienteService {
public:
    static std::optional<std::vector<Cliente>> s_cachedClientes;
    static std::optional<qint64> s_cachedClientesConsultoraId;

    static void clearClientesCache() {
        s_cachedClientes.reset();
        s_cachedClientesConsultoraId.reset();
    }

    static constexpr int kPageSize = 20;

    ClienteService();
    ClienteService(QString baseUrl, AuthService authService);

    // --- From the cached list -------------------------------------------
    QCoro::Task<ClientesPage> getClientes(QString token, int limit, int page);
    QCoro::Task<std::vector<Cliente>> buscarClientes(QString query, QString token, int limit, int page = 1);
    // A copy: changes to it do not reach the cache.
    QCoro::Task<std::vector<Cliente>> getAllClientes(QString token);

    // --- From the backend every time --------------------------------------
    QCoro::Task<qint64> getTotalClientes(QString token);
    QCoro::Task<std::vector<Cliente>> getProspectos(QString token, int page);
    // Matches the deciphered names of every prospect, sorted by name, pages
    // of 20.
    QCoro::Task<std::vector<Cliente>> buscarProspectos(QString query, QString token, int page);
    // The first 100 clients and prospects by deciphered name.
    QCoro::Task<std::vector<Cliente>> getClientesConProspectosLimitados(QString token);
    QCoro::Task<std::vector<Cliente>> getTodosLosProspectos(QString token);
    QCoro::Task<std::vector<Cliente>> getReferidosPorCliente(qint64 idCliente, QString token);
    // Never throws: an empty list on any failure.
    QCoro::Task<std::vector<Cliente>> getReferidoresDeProspecto(qint64 idProspecto, QString token);
    // Never throws: none on any failure.
    QCoro::Task<std::optional<Cliente>> getClienteById(qint64 id, QString token);
    // The client who referred `idProspecto` (its first referral's "refiere",
    // read whole by its id). Never throws: none on any failure.
    QCoro::Task<std::optional<Cliente>> getClienteReferidor(qint64 idProspecto, QString token);

    // --- Writes -----------------------------------------------------------
    QCoro::Task<Cliente> createCliente(ClienteDatos datos, QString token);
    QCoro::Task<Cliente> updateCliente(qint64 id, ClienteDatos datos, QString token);
    QCoro::Task<> eliminarCliente(qint64 id, QString token);
    QCoro::Task<> deleteCliente(qint64 id, QString token);
    QCoro::Task<> crearReferido(QDateTime fecha, Cliente prospecto, Cliente referidor, QString token);
    QCoro::Task<bool> actualizarEstadoReferido(QString estado, qint64 id, QString token);
    QCoro::Task<Cliente> convertirProspectoEnCliente(qint64 id, QString token);
    // Makes the client a prospect again ("pendiente"); throws
    // "Error al devolver a prospecto: " + the refusal, and drops the cached list.
    QCoro::Task<> devolverAProspecto(qint64 id, QString token);

    // --- Local rules --------------------------------------------------------
    // "nombres apellidos", trimmed and lower-cased.
    static QString nombreKey(const Cliente& c);
    // Sorts by the name key, computing each key once.
    static void sortByNombre(std::vector<Cliente>& clientes);
    // `q` already trimmed and folded (Busqueda::plegar).
    static bool clienteCoincideBusqueda(const Cliente& c, const QString& q);
    // Neither deleted nor a prospect.
    static bool esClienteDeLista(const Cliente& c);
    // Not deleted, and a prospect or a converted prospect.
    static bool cuentaComoProspecto(const Cliente& c);

    // The create and update bodies before enciphering (tests read them).
    static nlohmann::ordered_json createBody(const ClienteDatos& datos, qint64 consultoraId);
    static nlohmann::ordered_json updateBody(const ClienteDatos& datos, qint64 consultoraId);

private:
    QString m_baseUrl;
    AuthService m_authService;
};
