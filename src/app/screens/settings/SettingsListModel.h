#pragma once

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace glimmora {

// One list on the settings page (the local folders, Photos groups, Drive folders, bans or overrides). The
// actions live on the page's state and take a row's position or key. A new list is applied row by row, so a
// row that stays keeps its delegate, and with it the keyboard focus, while its values change.
class SettingsListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings page")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        LabelRole,
        DetailRole,
        EmojiRole,
        TooltipRole,
        IsNsfwRole,
        IsEnabledRole,
    };
    Q_ENUM(Role)

    struct Row
    {
        QString key; // what the row stands for: a path, a group's session, a folder's id, a record's key
        QString label;
        QString detail; // a second line
        QString emoji;
        QString tooltip;
        bool isNsfw = false;
        bool isEnabled = true;
        bool operator==(const Row&) const = default;
    };

    explicit SettingsListModel(QObject* parent = nullptr);

    // Rows whose keys match at the start and at the end are kept (and updated where they differ); only the
    // span between is removed and inserted.
    void setRows(std::vector<Row> rows);
    [[nodiscard]] const std::vector<Row>& rows() const { return m_rows; }
    [[nodiscard]] int count() const { return int(m_rows.size()); }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    std::vector<Row> m_rows;
};

} // namespace glimmora
