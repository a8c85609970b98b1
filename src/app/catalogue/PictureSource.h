#pragma once

#include "models/ImageItem.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace glimmora {

// Asked to stop: by the viewer's cancel, by a newer reload or by the screen ending. The local folder
// listing reads it on a worker thread, hence atomic.
class CancelToken
{
public:
    void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
    [[nodiscard]] bool isCancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

private:
    std::atomic_bool m_cancelled{false};
};
using CancelTokenPtr = std::shared_ptr<CancelToken>;

// One gathering, as each source sees it.
struct GatherRun
{
    quint64 generation = 0;
    CancelTokenPtr cancel = std::make_shared<CancelToken>();
    // Shows a progress text. Set by the screen: it does nothing once the run is cancelled, overtaken or its
    // screen has ended, so sources may call it after any wait.
    std::function<void(const QString&)> progress;

    [[nodiscard]] bool cancelled() const { return cancel->isCancelled(); }
    void report(const QString& text) const
    {
        if (progress && !cancelled())
            progress(text);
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
