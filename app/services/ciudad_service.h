#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

#include "models/ciudad.h"
#include "services/http/query.h"

// City lookup, page by page. Thrown failures: ServiceException with the
// status, FormatException for an unreadable body, TransportException.
class CiudadService {
public:
    static constexpr int kPageSize = 20;

    CiudadService();
    explicit CiudadService(QString baseUrl);

    // Page `page` (from 1) of the cities of `pais`, filtered by name, any
    // case and any accents, when `query` has three characters or more.
    QCoro::Task<QList<Ciudad>> getCiudades(QString token, int page, std::optional<QString> pais, QString query);

    // The query of a page of `getCiudades`, in order; a search reads every
    // page of it.
    static Query buildQuery(int page, const std::optional<QString>& pais);

private:
    QString m_baseUrl;
};
