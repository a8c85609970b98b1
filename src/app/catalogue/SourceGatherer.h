#pragma once

#include "PictureSource.h"

namespace glimmora {

// Every source's pictures in source order, and the errors that ended a source early.
struct GatherResult
{
    std::vector<ImageItemPtr> items;
    QStringList errors;
};

// Runs the sources one after the other. An error ends only the source it happened in: a Drive that cannot
// be reached must not hide the local pictures.
class SourceGatherer
{
public:
    void addSource(std::unique_ptr<PictureSource> source) { m_sources.push_back(std::move(source)); }

    // Keep the gatherer alive until the task ends; the sources live in it.
    QCoro::Task<GatherResult> gather(GatherRun run);

private:
    std::vector<std::unique_ptr<PictureSource>> m_sources;
};

} // namespace glimmora
