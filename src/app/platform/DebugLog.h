#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

Q_DECLARE_LOGGING_CATEGORY(lcGlimmora)

namespace glimmora {

// One English line per event. Never pass a secret or a token.
void debugLog(const QString& line);

// Collects the lines logged while it lives, so tests can assert on them.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    [[nodiscard]] QStringList lines() const;
    [[nodiscard]] bool contains(const QString& fragment) const;
    [[nodiscard]] int count(const QString& fragment) const;
    void clear();

private:
    friend void debugLog(const QString& line);
    QStringList m_lines;
    LogCapture* m_previous = nullptr;
};

} // namespace glimmora
