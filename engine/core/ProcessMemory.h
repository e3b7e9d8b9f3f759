#pragma once
// How much memory this process holds, for soak runs and memory tests.

#include <fstream>
#include <string>

namespace cb {

// Resident set size in kB, read from /proc/self/status; 0 where there is none.
inline long residentKb() {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        long kb;
        if (key == "VmRSS:" && in >> kb) return kb;
        std::string rest;
        std::getline(in, rest);
    }
    return 0;
}

}  // namespace cb
