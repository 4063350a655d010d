#include "services/notification_service.h"

QCoro::Task<> NotificationService::initialize() { co_return; }
