/*
 * Writes each event line to the Qt logging category and, while a LogCapture exists, also appends
 * it to the one that g_capture points to. Captures nest like a stack through m_previous, so they
 * must be destroyed in reverse order of creation.
 */
#include "DebugLog.h"

Q_LOGGING_CATEGORY(lcGlimmora, "glimmora", QtInfoMsg)

namespace glimmora {

namespace {
LogCapture* g_capture = nullptr;
}

void debugLog(const QString& line)
{
    qCInfo(lcGlimmora).noquote() << line;
    // Independent of the category's filter: a line that logging rules silence is still captured.
    if (g_capture)
        g_capture->m_lines.append(line);
}

LogCapture::LogCapture()
    : m_previous(g_capture)
{
    g_capture = this;
}

LogCapture::~LogCapture()
{
    g_capture = m_previous;
}

QStringList LogCapture::lines() const
{
    return m_lines;
}

bool LogCapture::contains(const QString& fragment) const
{
    return count(fragment) > 0;
}

int LogCapture::count(const QString& fragment) const
{
    int n = 0;
    for (const QString& line : m_lines)
        n += line.contains(fragment) ? 1 : 0;
    return n;
}

void LogCapture::clear()
{
    m_lines.clear();
}

} // namespace glimmora
