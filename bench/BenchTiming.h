#pragma once

#include <algorithm>
#include <ctime>
#include <QElapsedTimer>
#include <vector>

namespace bench_timing {

inline double threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

template<class Clock, class F> double median(int runs, Clock&& now, F&& f)
{
    std::vector<double> values;
    for (int i = 0; i < runs; ++i) {
        const double start = now();
        f();
        values.push_back(now() - start);
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace bench_timing

// The median wall time of `runs` calls of f, in milliseconds.
template<class F> double medianMs(int runs, F&& f)
{
    QElapsedTimer timer;
    timer.start();
    return bench_timing::median(
        runs, [&] { return double(timer.nsecsElapsed()) / 1e6; }, f);
}

// The same in this thread's CPU time, which other work on a busy machine does not stretch.
template<class F> double medianCpuMs(int runs, F&& f)
{
    return bench_timing::median(runs, bench_timing::threadCpuMs, f);
}
