#pragma once

#include <QString>

namespace glimmora {

class StandardDirectories
{
public:
    virtual ~StandardDirectories() = default;
    // Per-user data: ~/.local/share
    [[nodiscard]] virtual QString documentsDirectory() const;
    // Per-user cache, never a shared /tmp where other users could read or plant pictures: ~/.cache/glimmora
    [[nodiscard]] virtual QString temporaryDirectory() const;
};

// Both directories under one root; for tests.
class FixedDirectories : public StandardDirectories
{
public:
    explicit FixedDirectories(QString root)
        : m_root(std::move(root))
    { }
    [[nodiscard]] QString documentsDirectory() const override
    {
        return m_root + QStringLiteral("/documents");
    }
    [[nodiscard]] QString temporaryDirectory() const override { return m_root + QStringLiteral("/cache"); }

private:
    QString m_root;
};

} // namespace glimmora
