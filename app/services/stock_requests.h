#pragma once

// A request shape the cost and order services share.

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include "services/http/http_client.h"
#include "services/http/service_result.h"

namespace stock_requests {

// DELETE `url` with the token: 200 is success with "data" null; any other
// answer is read by `rechazo` (a callable taking the response).
template <typename Rechazo>
QCoro::Task<ServiceResult> eliminar(QUrl url, QString token, Rechazo rechazo) {
    const HttpResponse response = co_await Http::del(url, Http::authHeaders(token));
    response.throwIfTransportError();
    // Gone already (a try whose answer was lost): deleted, as asked.
    if (response.status == 200 || response.status == 204 || response.status == 404) {
        ServiceResult done = ServiceResult::ok();
        done.with("data", nullptr);
        co_return done;
    }
    co_return rechazo(response);
}

}  // namespace stock_requests
