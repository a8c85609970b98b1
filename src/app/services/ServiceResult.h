#pragma once

#include <optional>
#include <QString>
#include <utility>

namespace glimmora {

// Why a Google operation failed. `raised` marks the errors the system raises itself (with a Hungarian
// message); those read "Exception: {message}" wherever an error's text is shown.
struct ServiceError
{
    QString message;
    bool raised = false;

    [[nodiscard]] QString text() const { return raised ? QStringLiteral("Exception: ") + message : message; }
};

// The value of an operation that can fail, or its error. Crosses subsystem boundaries instead of exceptions.
template<typename T> class [[nodiscard]] Result
{
public:
    // A failure without a cause; only so that coroutine plumbing can default-construct a result.
    Result()
        : m_error {QStringLiteral("No result"), false}
    { }
    Result(T value)
        : m_value(std::move(value))
    { }
    Result(ServiceError error)
        : m_error(std::move(error))
    { }
    static Result raised(QString message) { return Result(ServiceError {std::move(message), true}); }
    static Result failed(QString message) { return Result(ServiceError {std::move(message), false}); }

    [[nodiscard]] bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    [[nodiscard]] const T& value() const& { return *m_value; }
    [[nodiscard]] T& value() & { return *m_value; }
    [[nodiscard]] T&& value() && { return std::move(*m_value); }
    const T* operator->() const { return &*m_value; }
    const T& operator*() const { return *m_value; }
    // Empty when the operation succeeded.
    [[nodiscard]] const ServiceError& error() const { return m_error; }

private:
    std::optional<T> m_value;
    ServiceError m_error;
};

} // namespace glimmora
