#pragma once

#include <nlohmann/json.hpp>

namespace zeb {

// Progress of an update as the page receives it: step 0 while downloading, 1 while installing.
struct UpdateProgress {
    double progress = 0;
    int step = 0;

    static constexpr int downloading = 0;
    static constexpr int installing = 1;
};

inline void to_json(nlohmann::json& json, const UpdateProgress& value) {
    json = nlohmann::json{{"progress", value.progress}, {"step", value.step}};
}

} // namespace zeb
