// The picture object's figures as the page sees them, in the real program: the first slice of
// a folder of 10,000 pictures against one of 100, and the answer for a cached rendition
// against a bare bridge round trip.
#include "../Measure.h"
#include "../tests/e2e/E2eSession.h"
#include "PictureFixtures.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using zeb::bench::median;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void fillFolder(const std::string& folder, int count, const std::string& picture) {
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        fs::copy_file(picture, folder + "/" + std::to_string(i) + ".jpg");
    }
}

// The desktop's Pictures folder of the session, holding "big" and "small".
void preparePictures(zeb::e2e::E2eSession& session) {
    auto pictures = session.root() + "/home/Pictures";
    auto picture = session.root() + "/picture.jpg";
    zeb::test::PictureFixtures::writeJpeg(picture, 400, 300);
    fillFolder(pictures + "/big", 10'000, picture);
    fillFolder(pictures + "/small", 100, picture);
    fs::create_directories(session.root() + "/config");
    std::ofstream(session.root() + "/config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"" << pictures << "\"\n";
}

std::vector<double> values(const nlohmann::json& list) {
    return list.get<std::vector<double>>();
}

} // namespace

int main() {
    zeb::e2e::E2eSession session(std::string(ZEB_BENCH_FIXTURES) + "/pictures-page-bench.html");
    preparePictures(session);
    session.start();
    auto report = session.waitForReport("bench", 600s);
    if (!report) {
        std::printf("the page did not report its figures:\n%s\n", session.output().c_str());
        return 1;
    }
    double big = median(values((*report)["big"]));
    double small = median(values((*report)["small"]));
    double rendition = median(values((*report)["rendition"]));
    double roundTrip = median(values((*report)["roundTrip"]));
    std::printf("first slice at the page, 10,000 pictures: %.1f ms (goal: under 50 ms; median of 9)\n", big);
    std::printf("first slice at the page, 100 pictures: %.1f ms\n", small);
    std::printf("large / small: %.2f (goal: at most 1.2)\n", big / small);
    std::printf("cached rendition's answer: %.2f ms, bridge round trip: %.2f ms (medians of 9 batches of 20 calls)\n", rendition,
                roundTrip);
    std::printf("cached rendition / round trip: %.2f (goal: at most 1.5)\n", rendition / roundTrip);
    return 0;
}
