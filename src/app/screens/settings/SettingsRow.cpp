/*
 * Keeps the displayed values of one settings entry and passes its actions to the page's state,
 * choosing the call by kind. Actions leave the stored values alone; new ones arrive through
 * setValues, which signals only real differences.
 */
#include "SettingsRow.h"

#include "SettingsScreenState.h"

#include <QQuickWindow>

namespace glimmora {

SettingsRow::SettingsRow(SettingsScreenState* owner, Kind kind, int index)
    : QObject(owner)
    , m_owner(owner)
    , m_kind(kind)
    , m_index(index)
{ }

void SettingsRow::setValues(Values values)
{
    if (values == m_values)
        return;
    m_values = std::move(values);
    Q_EMIT changed();
}

void SettingsRow::toggleNsfw()
{
    if (!m_owner)
        return;
    switch (m_kind) {
    case Kind::LocalFolder:
        m_owner->toggleLocalFolderNsfw(m_index);
        break;
    case Kind::PhotosGroup:
        m_owner->togglePhotosGroupNsfw(m_index);
        break;
    case Kind::DriveFolder:
        m_owner->toggleDriveFolderNsfw(m_index);
        break;
    // These kinds have no flag to flip here.
    case Kind::Ban:
    case Kind::Override:
        break;
    }
}

void SettingsRow::remove()
{
    if (!m_owner)
        return;
    switch (m_kind) {
    case Kind::LocalFolder:
        m_owner->removeLocalFolder(m_index);
        break;
    case Kind::PhotosGroup:
        m_owner->removePhotosGroup(m_index);
        break;
    case Kind::Ban:
        // Bans and overrides are addressed by the key held in detail, not by position.
        m_owner->unbanImage(m_values.detail);
        break;
    case Kind::Override:
        m_owner->clearItemNsfwOverride(m_values.detail);
        break;
    case Kind::DriveFolder:
        break;
    }
}

void SettingsRow::setChecked(bool checked)
{
    // A control that merely repeats the present value causes no call, so updating it from
    // isEnabled does not loop back into the settings.
    if (m_owner && m_kind == Kind::PhotosGroup && checked != m_values.isEnabled)
        m_owner->setPhotosGroupEnabled(m_index, checked);
}

void SettingsRow::rename()
{
    if (m_owner && m_kind == Kind::PhotosGroup)
        m_owner->_renamePhotosGroup(m_index);
}

} // namespace glimmora
