/*
 * Runs the folder picker as one awaited call: pick() takes over the given selection, starts the
 * root listing and suspends until close() or the destructor releases it, then returns the
 * selection or nothing. Two counters settle what is stale: m_loadToken outdates a listing still
 * under way, m_pickToken a waiting pick(). The row and chip models hold no folders of their own
 * but read the picker's, so a change there has to be announced through them.
 */
#include "FolderPickerModalState.h"

#include "services/DriveService.h"

#include <algorithm>

namespace glimmora {

namespace {

// Drive accepts this alias in place of the top folder's real id.
const QString kRoot = QStringLiteral("root");

} // namespace

FolderPickerRows::FolderPickerRows(FolderPickerModalState* picker)
    : QAbstractListModel(picker)
    , m_picker(picker)
{ }

int FolderPickerRows::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_picker->currentFolders().size());
}

QVariant FolderPickerRows::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DriveFile& folder = m_picker->currentFolders().at(index.row());
    const QString id = folder.id.value_or(QString());
    const auto& selection = m_picker->selectedFolders();
    // A folder without an id is not looked up at all, so it can never appear ticked or marked.
    const auto selected = folder.id ? selection.find(id) : selection.end();
    switch (role) {
    case FolderIdRole:
        return id;
    case NameRole:
        return folder.name.value_or(QString());
    case HasNameRole:
        return folder.name.has_value();
    case TickedRole:
        return selected != selection.end();
    case NsfwRole:
        return selected != selection.end() && selected->second.isNsfw;
    case CurrentRole:
        return index.row() == m_picker->currentRow();
    case PickerRole:
        return QVariant::fromValue(m_picker);
    default:
        return {};
    }
}

QHash<int, QByteArray> FolderPickerRows::roleNames() const
{
    return {{FolderIdRole, "folderId"}, {NameRole, "name"}, {HasNameRole, "hasName"}, {TickedRole, "ticked"},
        {NsfwRole, "isNsfw"}, {CurrentRole, "isCurrent"}, {PickerRole, "picker"}};
}

void FolderPickerRows::refresh()
{
    // Covers just the roles that follow the selection and the current row; ids and names change
    // with the level, which resets the model. An empty level has no first or last index to
    // announce.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {TickedRole, NsfwRole, CurrentRole});
}

FolderPickerChips::FolderPickerChips(FolderPickerModalState* picker)
    : QAbstractListModel(picker)
    , m_picker(picker)
{ }

int FolderPickerChips::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_picker->selectedFolders().size());
}

QVariant FolderPickerChips::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // The ordered map keeps its entries in insertion order, so a chip's row is its position in
    // this container.
    const DriveFolderInfo& info = m_picker->selectedFolders().values_container().at(index.row()).second;
    switch (role) {
    case FolderIdRole:
        return info.id;
    case NameRole:
        return info.name;
    case NsfwRole:
        return info.isNsfw;
    case PickerRole:
        return QVariant::fromValue(m_picker);
    default:
        return {};
    }
}

int FolderPickerChips::rowOf(const QString& folderId) const
{
    const auto& values = m_picker->selectedFolders().values_container();
    const auto it = std::find_if(
        values.begin(), values.end(), [&](const auto& entry) { return entry.first == folderId; });
    return it == values.end() ? -1 : int(it - values.begin());
}

QHash<int, QByteArray> FolderPickerChips::roleNames() const
{
    return {{FolderIdRole, "folderId"}, {NameRole, "name"}, {NsfwRole, "isNsfw"}, {PickerRole, "picker"}};
}

FolderPickerModalState::FolderPickerModalState(QObject* parent)
    : QObject(parent)
    , m_rows(new FolderPickerRows(this))
    , m_chips(new FolderPickerChips(this))
{ }

FolderPickerModalState::~FolderPickerModalState()
{
    // A pick() still waiting ends with no result.
    ++m_pickToken;
    // Resumes the waiter while the members still exist. QPointer is cleared only in QObject's own
    // destructor, so `self` in pick() still looks valid here; the raised token is what makes it
    // return nothing.
    m_closing.release();
}

QCoro::Task<std::optional<std::vector<DriveFolderInfo>>> FolderPickerModalState::pick(
    DriveService* drive, std::vector<DriveFolderInfo> selectedFolders)
{
    // Closing resumes the earlier waiter inside this call, so it sees m_confirmed as false before
    // the state below is rewritten.
    if (m_open)
        close(false);
    const quint64 token = ++m_pickToken;
    m_drive = drive;
    m_pathStack.clear();
    m_currentFolders.clear();
    m_selectedFolders.clear();
    for (DriveFolderInfo& info : selectedFolders) {
        const QString id = info.id;
        // A duplicate id keeps its first position but takes the later entry's name and mark.
        m_selectedFolders.insert_or_assign(id, std::move(info));
    }
    m_confirmed = false;
    m_currentRow = -1;
    m_rows->reset();
    m_chips->reset();
    m_open = true;
    Q_EMIT levelChanged();
    Q_EMIT selectionChanged();
    Q_EMIT currentRowChanged();
    Q_EMIT isOpenChanged();
    (void)_loadFolders(kRoot);

    QPointer<FolderPickerModalState> self(this);
    co_await m_closing.wait();
    // `self` comes first, since members may be read only while the picker lives. The token differs
    // when the destructor ended the wait; m_confirmed is false after a cancel or a replacing
    // pick().
    if (!self || m_pickToken != token || !m_confirmed)
        co_return std::nullopt;
    std::vector<DriveFolderInfo> result;
    result.reserve(m_selectedFolders.size());
    for (const auto& [id, info] : m_selectedFolders)
        result.push_back(info);
    co_return result;
}

FolderPickerModalState::Body FolderPickerModalState::body() const
{
    if (m_isLoadingFolders)
        return Body::Loading;
    if (!m_loadError.isEmpty())
        return Body::Error;
    return m_currentFolders.isEmpty() ? Body::Empty : Body::List;
}

QString FolderPickerModalState::levelName() const
{
    return m_pathStack.isEmpty() ? QString() : m_pathStack.last().name.value_or(QString());
}

bool FolderPickerModalState::levelHasName() const
{
    return !m_pathStack.isEmpty() && m_pathStack.last().name.has_value();
}

void FolderPickerModalState::setLoading(bool loading, const QString& error)
{
    m_isLoadingFolders = loading;
    m_loadError = error;
    Q_EMIT bodyChanged();
}

QCoro::Task<> FolderPickerModalState::_loadFolders(QString id)
{
    // A level opened later wins over a listing still under way.
    const quint64 token = ++m_loadToken;
    setLoading(true, QString());
    QPointer<FolderPickerModalState> self(this);
    QPointer<DriveService> drive = m_drive;
    if (!drive) {
        setLoading(false, QStringLiteral("Exception: Drive API nincs bejelentkezve!"));
        co_return;
    }
    auto listed = co_await drive->listFolders(id);
    // After the wait the picker may be gone, closed or on another level; a stale answer then
    // writes nothing.
    if (!self || m_loadToken != token)
        co_return;
    if (!listed) {
        // The earlier level's folders stay behind the error.
        setLoading(false, listed.error().text());
        co_return;
    }
    m_currentFolders = std::move(listed).value();
    m_rows->reset();
    // Needs the new list in place, because the row is clamped against it. Going from row 0 to row
    // 0 sends no signal, but the reset has already made the view read the rows again.
    setCurrentRow(m_currentFolders.isEmpty() ? -1 : 0);
    // Comes last, so the body turns to the list only when the rows and the current row belong to
    // the new level.
    setLoading(false, QString());
}

void FolderPickerModalState::_openFolder(const DriveFile& folder)
{
    // A record without an id names no folder to list.
    if (!folder.id)
        return;
    // The path grows before the listing arrives, so the level name changes at once and a failed
    // listing can still be left with back. _loadFolders() takes the id by value, as `folder` may
    // point into the list it replaces.
    m_pathStack.append(folder);
    Q_EMIT levelChanged();
    (void)_loadFolders(*folder.id);
}

void FolderPickerModalState::_goBack()
{
    if (m_pathStack.isEmpty())
        return;
    // After the removal the last entry is the parent, which is listed anew: from A, B this lists
    // A; from A alone it lists the root.
    m_pathStack.removeLast();
    Q_EMIT levelChanged();
    (void)_loadFolders(m_pathStack.isEmpty() ? kRoot : m_pathStack.last().id.value_or(kRoot));
}

void FolderPickerModalState::_toggleFolder(const DriveFile& folder)
{
    if (!folder.id)
        return;
    const QString& id = *folder.id;
    if (m_selectedFolders.contains(id)) {
        _removeChip(id);
        return;
    }
    const QString name = folder.name.value_or(QStringLiteral("Mappa"));
    // Reads the chip count, so it must run before the insert: with two chips it announces row 2,
    // where the map appends the new key.
    m_chips->beginAppend();
    m_selectedFolders.insert({id, DriveFolderInfo {id, name, false}});
    m_chips->endAppend();
    m_rows->refresh();
    Q_EMIT selectionChanged();
}

void FolderPickerModalState::openFolder(int row)
{
    if (row >= 0 && row < m_currentFolders.size())
        _openFolder(m_currentFolders.at(row));
}

void FolderPickerModalState::toggleFolder(int row)
{
    if (row >= 0 && row < m_currentFolders.size()) {
        setCurrentRow(row);
        _toggleFolder(m_currentFolders.at(row));
    }
}

void FolderPickerModalState::toggleNsfw(const QString& folderId)
{
    auto it = m_selectedFolders.find(folderId);
    if (it == m_selectedFolders.end())
        return;
    // The map's iterators give read-only pairs; value() changes the entry in place, so the chip
    // keeps its position.
    it.value().isNsfw = !it.value().isNsfw;
    m_chips->rowChanged(m_chips->rowOf(folderId));
    m_rows->refresh();
    Q_EMIT selectionChanged();
}

void FolderPickerModalState::removeChip(const QString& folderId)
{
    _removeChip(folderId);
}

void FolderPickerModalState::_removeChip(const QString& folderId)
{
    const int row = m_chips->rowOf(folderId);
    if (row < 0)
        return;
    m_chips->beginRemove(row);
    // erase() closes the gap and keeps the order of the rest, which matches the single removed row
    // announced. An unordered erase would move the last chip into the gap.
    m_selectedFolders.erase(folderId);
    m_chips->endRemove();
    m_rows->refresh();
    Q_EMIT selectionChanged();
}

void FolderPickerModalState::setCurrentRow(int row)
{
    // Rows out of range are clamped, not refused: among five rows, -1 becomes 0 and 9 becomes 4.
    // Arrow moves rely on this at both ends.
    row = m_currentFolders.isEmpty() ? -1 : std::clamp(row, 0, int(m_currentFolders.size()) - 1);
    if (row == m_currentRow)
        return;
    m_currentRow = row;
    m_rows->refresh();
    Q_EMIT currentRowChanged();
}

void FolderPickerModalState::confirm()
{
    close(true);
}

void FolderPickerModalState::cancel()
{
    close(false);
}

void FolderPickerModalState::close(bool confirmed)
{
    if (!m_open)
        return;
    m_open = false;
    m_confirmed = confirmed;
    ++m_loadToken; // a listing still under way no longer matters
    Q_EMIT isOpenChanged();
    // Comes last because pick() continues inside this call: the flags must be final by now, and no
    // member is touched afterwards.
    m_closing.release();
}

void FolderPickerModalState::moveCurrentRow(int delta)
{
    // While loading or after an error m_currentFolders still holds the earlier level; without this
    // check the keys would act on rows that are not shown.
    if (body() == Body::List)
        setCurrentRow(m_currentRow + delta);
}

void FolderPickerModalState::toggleCurrentRow()
{
    if (body() == Body::List)
        toggleFolder(m_currentRow);
}

void FolderPickerModalState::openCurrentRow()
{
    if (body() == Body::List)
        openFolder(m_currentRow);
}

} // namespace glimmora
