#pragma once

#include <cstdint>
#include <cstdlib>

// scripts/bench.sh runs every benchmark BENCH_REPEATS times and shows the median.
// A benchmark that fixes its own run time or iteration count to keep its program
// within a minute shares that among the runs, so the program still does.
namespace bench {

inline int Repeats() {
    const char* text = std::getenv("BENCH_REPEATS");
    const int n = text ? std::atoi(text) : 1;
    return n > 1 ? n : 1;
}

inline double MinTimeShare(double seconds) { return seconds / Repeats(); }

inline int64_t IterationsShare(int64_t iterations) { return (iterations + Repeats() - 1) / Repeats(); }

}  // namespace bench
