#pragma once

#include "models/ImageItem.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>
#include <vector>

namespace glimmora {

class CancelToken;
using CancelTokenPtr = std::shared_ptr<CancelToken>;

// Asked to stop: by the viewer's cancel, by a newer reload or by the screen ending. The local folder
// listing reads it on a worker thread, hence atomic.
class CancelToken
{
public:
    void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
    [[nodiscard]] bool isCancelled() const
    {
        if (m_cancelled.load(std::memory_order_relaxed))
            return true;
        const CancelToken* followed = m_followed.load(std::memory_order_acquire);
        return followed && followed->isCancelled();
    }
    // From now on also cancelled whenever `other` is: a listing begun at start-up then stops with the run
    // that took it over. Once only, from the UI thread.
    void follow(CancelTokenPtr other)
    {
        if (m_followedOwner || !other)
            return;
        m_followedOwner = std::move(other);
        m_followed.store(m_followedOwner.get(), std::memory_order_release);
    }

private:
    std::atomic_bool m_cancelled {false};
    CancelTokenPtr m_followedOwner; // keeps the followed token alive; set before it is published
    std::atomic<const CancelToken*> m_followed {nullptr};
};

// One gathering, as each source sees it.
struct GatherRun
{
    quint64 generation = 0;
    CancelTokenPtr cancel = std::make_shared<CancelToken>();
    // Shows a progress text. Set by the screen: it does nothing once the run is cancelled, overtaken or its
    // screen has ended, so sources may call it after any wait.
    std::function<void(const QString&)> progress;
    // Takes pictures a source has found before its gathering ends, so one can be shown meanwhile; they come
    // again in the source's result. On the UI thread; guarded like `progress`.
    std::function<void(std::vector<ImageItemPtr>)> firstPictures;

    [[nodiscard]] bool cancelled() const { return cancel->isCancelled(); }
    void report(const QString& text) const
    {
        if (progress && !cancelled())
            progress(text);
    }
    void offerFirst(std::vector<ImageItemPtr> pictures) const
    {
        if (firstPictures && !cancelled())
            firstPictures(std::move(pictures));
    }
};

// What one source gave: its pictures in gathering order, and the error that ended it early.
struct SourceResult
{
    std::vector<ImageItemPtr> items;
    std::optional<QString> error;
};

// One kind of source of the reload. A source holds no reference to the screen: the screen may end while
// the source waits on the network.
class PictureSource
{
public:
    virtual ~PictureSource() = default;
    // Decided once per run, when the source's turn comes: its switch and, for the cloud, the sign-in.
    [[nodiscard]] virtual bool isActive() const = 0;
    virtual QCoro::Task<SourceResult> gather(GatherRun run) = 0;
};

} // namespace glimmora
