#pragma once

#include <optional>
#include <vector>

#include "models/cliente.h"

// The client service. The process-wide client list below is shared by every
// instance: the signed-in consultant's clients (neither deleted nor
// prospects) and the consultant they were loaded for. A lookup may reuse
// the list only while that id is the signed-in consultant's; sign-out and
// every change to clients drop both.
class ClienteService {
public:
    static std::optional<std::vector<Cliente>> s_cachedClientes;
    static std::optional<qint64> s_cachedClientesConsultoraId;

    static void clearClientesCache() {
        s_cachedClientes.reset();
        s_cachedClientesConsultoraId.reset();
    }
};
