#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace glimmora {

class SettingsScreenState;

// One entry of a list on the settings page (a local folder, a Photos group, a Drive folder, a ban, an
// override). Rows stay the same objects while their list keeps its length, so an entry keeps keyboard focus
// while it changes; the actions forward to the page's state with the row's position.
class SettingsRow : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings page")
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    Q_PROPERTY(QString emoji READ emoji NOTIFY changed)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY changed)
    Q_PROPERTY(bool isNsfw READ isNsfw NOTIFY changed)
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY changed)

public:
    enum class Kind { LocalFolder, PhotosGroup, DriveFolder, Ban, Override };

    SettingsRow(SettingsScreenState* owner, Kind kind, int index);

    struct Values
    {
        QString text;
        QString detail; // a second line, or the key of a curation record
        QString emoji;
        QString tooltip;
        bool isNsfw = false;
        bool isEnabled = true;
        bool operator==(const Values&) const = default;
    };
    void setValues(Values values);
    [[nodiscard]] const Values& values() const { return m_values; }

    [[nodiscard]] QString text() const { return m_values.text; }
    [[nodiscard]] QString detail() const { return m_values.detail; }
    [[nodiscard]] QString emoji() const { return m_values.emoji; }
    [[nodiscard]] QString tooltip() const { return m_values.tooltip; }
    [[nodiscard]] bool isNsfw() const { return m_values.isNsfw; }
    [[nodiscard]] bool isEnabled() const { return m_values.isEnabled; }

    // Flips the entry's Safe/NSFW flag.
    Q_INVOKABLE void toggleNsfw();
    // Removes the entry (unbans, drops the override).
    Q_INVOKABLE void remove();
    Q_INVOKABLE void setChecked(bool checked);
    Q_INVOKABLE void rename();

Q_SIGNALS:
    void changed();

private:
    QPointer<SettingsScreenState> m_owner;
    Kind m_kind;
    int m_index;
    Values m_values;
};

} // namespace glimmora
