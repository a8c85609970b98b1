/*
 * Awaits the active sources one by one in the order they were added and joins their pictures and
 * errors. Cancellation is checked between sources, so what was gathered before it is still
 * returned.
 */
#include "SourceGatherer.h"

namespace glimmora {

QCoro::Task<GatherResult> SourceGatherer::gather(GatherRun run)
{
    GatherResult result;
    for (const std::unique_ptr<PictureSource>& source : m_sources) {
        if (run.cancelled())
            break;
        if (!source->isActive())
            continue;
        SourceResult gathered = co_await source->gather(run);
        result.items.insert(result.items.end(), std::make_move_iterator(gathered.items.begin()),
            std::make_move_iterator(gathered.items.end()));
        if (gathered.error)
            result.errors.append(*gathered.error);
    }
    co_return result;
}

} // namespace glimmora
