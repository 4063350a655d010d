#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace testsupport {

namespace detail {

template <typename T>
struct AwaitState {
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};
    QPointer<QEventLoop> loop;
};

// A free coroutine, not a lambda: its parameters live in its own frame, so a
// task that ends after await() gave up writes into the shared state, which
// it keeps alive, and finds the loop gone.
template <typename T>
QCoro::Task<> runInto(QCoro::Task<T> task, std::shared_ptr<AwaitState<T>> state) {
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            state->result.emplace(co_await std::move(task));
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop) state->loop->quit();
}

}  // namespace detail

// Runs a task to its end on a nested event loop and gives back its value or
// rethrows its exception. QCoro::waitFor loses exceptions thrown before the
// first suspension and then waits forever; this does not. After a time-out
// the task keeps running on its own and its late result is dropped.
template <typename T>
T await(QCoro::Task<T> task, int timeoutMs = 30000) {
    QEventLoop loop;
    auto state = std::make_shared<detail::AwaitState<T>>();
    state->loop = &loop;
    auto running = detail::runInto<T>(std::move(task), state);
    if (!state->done) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!state->done) throw std::runtime_error("la tarea no terminó a tiempo");
    if (state->error) std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>) return std::move(*state->result);
}

}  // namespace testsupport
