#pragma once

#include <QCoroTask>

// Push notifications. The desktop has no push channel; the full service
// (token, opened notifications) builds on this entry point.
class NotificationService {
public:
    static QCoro::Task<> initialize();
};
