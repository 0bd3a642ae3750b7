// A 400-pixel rendition of a camera raw file against the floor of the same work done by hand:
// LibRaw's own preview extraction plus a libvips thumbnail of the preview, saved as JPEG, timed
// in the same process in alternating pairs. `--quick` takes fewer pairs (the test run).
#include "../Report.h"
#include "PictureFixtures.h"
#include "core/Bundle.h"
#include "pictures/render/ImageRenderer.h"
#include "pictures/render/VipsRuntime.h"

#include <glib.h>
#include <libraw/libraw.h>
#include <vips/vips.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using zeb::bench::seconds;

namespace {

namespace fs = std::filesystem;

// A DNG as HDRMerge writes it, with a preview of half the raw size (1832x1377).
std::string makeDng(const std::string& folder) {
    auto output = zeb::test::PictureFixtures::writeDng(
        folder, std::string(ZEB_PICTURE_FIXTURES) + "/exiftool/t/images/Panasonic.rw2");
    if (output.empty()) {
        std::fprintf(stderr, "hdrmerge could not write the DNG\n");
        std::exit(1);
    }
    return output;
}

void byHand(const std::string& raw, const std::string& destination) {
    auto processor = std::make_unique<LibRaw>();
    int status = LIBRAW_SUCCESS;
    if (processor->open_file(raw.c_str()) != LIBRAW_SUCCESS || processor->unpack_thumb() != LIBRAW_SUCCESS) {
        std::exit(1);
    }
    auto* thumb = processor->dcraw_make_mem_thumb(&status);
    VipsImage* out = nullptr;
    if (!thumb || vips_thumbnail_buffer(thumb->data, thumb->data_size, &out, 400, "height", 400, nullptr) != 0 ||
        vips_jpegsave(out, destination.c_str(), "Q", 95, nullptr) != 0) {
        std::exit(1);
    }
    g_object_unref(out);
    LibRaw::dcraw_clear_mem(thumb);
}

} // namespace

int main(int argc, char** argv) {
    bool quick = zeb::bench::quickMode(argc, argv);
    int pairs = zeb::bench::pairCount(quick, 21);
    zeb::VipsRuntime::start();
    auto folder = fs::temp_directory_path() / ("zeb-raw-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    // Renditions name the program that wrote them: a bundle of its own.
    fs::create_directories(folder / "resources");
    std::ofstream(folder / "resources/info.json")
        << R"({"CFBundleIdentifier":"com.example.zeb-bench","CFBundleName":"ZebBench","CFBundleShortVersionString":"1.0"})";
    zeb::Bundle::setMain((folder / "resources").string());
    auto dng = makeDng(folder.string());
    int round = 0;
    auto figures = zeb::bench::alternate(
        pairs,
        [&] {
            auto destination = (folder / ("ours" + std::to_string(round) + ".jpg")).string();
            return 1e3 * seconds([&] {
                if (zeb::ImageRenderer::render(dng, destination, false, 400)) {
                    std::exit(1);
                }
            });
        },
        [&] { return 1e3 * seconds([&] { byHand(dng, (folder / ("hand" + std::to_string(round++) + ".jpg")).string()); }); });
    {
        zeb::bench::Report report("Camera raw");
        report.compare("raw DNG to 400 px", "ms", "LibRaw preview + libvips thumbnail", figures, zeb::bench::atMost(1.15));
    }
    fs::remove_all(folder);
    return 0;
}
