#pragma once

// List answers read through the fast reader of models/json_fast.h: the
// large lists (invoices, stock, catalogue). Api::listOf reads the small ones.

#include <QString>

#include <optional>
#include <string_view>
#include <vector>

#include "models/json_fast.h"
#include "services/http/http_client.h"
#include "services/http/service_exception.h"

namespace Api {

// The body read as a list of records (`T::fromJson`'s rules on each
// element); nullopt when the body is JSON but no list; FormatException when
// it is not JSON, as HttpResponse::json() throws it.
template <typename T>
std::optional<std::vector<T>> recordList(const HttpResponse& response) {
    try {
        return models::readRecordList<T>(std::string_view(response.body.constData(), size_t(response.body.size())));
    } catch (const nlohmann::json::parse_error&) {
        throw FormatException(QStringLiteral("La respuesta no es JSON válido"));
    }
}

// The same as Api::listOf: FormatException("Se esperaba una lista de " +
// what) when the body is no list.
template <typename T>
std::vector<T> recordListOf(const HttpResponse& response, const QString& what) {
    std::optional<std::vector<T>> list = recordList<T>(response);
    if (!list) throw FormatException(QStringLiteral("Se esperaba una lista de ") + what);
    return *std::move(list);
}

}  // namespace Api
