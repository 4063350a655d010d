/*
 * Sorts responses into usable answers and exceptions, and prepares record bodies for writes. The
 * expect overloads and expectWithText go through accepted, which raises a transport failure before
 * answered compares the status, so a refusal text is built only for a response that carried one.
 * They return the reference they were given, so the response must outlive the result.
 */
#include "services/http/api.h"

namespace Api {

const HttpResponse& expect(const HttpResponse& response, const QString& prefix, std::initializer_list<int> statuses) {
    if (accepted(response, statuses)) return response;
    throw ServiceException(prefix + QString::number(response.status));
}

const HttpResponse& expectWithText(const HttpResponse& response, const QString& failure,
                                   std::initializer_list<int> statuses) {
    if (accepted(response, statuses)) return response;
    throw ServiceException(failure);
}

const HttpResponse& expect(const HttpResponse& response, const QString& prefix, std::initializer_list<int> statuses,
                           std::initializer_list<Refusal> refusals) {
    if (accepted(response, statuses)) return response;
    // The first entry with the status wins, and its reader goes before its fixed text. With only a
    // 404 entry, a 500 falls through to prefix + "500".
    for (const Refusal& refusal : refusals)
        if (refusal.status == response.status)
            throw ServiceException(refusal.fromBody ? refusal.fromBody(response.body) : refusal.text);
    throw ServiceException(prefix + QString::number(response.status));
}

const HttpResponse& expect(const HttpResponse& response, const QString& prefix, Failure failure,
                           std::initializer_list<int> statuses) {
    if (accepted(response, statuses)) return response;
    const QString status = QString::number(response.status);
    switch (failure) {
        case Failure::Body:
            throw ServiceException(prefix + response.text());
        case Failure::StatusAndBody:
            throw ServiceException(prefix + status + QStringLiteral(" - ") + response.text());
        case Failure::StatusAndStart:
            break;
    }
    QString start = response.text();
    // Exactly 280 UTF-16 units pass whole; 281 become the first 280 and an ellipsis.
    if (start.size() > 280) start = start.left(280) + QChar(0x2026);
    throw ServiceException(prefix + QStringLiteral("(") + status + QStringLiteral("): ") + start);
}

bool answered(const HttpResponse& response, std::initializer_list<int> statuses) {
    if (response.transportError) return false;
    for (const int status : statuses)
        if (response.status == status) return true;
    return false;
}

bool accepted(const HttpResponse& response, std::initializer_list<int> statuses) {
    response.throwIfTransportError();
    return answered(response, statuses);
}

nlohmann::ordered_json conRelacionesPorId(nlohmann::ordered_json body, std::initializer_list<const char*> keys) {
    using Json = nlohmann::ordered_json;
    // The value that replaces a relation: {"id":7,"name":"x"} gives 7 and {} gives null. No value
    // means leave it alone, as for a bare id or a record without an integer id.
    const auto idOf = [](const Json& v) -> std::optional<Json> {
        if (!v.is_object()) return std::nullopt;
        const auto id = v.find("id");
        if (id != v.end() && id->is_number_integer()) return *id;
        if (v.empty()) return Json(nullptr);
        return std::nullopt;
    };
    for (const char* key : keys) {
        // Only top-level keys are looked up, and an absent one is not added.
        const auto it = body.find(key);
        if (it == body.end()) continue;
        if (it->is_array()) {
            for (Json& element : *it)
                if (const auto id = idOf(element)) element = *id;
        } else if (const auto id = idOf(*it)) {
            *it = *id;
        }
    }
    return body;
}

}  // namespace Api
