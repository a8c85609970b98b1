#pragma once

#include <algorithm>
#include <QElapsedTimer>
#include <vector>

// The median wall time of `runs` calls of f, in milliseconds.
template<class F> double medianMs(int runs, F&& f)
{
    std::vector<double> values;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        f();
        values.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
