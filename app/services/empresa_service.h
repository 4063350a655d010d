#pragma once

#include <QCoroTask>
#include <QString>

#include "services/auth_service.h"
#include "services/http/service_result.h"

// Companies the consultant's clients belong to.
class EmpresaService {
public:
    EmpresaService();
    EmpresaService(QString baseUrl, AuthService authService);

    // {"success", "data" (the company's JSON form), "errorMessage"}; never
    // throws.
    QCoro::Task<ServiceResult> obtenerEmpresaPorId(qint64 id);

private:
    QString m_baseUrl;
    AuthService m_authService;
};
