#pragma once

// moc cannot read the standard coroutine header, and needs nothing from here.
#ifndef Q_MOC_RUN
#include <coroutine>
#include <utility>

namespace glimmora {

// Lets one coroutine wait until a dialog closes. A queued signal would resume it only on a later turn of the
// event loop, and never when its sender is destroyed first; this resumes the waiter at once, and the owner
// releases it when it goes away, so no flow stays suspended for ever.
class DialogClosing
{
public:
    DialogClosing() = default;
    DialogClosing(const DialogClosing&) = delete;
    DialogClosing& operator=(const DialogClosing&) = delete;
    ~DialogClosing() { release(); }

    struct Awaiter
    {
        DialogClosing* closing;
        [[nodiscard]] bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { closing->m_waiter = waiter; }
        void await_resume() const noexcept { }
    };
    // One waiter at a time: the owner releases an earlier one before a new wait.
    [[nodiscard]] Awaiter wait() { return Awaiter {this}; }
    void release()
    {
        if (auto waiter = std::exchange(m_waiter, {}))
            waiter.resume();
    }

private:
    std::coroutine_handle<> m_waiter;
};

} // namespace glimmora

#endif
