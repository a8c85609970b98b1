#pragma once

#include "components/MessageBarState.h"
#include "models/SlideItem.h"
#include "SlideShowContext.h"

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace glimmora {

class PlaybackState;
class ReloadState;

// Curation from the slideshow: the rating, ban and Safe/NSFW keys with their messages, the safe and
// favourites modes, and what safe mode hides of the pictures on screen. Every action is saved at once and
// rebuilds the playlist.
class CurationState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the slideshow's state")
    Q_PROPERTY(bool safeModeOnly READ safeModeOnly NOTIFY modesChanged)
    Q_PROPERTY(bool favoritesOnly READ favoritesOnly NOTIFY modesChanged)
    Q_PROPERTY(bool currentIsNsfw READ currentIsNsfw NOTIFY currentInfoChanged)
    Q_PROPERTY(int currentRating READ currentRating NOTIFY currentInfoChanged)
    // Safe mode hides the picture on screen, or the incoming one: nothing of it is drawn.
    Q_PROPERTY(bool currentHidden READ currentHidden NOTIFY hiddenChanged)
    Q_PROPERTY(bool incomingHidden READ incomingHidden NOTIFY hiddenChanged)

public:
    CurationState(const SlideShowContext& context, PlaybackState& playback, ReloadState& reload,
        MessageBarState& messageBar, QObject* parent = nullptr);

    [[nodiscard]] bool safeModeOnly() const;
    [[nodiscard]] bool favoritesOnly() const;
    [[nodiscard]] bool currentIsNsfw() const { return m_currentIsNsfw; }
    [[nodiscard]] int currentRating() const { return m_currentRating; }
    [[nodiscard]] bool currentHidden() const { return m_currentHidden; }
    [[nodiscard]] bool incomingHidden() const { return m_incomingHidden; }
    [[nodiscard]] bool hiddenBySafeMode(const SlideItem* slide) const;

    Q_INVOKABLE void rateCurrentSlide(int rating) { (void)_rateCurrentSlide(rating); }
    Q_INVOKABLE void banCurrentSlide() { (void)_banCurrentSlide(); }
    Q_INVOKABLE void toggleCurrentSlideNsfw() { (void)_toggleCurrentSlideNsfw(); }
    Q_INVOKABLE void toggleSafeMode() { (void)_toggleSafeMode(); }
    Q_INVOKABLE void toggleFavoritesOnly() { (void)_toggleFavoritesOnly(); }

    // Reads the pictures' records afresh: a record or a mode may have changed elsewhere.
    void refresh();
    // Another machine's records came in: they are treated as this one's.
    void _onSharedPartsSynced(bool sourcesChanged);

Q_SIGNALS:
    void modesChanged();
    void currentInfoChanged();
    void hiddenChanged();

private:
    enum class SaveOutcome { Saved, Failed, ScreenGone };
    // Saves every setting, then rebuilds the playlist, also when the save failed.
    QCoro::Task<SaveOutcome> _saveAndRebuildPlaylist(SettingsService* settings);
    // A curation action's message; after a failed save it says so too, in red.
    void _confirm(
        const QString& emoji, const QString& text, MessageTone tone, int durationMs, SaveOutcome outcome);
    QCoro::Task<> _rateCurrentSlide(int rating);
    QCoro::Task<> _banCurrentSlide();
    QCoro::Task<> _toggleCurrentSlideNsfw();
    QCoro::Task<> _toggleSafeMode();
    QCoro::Task<> _instantPanicSwitch();
    QCoro::Task<> _toggleFavoritesOnly();

    const SlideShowContext& m_context;
    PlaybackState& m_playback;
    ReloadState& m_reload;
    MessageBarState& m_messageBar;
    bool m_currentIsNsfw = false;
    int m_currentRating = 0;
    bool m_currentHidden = false;
    bool m_incomingHidden = false;
};

} // namespace glimmora
