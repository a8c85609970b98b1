/*
 * Holds a flat list of rows for QML and turns each replacement list into the smallest single span
 * of removals and insertions that the keys allow. Views learn of structural changes first, then of
 * changed values row by row, and last of a changed count.
 */
#include "SettingsListModel.h"

#include <algorithm>

namespace glimmora {

SettingsListModel::SettingsListModel(QObject* parent)
    : QAbstractListModel(parent)
{ }

void SettingsListModel::setRows(std::vector<Row> rows)
{
    const std::size_t oldCount = m_rows.size();
    const std::size_t newCount = rows.size();
    const std::size_t shorter = std::min(oldCount, newCount);
    // Going from keys A B C D to A X D gives head 1 and tail 1, so rows 1 to 2 are removed and one
    // row is inserted at 1.
    std::size_t head = 0;
    while (head < shorter && m_rows[head].key == rows[head].key)
        ++head;
    std::size_t tail = 0;
    // Limited to what the head left over, so no row counts twice. From A A to A, head is 1 and
    // tail must stay 0; a tail of 1 would make the unsigned newMiddle wrap around.
    while (tail < shorter - head && m_rows[oldCount - 1 - tail].key == rows[newCount - 1 - tail].key)
        ++tail;

    const std::size_t oldMiddle = oldCount - head - tail;
    const std::size_t newMiddle = newCount - head - tail;
    // A span of the same length (a list replaced by a restore) is updated in place like the kept rows.
    const std::size_t inPlace = oldMiddle == newMiddle ? oldMiddle : 0;
    if (oldMiddle != newMiddle) {
        if (oldMiddle > 0) {
            beginRemoveRows({}, int(head), int(head + oldMiddle - 1));
            m_rows.erase(
                m_rows.begin() + std::ptrdiff_t(head), m_rows.begin() + std::ptrdiff_t(head + oldMiddle));
            endRemoveRows();
        }
        if (newMiddle > 0) {
            beginInsertRows({}, int(head), int(head + newMiddle - 1));
            m_rows.insert(m_rows.begin() + std::ptrdiff_t(head),
                std::make_move_iterator(rows.begin() + std::ptrdiff_t(head)),
                std::make_move_iterator(rows.begin() + std::ptrdiff_t(head + newMiddle)));
            endInsertRows();
        }
    }

    // Both lists now have the same length and line up by position. Inserted rows must be skipped,
    // since their sources in rows were moved from and comparing would overwrite them with emptied
    // strings.
    const std::size_t keptEnd = head + inPlace;
    for (std::size_t i = 0; i < newCount; ++i) {
        if (i >= keptEnd && i < head + newMiddle)
            continue; // inserted above
        if (m_rows[i] == rows[i])
            continue;
        m_rows[i] = std::move(rows[i]);
        const QModelIndex at = index(int(i));
        Q_EMIT dataChanged(at, at);
    }
    if (oldCount != newCount)
        Q_EMIT countChanged();
}

int SettingsListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant SettingsListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows[std::size_t(index.row())];
    switch (Role(role)) {
    case KeyRole:
        return row.key;
    case LabelRole:
        return row.label;
    case DetailRole:
        return row.detail;
    case EmojiRole:
        return row.emoji;
    case TooltipRole:
        return row.tooltip;
    case IsNsfwRole:
        return row.isNsfw;
    case IsEnabledRole:
        return row.isEnabled;
    }
    // A role outside the enum ends here with an invalid QVariant.
    return {};
}

QHash<int, QByteArray> SettingsListModel::roleNames() const
{
    return {{KeyRole, "key"}, {LabelRole, "label"}, {DetailRole, "detail"}, {EmojiRole, "emoji"},
        {TooltipRole, "tooltip"}, {IsNsfwRole, "isNsfw"}, {IsEnabledRole, "isEnabled"}};
}

} // namespace glimmora
