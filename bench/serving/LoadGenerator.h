#pragma once

#include <string>
#include <vector>

namespace zeb::bench {

// A closed-loop HTTP/1.1 load generator on one thread: each keep-alive connection sends its next
// request as soon as the previous response is complete, cycling through the targets.
class LoadGenerator {
public:
    struct Result {
        long requests = 0;
        long failures = 0; // non-200 answers and broken connections
        double requestsPerSecond = 0;
        double medianMilliseconds = 0;
        double p99Milliseconds = 0;
        double serverCpuMicroseconds = 0; // filled in by in-process measurements
    };

    // `headers`: extra request header lines, each ending in "\r\n".
    LoadGenerator(int port, std::vector<std::string> targets, std::string headers);
    Result run(int connections, double seconds) const;

private:
    int port_;
    std::vector<std::string> targets_;
    std::string headers_;
};

} // namespace zeb::bench
