#pragma once

#include <string>

namespace zeb::bench {

// Photo-manager libraries as the programs lay them out, generated with many photos.
class GeneratedLibraries {
public:
    // As Shotwell creates them, with its index on the event; one event per 100 photos, one tag
    // per 500, every 97th photo flagged, ratings 0 to 5.
    static void shotwell(const std::string& path, int photoCount);
    // One album root at `root`, one album per 100 images, tags on every 50th image.
    static void digikam(const std::string& path, const std::string& root, int photoCount);
    // Runs SQL on a database, stopping the benchmark when it fails.
    static void run(const std::string& path, const std::string& sql);
};

} // namespace zeb::bench
