// The picture object's figures as the page sees them, in the real program: the first slice of
// a folder of 10,000 pictures against one of 100, and the answer for a cached rendition
// against a bare bridge round trip.
#include "../Report.h"
#include "../tests/e2e/E2eSession.h"
#include "PictureFixtures.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>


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
void preparePictures(zeb::e2e::E2eSession& session, int bigCount) {
    auto pictures = session.root() + "/home/Pictures";
    auto picture = session.root() + "/picture.jpg";
    zeb::test::PictureFixtures::writeJpeg(picture, 400, 300);
    fillFolder(pictures + "/big", bigCount, picture);
    fillFolder(pictures + "/small", 100, picture);
    fs::create_directories(session.root() + "/config");
    std::ofstream(session.root() + "/config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"" << pictures << "\"\n";
}

std::vector<double> values(const nlohmann::json& list) {
    return list.get<std::vector<double>>();
}

} // namespace

int main(int argc, char** argv) {
    bool quick = zeb::bench::quickMode(argc, argv);
    int bigCount = quick ? 1'000 : 10'000;
    zeb::e2e::E2eSession session(std::string(ZEB_BENCH_FIXTURES) + "/pictures-page-bench.html");
    session.replaceInPage("var ROUNDS = 9;", "var ROUNDS = " + std::to_string(zeb::bench::pairCount(quick, 9)) + ";");
    preparePictures(session, bigCount);
    session.start();
    auto figures = session.waitForReport("bench", 600s);
    if (!figures) {
        std::fprintf(stderr, "the page did not report its figures:\n%s\n", session.output().c_str());
        return 1;
    }
    zeb::bench::Report report("the picture object at the page of the real program: medians of pairs");
    zeb::bench::Pairs slices{values((*figures)["big"]), values((*figures)["small"])};
    report.value("first slice at the page, " + std::to_string(bigCount) + " pictures", "ms", slices.ours,
                 zeb::bench::below(50));
    report.compare("first slice at the page, large / small", "ms", "100 pictures", slices, zeb::bench::atMost(1.2));
    zeb::bench::Pairs rendition{values((*figures)["rendition"]), values((*figures)["roundTrip"])};
    report.compare("cached rendition's answer at the page", "ms", "round trip", rendition, zeb::bench::atMost(1.5));
    return 0;
}
