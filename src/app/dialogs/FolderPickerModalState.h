#pragma once

#include "DialogClosing.h"
#include "models/DriveFile.h"
#include "services/SourceDescriptors.h"

#include <optional>
#include <QAbstractListModel>
#include <qcoro/qcorotask.h>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <tsl/ordered_map.h>
#include <vector>

namespace glimmora {

class DriveService;
class FolderPickerModalState;

// The folders of the level shown, one row each, with their ticks and marks read from the picker's selection.
class FolderPickerRows : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by FolderPickerModalState")

public:
    // PickerRole gives delegates the picker itself, to call its operations.
    enum Role {
        FolderIdRole = Qt::UserRole + 1,
        NameRole,
        HasNameRole,
        TickedRole,
        NsfwRole,
        CurrentRole,
        PickerRole
    };
    explicit FolderPickerRows(FolderPickerModalState* picker);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    void reset() { beginResetModel(), endResetModel(); }
    void refresh();

private:
    FolderPickerModalState* m_picker;
};

// The ticked folders as chips, in the order of the selection.
class FolderPickerChips : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by FolderPickerModalState")

public:
    enum Role { FolderIdRole = Qt::UserRole + 1, NameRole, NsfwRole, PickerRole };
    explicit FolderPickerChips(FolderPickerModalState* picker);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    void reset() { beginResetModel(), endResetModel(); }
    // Row-wise changes keep the other chips' delegates, and with them the keyboard focus.
    [[nodiscard]] int rowOf(const QString& folderId) const;
    void beginAppend() { beginInsertRows({}, rowCount(), rowCount()); }
    void endAppend() { endInsertRows(); }
    void beginRemove(int row) { beginRemoveRows({}, row, row); }
    void endRemove() { endRemoveRows(); }
    void rowChanged(int row) { Q_EMIT dataChanged(index(row), index(row), {NsfwRole}); }

private:
    FolderPickerModalState* m_picker;
};

// The Drive folder picker: walks the Drive one level at a time and keeps the ticked folders with their
// Safe/NSFW marks. It works on copies of the folders it is given, so a cancel also drops marks changed
// inside it. pick() opens it and completes when it closes.
class FolderPickerModalState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)
    Q_PROPERTY(bool isLoadingFolders READ isLoadingFolders NOTIFY bodyChanged)
    Q_PROPERTY(QString loadError READ loadError NOTIFY bodyChanged)
    Q_PROPERTY(Body body READ body NOTIFY bodyChanged)
    Q_PROPERTY(bool atRoot READ atRoot NOTIFY levelChanged)
    // The last opened folder's name; empty at the root and for a folder without one.
    Q_PROPERTY(QString levelName READ levelName NOTIFY levelChanged)
    Q_PROPERTY(bool levelHasName READ levelHasName NOTIFY levelChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(int currentRow READ currentRow NOTIFY currentRowChanged)
    Q_PROPERTY(glimmora::FolderPickerRows* rows READ rows CONSTANT)
    Q_PROPERTY(glimmora::FolderPickerChips* chips READ chips CONSTANT)

public:
    // What the body shows, in this order of precedence.
    enum class Body { Loading, Error, Empty, List };
    Q_ENUM(Body)

    using Selection = tsl::ordered_map<QString, DriveFolderInfo>;

    explicit FolderPickerModalState(QObject* parent = nullptr);
    ~FolderPickerModalState() override;

    // Opens the picker over the given folders and completes when it closes: the ticked folders in their
    // order on confirmation, none on cancel. A second pick() while one is open cancels the first.
    QCoro::Task<std::optional<std::vector<DriveFolderInfo>>> pick(
        DriveService* drive, std::vector<DriveFolderInfo> selectedFolders);

    [[nodiscard]] bool isOpen() const { return m_open; }
    [[nodiscard]] bool isLoadingFolders() const { return m_isLoadingFolders; }
    [[nodiscard]] QString loadError() const { return m_loadError; }
    [[nodiscard]] Body body() const;
    [[nodiscard]] bool atRoot() const { return m_pathStack.isEmpty(); }
    [[nodiscard]] QString levelName() const;
    [[nodiscard]] bool levelHasName() const;
    [[nodiscard]] int selectedCount() const { return int(m_selectedFolders.size()); }
    [[nodiscard]] int currentRow() const { return m_currentRow; }
    [[nodiscard]] FolderPickerRows* rows() const { return m_rows; }
    [[nodiscard]] FolderPickerChips* chips() const { return m_chips; }
    [[nodiscard]] const QList<DriveFile>& currentFolders() const { return m_currentFolders; }
    [[nodiscard]] const Selection& selectedFolders() const { return m_selectedFolders; }

    // What the view calls; rows are positions in the level shown.
    Q_INVOKABLE void openFolder(int row);
    Q_INVOKABLE void toggleFolder(int row);
    Q_INVOKABLE void goBack() { _goBack(); }
    Q_INVOKABLE void toggleNsfw(const QString& folderId);
    Q_INVOKABLE void removeChip(const QString& folderId);
    Q_INVOKABLE void setCurrentRow(int row);
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();
    // The keys: arrows move through the rows, Space ticks, Enter opens; each acts only on a shown list.
    Q_INVOKABLE void moveCurrentRow(int delta);
    Q_INVOKABLE void toggleCurrentRow();
    Q_INVOKABLE void openCurrentRow();

    // The picker's operations.
    QCoro::Task<> _loadFolders(QString id);
    void _openFolder(const DriveFile& folder);
    void _goBack();
    void _toggleFolder(const DriveFile& folder);
    void _removeChip(const QString& folderId);

Q_SIGNALS:
    void isOpenChanged();
    void bodyChanged();
    void levelChanged();
    void selectionChanged();
    void currentRowChanged();

private:
    void close(bool confirmed);
    void setLoading(bool loading, const QString& error);

    QPointer<DriveService> m_drive;
    QList<DriveFile> m_pathStack;
    QList<DriveFile> m_currentFolders;
    Selection m_selectedFolders;
    bool m_isLoadingFolders = false;
    QString m_loadError;
    bool m_open = false;
    bool m_confirmed = false;
    int m_currentRow = -1;
    quint64 m_loadToken = 0;
    quint64 m_pickToken = 0;
    DialogClosing m_closing;
    FolderPickerRows* m_rows;
    FolderPickerChips* m_chips;
};

} // namespace glimmora
