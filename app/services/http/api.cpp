#include "services/http/api.h"

namespace Api {

const HttpResponse& expect(const HttpResponse& response, const QString& prefix, std::initializer_list<int> accepted) {
    response.throwIfTransportError();
    for (const int status : accepted)
        if (response.status == status) return response;
    throw ServiceException(prefix + QString::number(response.status));
}

}  // namespace Api
