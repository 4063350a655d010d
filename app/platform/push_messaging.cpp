/*
 * Answers a request for the desktop's token with an error.
 */
#include "platform/push_messaging.h"

QCoro::Task<std::optional<QString>> DesktopPushMessaging::getToken() {
    throw PushMessagingUnavailable("mensajería push no disponible en esta plataforma");
    // Makes this a coroutine, so the exception reaches the awaiter.
    co_return std::nullopt;
}
