#pragma once

// What every benchmark program shares: the quick mode, alternating pairs of our side and its
// anchor, and the report: one table line per measure, then one JSON line per measure so that a
// run can be compared with the last one.
#include "Measure.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zeb::bench {

// A quick run (`--quick`) takes a few rounds of small inputs: the test suite runs it to see that
// the program still completes and prints its figures, which nobody judges there.
inline bool quickMode(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            return true;
        }
    }
    return false;
}

// Pairs of a full run: at least five, so that a median and a spread mean something.
inline int pairCount(bool quick, int full = 5) {
    return quick ? 2 : std::max(full, 5);
}

struct Pairs {
    std::vector<double> ours;
    std::vector<double> anchor;
};

// Runs both sides `count` times, alternating which goes first, so that neither always runs on
// the caches or the clock speed the other left behind.
inline Pairs alternate(int count, const std::function<double()>& ours, const std::function<double()>& anchor) {
    Pairs pairs;
    for (int i = 0; i < count; ++i) {
        if (i % 2 == 0) {
            pairs.anchor.push_back(anchor());
            pairs.ours.push_back(ours());
        } else {
            pairs.ours.push_back(ours());
            pairs.anchor.push_back(anchor());
        }
    }
    return pairs;
}

struct Goal {
    enum class Kind { atMost, below, atLeast };
    Kind kind;
    double value;

    bool met(double figure) const {
        switch (kind) {
        case Kind::atMost:
            return figure <= value;
        case Kind::below:
            return figure < value;
        case Kind::atLeast:
            return figure >= value;
        }
        return false;
    }
    std::string relation() const {
        return kind == Kind::atMost ? "<=" : kind == Kind::below ? "<" : ">=";
    }
    std::string text() const {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%s %g", relation().c_str(), value);
        return buffer;
    }
};

inline Goal atMost(double value) {
    return {Goal::Kind::atMost, value};
}
inline Goal below(double value) {
    return {Goal::Kind::below, value};
}
inline Goal atLeast(double value) {
    return {Goal::Kind::atLeast, value};
}

class Report {
public:
    explicit Report(std::string title) { std::printf("%s\n", title.c_str()); }

    // A measure against its anchor, both in `unit`: the goal is on the ratio of the medians; the
    // spread is the lowest and highest ratio of a single pair.
    void compare(const std::string& name, const std::string& unit, const std::string& anchorName, const Pairs& pairs,
                 Goal goal) {
        double ours = median(pairs.ours);
        double anchor = median(pairs.anchor);
        double ratio = anchor != 0 ? ours / anchor : NAN;
        std::vector<double> ratios;
        for (std::size_t i = 0; i < std::min(pairs.ours.size(), pairs.anchor.size()); ++i) {
            if (pairs.anchor[i] != 0) {
                ratios.push_back(pairs.ours[i] / pairs.anchor[i]);
            }
        }
        auto [low, high] = range(ratios);
        bool met = goal.met(ratio);
        std::printf("  %-44s ours %10.3f %-5s %s %10.3f   ratio %.3f [%.3f-%.3f, %zu pairs] (goal %s) %s\n",
                    name.c_str(), ours, unit.c_str(), anchorName.c_str(), anchor, ratio, low, high, ratios.size(),
                    goal.text().c_str(), met ? "met" : "NOT MET");
        std::fflush(stdout);
        lines_.push_back({{"name", trimmed(name)},      {"unit", unit},   {"ours", ours},
                          {"anchor", anchor},  {"anchor_name", anchorName},
                          {"ratio", ratio},    {"spread", {low, high}},
                          {"pairs", ratios.size()}, {"goal", goal.value}, {"goal_is", goal.relation()},
                          {"met", met}});
    }

    // A figure without an anchor, judged by its own goal; the spread is its lowest and highest value.
    void value(const std::string& name, const std::string& unit, const std::vector<double>& values, Goal goal) {
        double figure = median(values);
        auto [low, high] = range(values);
        bool met = goal.met(figure);
        std::printf("  %-44s %10.3f %-5s [%.3f-%.3f, %zu runs] (goal %s) %s\n", name.c_str(), figure, unit.c_str(),
                    low, high, values.size(), goal.text().c_str(), met ? "met" : "NOT MET");
        std::fflush(stdout);
        lines_.push_back({{"name", trimmed(name)},  {"unit", unit},         {"ours", figure},
                          {"anchor", nullptr}, {"ratio", nullptr}, {"spread", {low, high}},
                          {"runs", values.size()}, {"goal", goal.value}, {"goal_is", goal.relation()},
                          {"met", met}});
    }

    // A figure shown for reference only, with no goal of its own.
    void info(const std::string& name, const std::string& unit, const std::vector<double>& values) {
        double figure = median(values);
        auto [low, high] = range(values);
        std::printf("  %-44s %10.3f %-5s [%.3f-%.3f, %zu runs]\n", name.c_str(), figure, unit.c_str(), low, high,
                    values.size());
        std::fflush(stdout);
        lines_.push_back({{"name", trimmed(name)}, {"unit", unit}, {"ours", figure}, {"anchor", nullptr}, {"ratio", nullptr},
                          {"spread", {low, high}}, {"runs", values.size()}, {"goal", nullptr}, {"met", nullptr}});
    }

    // The JSON lines, after the table; also written when the report goes out of scope, but
    // programs that leave through _Exit call this first.
    void finish() {
        for (const auto& line : lines_) {
            std::printf("%s\n", line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
        }
        lines_.clear();
        std::fflush(stdout);
    }
    ~Report() { finish(); }

private:
    static std::pair<double, double> range(const std::vector<double>& values) {
        if (values.empty()) {
            return {NAN, NAN};
        }
        auto [low, high] = std::minmax_element(values.begin(), values.end());
        return {*low, *high};
    }

    // Names are indented in the table to show what they belong to, not in the JSON lines.
    static std::string trimmed(const std::string& name) {
        auto first = name.find_first_not_of(' ');
        return first == std::string::npos ? name : name.substr(first);
    }

    std::vector<nlohmann::json> lines_;
};

} // namespace zeb::bench
