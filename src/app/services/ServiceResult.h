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
    // The HTTP status of a Google answer that was refused (0: none arrived) and its Retry-After.
    int status = 0;
    std::optional<int> retryAfterSecs;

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

// Why a cloud picture could not be had.
enum class FetchFailure {
    None,
    NotFound, // 404: the file (or its folder) is gone
    RateLimited, // 429
    SignedOut, // nobody is signed in, or Google refused the account
    Unreachable, // no complete answer, or a 5xx
    TimedOut, // the wait for the download was given up
    Other,
};

// A cloud picture's local file, or why there is none.
struct CloudFetch
{
    std::optional<QString> file;
    FetchFailure failure = FetchFailure::None;
    std::optional<int> retryAfterSecs;
};

// The kind of a refused or failed Google answer.
[[nodiscard]] inline FetchFailure fetchFailureOf(const ServiceError& error)
{
    if (error.status == 0)
        return FetchFailure::Unreachable;
    if (error.status == 404)
        return FetchFailure::NotFound;
    if (error.status == 429)
        return FetchFailure::RateLimited;
    if (error.status == 401)
        return FetchFailure::SignedOut;
    if (error.status >= 500)
        return FetchFailure::Unreachable;
    return FetchFailure::Other;
}

} // namespace glimmora
