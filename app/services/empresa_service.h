#pragma once

#include <QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>
#include <type_traits>
#include <variant>
#include <vector>

#include "models/empresa.h"
#include "services/auth_service.h"
#include "services/http/service_result.h"

// The texts of a company as the forms send them; an empty field travels as
// "" (never null, never left out).
struct EmpresaDatos {
    QString nombre;
    QString nit;
    QString direccion;
    QString ciudad;
    QString pais;
    QString telefono;
};

// Companies the consultant's clients belong to. Never throws: every
// operation answers success with its data, or a failure whose
// `errorMessage` is the Spanish text (no error code). Token and consultant
// id come from the session, never from the caller.
class EmpresaService {
public:
    EmpresaService();
    EmpresaService(QString baseUrl, AuthService authService);

    QCoro::Task<ServiceResultOf<std::vector<Empresa>>> obtenerEmpresas();
    QCoro::Task<ServiceResultOf<Empresa>> obtenerEmpresaPorId(qint64 id);
    QCoro::Task<ServiceResultOf<Empresa>> crearEmpresa(EmpresaDatos datos);
    QCoro::Task<ServiceResultOf<Empresa>> actualizarEmpresa(qint64 id, EmpresaDatos datos);
    // Success carries no data.
    QCoro::Task<ServiceResultOf<std::monostate>> eliminarEmpresa(qint64 id);

    // The request body: the six texts and "consultora" as a bare id.
    static nlohmann::ordered_json requestBody(const EmpresaDatos& datos, qint64 consultoraId);

    // The result as a map of exactly "success", "data" (null on failure and
    // for a deletion) and "errorMessage" (null on success).
    template <typename T>
    static nlohmann::ordered_json resultMap(const ServiceResultOf<T>& r) {
        nlohmann::ordered_json out;
        out["success"] = r.success;
        out["data"] = nullptr;
        if (r.success && r.data) {
            if constexpr (std::is_same_v<T, Empresa>) {
                out["data"] = r.data->toJson();
            } else if constexpr (std::is_same_v<T, std::vector<Empresa>>) {
                out["data"] = nlohmann::ordered_json::array();
                for (const Empresa& e : *r.data) out["data"].push_back(e.toJson());
            }
        }
        out["errorMessage"] =
            r.success ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(r.errorMessage.toStdString());
        return out;
    }

private:
    QString m_baseUrl;
    AuthService m_authService;
};
