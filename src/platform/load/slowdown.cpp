/*
 * Scales the system load to a bounded factor: load 10 on 4 cores gives 2.5.
 */
#include "platform/load/slowdown.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace quillmere {

double read_slowdown() {
    double load = 0;
    if (std::FILE *f = std::fopen("/proc/loadavg", "re")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = 0;
        std::fclose(f);
    }
    // hardware_concurrency() may return 0, which would divide by zero.
    const double cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp(load / cores, 1.0, 4.0);
}

} // namespace quillmere
