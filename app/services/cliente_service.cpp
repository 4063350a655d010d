#include "services/cliente_service.h"

std::optional<std::vector<Cliente>> ClienteService::s_cachedClientes;
std::optional<qint64> ClienteService::s_cachedClientesConsultoraId;
