// Renders body text into an A4 box (210 × 297 mm) and a 1000 × 1000 mm box at 300 dpi, each in
// a process of its own so that peak memory is the render's, and times the A4 render against
// laying the same text out once into one full Cairo surface written by Cairo's PNG writer.
// Goals: the large box peaks within 40 MB of the A4 box, and the A4 render takes at most 1.5
// times the single-surface baseline.
#include "../Report.h"
#include "core/Bundle.h"
#include "text/fonts/TextFontSet.h"
#include "text/TextFrame.h"
#include "text/ZETextRenderer.h"

#include <cairo.h>
#include <glib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using zeb::bench::seconds;

namespace {

constexpr double dpi = 300;
bool quick = false;

std::string bodyText(int paragraphs) {
    const std::string sentence =
        "The long summer evenings at the lake gave us the pictures we still return to, "
        "children on the jetty and the light turning gold behind the trees. ";
    std::string html;
    for (int p = 0; p < paragraphs; ++p) {
        html += "<p><span style=\"font-family: DejaVu Serif; font-size: 4mm; line-height: 5mm;\">";
        for (int s = 0; s < 4; ++s) {
            html += sentence;
        }
        html += "</span></p>\n";
    }
    return html;
}

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

void renderOnce(zeb::ZETextRenderer& renderer, const std::string& html, zeb::Dimensions box) {
    zeb::ZETextRenderer::cache().removeAll();
    bool written = false;
    renderer.imageFromHTML(
        html, box, dpi, false,
        [&](const std::optional<std::string>& file, bool) { written = file.has_value(); });
    if (!written) {
        std::fprintf(stderr, "render failed\n");
        std::exit(1);
    }
}

// The same layout drawn once into a full surface and written with Cairo's PNG writer.
void renderSingleSurface(zeb::ZETextRenderer& renderer, zeb::TextFontSet& fonts,
                         const std::string& html, zeb::Dimensions box, const std::string& path) {
    auto pixels = zeb::ZETextRenderer::mmToPoints(box, dpi);
    zeb::TextFrame frame(renderer.applyEvilLineHeightHack(html, dpi, false), pixels,
                         dpi / zeb::ZETextRenderer::defaultDPI(), false, fonts);
    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, static_cast<int>(pixels.width), static_cast<int>(pixels.height));
    cairo_t* cairo = cairo_create(surface);
    frame.drawSlice(cairo, {0, 0, pixels.width, pixels.height});
    cairo_destroy(cairo);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
}

int runCase(const std::string& name, const std::string& workFolder) {
    zeb::ZETextRenderer renderer("");
    if (name == "timing") {
        zeb::TextFontSet fonts("");
        auto html = bodyText(8);
        auto pairs = zeb::bench::alternate(
            zeb::bench::pairCount(quick), [&] { return seconds([&] { renderOnce(renderer, html, {210, 297}); }); },
            [&] {
                return seconds([&] {
                    renderSingleSurface(renderer, fonts, html, {210, 297}, workFolder + "/single.png");
                });
            });
        for (std::size_t i = 0; i < pairs.ours.size(); ++i) {
            std::printf("%.4f %.4f\n", pairs.ours[i], pairs.anchor[i]);
        }
        return 0;
    }
    bool large = name == "large";
    // The large box: 1000 mm square (11811 px), a quarter of its side in a quick run.
    double side = quick ? 250 : 1000;
    auto html = bodyText(large ? static_cast<int>(8 * 16 * side * side / 1e6) : 8);
    double time = seconds([&] {
        renderOnce(renderer, html, large ? zeb::Dimensions{side, side} : zeb::Dimensions{210, 297});
    });
    std::printf("%.4f %.1f\n", time, peakMegabytes());
    return 0;
}

// Runs this program for one case and returns the numbers it prints, two a line.
std::vector<std::pair<double, double>> childCase(const char* program, const std::string& name) {
    std::string command = std::string(program) + " --case " + name + (quick ? " --quick" : "");
    FILE* output = popen(command.c_str(), "r");
    std::vector<std::pair<double, double>> lines;
    double first = 0, second = 0;
    while (output && std::fscanf(output, "%lf %lf", &first, &second) == 2) {
        lines.emplace_back(first, second);
    }
    if (!output || pclose(output) != 0 || lines.empty()) {
        std::fprintf(stderr, "case %s failed\n", name.c_str());
        std::exit(1);
    }
    return lines;
}

std::string makeWorkFolder() {
    char folder[] = "/tmp/zeb-text-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        std::exit(1);
    }
    std::filesystem::create_directories(std::string(folder) + "/resources");
    std::ofstream(std::string(folder) + "/resources/info.json")
        << R"({"CFBundleIdentifier":"zeb-bench"})";
    return folder;
}

} // namespace

int main(int argc, char** argv) {
    quick = zeb::bench::quickMode(argc, argv);
    if (argc >= 3 && std::string(argv[1]) == "--case") {
        std::string folder = g_getenv("ZEB_BENCH_FOLDER");
        g_setenv("XDG_CACHE_HOME", folder.c_str(), TRUE);
        zeb::Bundle::setMain(folder + "/resources");
        return runCase(argv[2], folder);
    }
    auto folder = makeWorkFolder();
    g_setenv("ZEB_BENCH_FOLDER", folder.c_str(), TRUE);
    // Each size in a process of its own, so that each peak is its own.
    auto a4 = childCase(argv[0], "a4").front();
    auto large = childCase(argv[0], "large").front();
    zeb::bench::Pairs timing;
    for (auto [streaming, single] : childCase(argv[0], "timing")) {
        timing.ours.push_back(streaming * 1000);
        timing.anchor.push_back(single * 1000);
    }
    std::filesystem::remove_all(folder);

    zeb::bench::Report report("text rendering at 300 dpi, body text in DejaVu Serif 4 mm");
    report.info("A4 box (2480 x 3508 px)", "ms", {a4.first * 1000});
    report.info(quick ? "250 mm box (2953 x 2953 px)" : "1000 mm box (11811 x 11811 px)", "ms", {large.first * 1000});
    report.info("  peak memory, A4 box", "MB", {a4.second});
    report.info("  peak memory, large box", "MB", {large.second});
    report.value("peak difference, large box - A4", "MB", {large.second - a4.second}, zeb::bench::atMost(40));
    report.compare("A4 sliced render", "ms", "surface+cairo", timing, zeb::bench::atMost(1.5));
    return 0;
}
