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

bool accepted(const HttpResponse& response, std::initializer_list<int> statuses) {
    response.throwIfTransportError();
    for (const int status : statuses)
        if (response.status == status) return true;
    return false;
}

}  // namespace Api
