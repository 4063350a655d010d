#include "platform/push_messaging.h"

namespace {
std::unique_ptr<PushMessaging>& slot() {
    static std::unique_ptr<PushMessaging> messaging;
    return messaging;
}
}  // namespace

PushMessaging& PushMessaging::instance() {
    if (!slot()) slot() = std::make_unique<DesktopPushMessaging>();
    return *slot();
}

void PushMessaging::setInstance(std::unique_ptr<PushMessaging> messaging) { slot() = std::move(messaging); }

QCoro::Task<std::optional<QString>> DesktopPushMessaging::getToken() {
    throw PushMessagingUnavailable("mensajería push no disponible en esta plataforma");
    co_return std::nullopt;
}
