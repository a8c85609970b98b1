#pragma once

#include "catalogue/PictureSource.h"
#include "models/ImageItem.h"
#include "SlideShowContext.h"

#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace glimmora {

class MessageBarState;
class PlaybackState;

// The source reload: gathers the pictures of every source, tells its progress and why nothing can be
// shown, and hands what it found to playback. The loading panel's cancel stops it.
class ReloadState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the slideshow's state")
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)
    // The loading spinner's position, one of eight, stepped by a slow timer while loading.
    Q_PROPERTY(int spinnerTurn READ spinnerTurn NOTIFY spinnerTurnChanged)

public:
    ReloadState(const SlideShowContext& context, PlaybackState& playback, MessageBarState& messageBar,
        QObject* parent = nullptr);
    // A gathering still waiting stops at its next check.
    ~ReloadState() override;

    [[nodiscard]] bool isLoading() const { return m_isLoading; }
    [[nodiscard]] QString statusMessage() const { return m_statusMessage; }
    [[nodiscard]] int spinnerTurn() const { return m_spinnerTurn; }
    void setStatusMessage(const QString& text);

    // A status text cut in the middle to at most maxChars characters: a long path keeps its start and end.
    [[nodiscard]] static QString elideMiddle(const QString& text, int maxChars = kStatusMaxChars);
    static constexpr int kStatusMaxChars = 160;
    // Why nothing plays while safe mode hides every picture.
    static inline const QString kSafeEmptyText
        = QStringLiteral("Nincs megjeleníthető Safe kép a beállított forrásokban.");

    Q_INVOKABLE void cancelLoading();
    // The loading panel's way to the settings: the gathering stops and settingsRequested asks for the page.
    Q_INVOKABLE void openSettingsFromLoading();

    // Runs a reload; a newer one ends the one running.
    void run() { (void)_reloadSource(); }
    // Reloads that have not finished yet (a superseded one counts until it has stopped).
    [[nodiscard]] int runningReloads() const { return m_runningReloads; }

Q_SIGNALS:
    void isLoadingChanged();
    void statusMessageChanged();
    void spinnerTurnChanged();
    void settingsRequested();
    // A reload has built its playlist (emitted by the run that counts, never by a superseded one).
    void playlistBuilt();

private:
    // The reload: reset, gather, merge, filter, start.
    QCoro::Task<> _reloadSource();
    // The sources, in the order they are gathered.
    [[nodiscard]] std::unique_ptr<PictureSource> _gatherPhotos() const;
    [[nodiscard]] std::unique_ptr<PictureSource> _gatherDrive() const;
    [[nodiscard]] std::unique_ptr<PictureSource> _gatherLocal() const;
    // A listing's first pictures, while the gathering goes on: one of them goes on screen at once. The
    // playlist becomes the whole shuffled one when the gathering ends; the picture stays.
    void _playFirstPictures(quint64 reloadRun, std::vector<ImageItemPtr> pictures);
    [[nodiscard]] bool isCurrentRun(quint64 run) const { return run == m_reloadRun; }
    void setLoading(bool loading);

    const SlideShowContext& m_context;
    PlaybackState& m_playback;
    MessageBarState& m_messageBar;
    bool m_isLoading = true;
    QString m_statusMessage;
    // A running QML animation would draw a frame at every tick; on a software renderer those frames take the
    // time the folder scan and the first decode need, so the spinner turns in steps.
    QTimer m_spinnerTimer;
    int m_spinnerTurn = 0;
    // The running reload's; a new reload, the viewer's cancel and the screen's end set it.
    CancelTokenPtr m_cancelLoading = std::make_shared<CancelToken>();
    quint64 m_reloadRun = 0;
    // The run whose local gathering may still start playback with its first pictures; 0 once it has, or once
    // its gathering has ended.
    quint64 m_firstPicturesRun = 0;
    // The start of playback with a run's first pictures; the run ends only once it has.
    std::optional<QCoro::Task<>> m_firstStart;
    quint64 m_firstStartRun = 0;
    int m_runningReloads = 0;
};

} // namespace glimmora
