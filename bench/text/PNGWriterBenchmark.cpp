// Times the streaming PNG writer against libpng writing the same pixels (filter none, zlib
// level 6, flushed to disk like the writer), in alternating pairs of one run. The goal is a
// ratio of at most 1.0 in CPU time.
#include "../Report.h"
#include "text/ZEStreamingPNGWriter.h"

#include <cairo.h>
#include <pango/pangocairo.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <cstdio>
#include <string>
#include <vector>


namespace {

int width = 2480; // A4 at 300 dpi
int height = 3508;

// A page of antialiased body text, as the renderer produces it.
cairo_surface_t* textPage() {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cairo = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cairo);
    std::string text;
    for (int i = 0; i < width * height / 14500; ++i) {
        text += "Photo books keep the summer of " + std::to_string(1990 + i % 30) +
                " in sharp print, page after page. ";
    }
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Serif 11");
    pango_font_description_set_absolute_size(font, 46 * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_width(layout, (width - 200) * PANGO_SCALE);
    pango_layout_set_text(layout, text.c_str(), -1);
    cairo_set_source_rgba(cairo, 0.1, 0.2, 0.5, 0.9);
    cairo_move_to(cairo, 100, 100);
    pango_cairo_show_layout(cairo, layout);
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cairo);
    cairo_surface_flush(surface);
    return surface;
}

// Straight RGBA rows for libpng, converted outside the timed part.
std::vector<png_byte> straightRGBA(cairo_surface_t* surface) {
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    std::vector<png_byte> rgba(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char* s = data + y * stride + x * 4;
            png_byte* o = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            for (int c = 0; c < 3; ++c) {
                o[c] = s[3] ? static_cast<png_byte>(std::min(255.0, s[2 - c] * 255.0 / s[3] + 0.5))
                            : s[2 - c];
            }
            o[3] = s[3];
        }
    }
    return rgba;
}

// CPU time of the calling thread, so that other load on the machine does not count; the wall
// time of the same run is added to `wall`.
double cpuSeconds(const std::function<void()>& work, std::vector<double>& wall) {
    auto cpuNow = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return now.tv_sec + now.tv_nsec / 1e9;
    };
    auto wallStart = std::chrono::steady_clock::now();
    double cpuStart = cpuNow();
    work();
    double cpu = cpuNow() - cpuStart;
    wall.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count());
    return cpu;
}

void writeWithStreamingWriter(cairo_surface_t* surface, const std::string& path) {
    const unsigned char* data = cairo_image_surface_get_data(surface);
    auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
    bool written = zeb::ZEStreamingPNGWriter::writePNGToURL(
        path, {double(width), double(height)}, [&](const zeb::SliceRect& rect) -> std::optional<zeb::SliceImage> {
            return zeb::SliceImage{static_cast<std::size_t>(width), static_cast<std::size_t>(rect.height),
                                   stride, 32,
                                   8,      data + static_cast<std::size_t>(rect.y) * stride,
                                   nullptr};
        });
    if (!written) {
        std::fprintf(stderr, "streaming writer failed\n");
        std::exit(1);
    }
}

void writeWithLibpng(const std::vector<png_byte>& rgba, const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        std::fprintf(stderr, "libpng failed\n");
        std::exit(1);
    }
    png_init_io(png, file);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, rgba.data() + static_cast<std::size_t>(y) * width * 4);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fflush(file);
    fsync(fileno(file));
    std::fclose(file);
}

} // namespace

int main(int argc, char** argv) {
    bool quick = zeb::bench::quickMode(argc, argv);
    if (quick) {
        width = 620;
        height = 877;
    }
    char folder[] = "/tmp/zeb-png-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        return 1;
    }
    std::string streamingPath = std::string(folder) + "/streaming.png";
    std::string libpngPath = std::string(folder) + "/libpng.png";
    cairo_surface_t* page = textPage();
    auto rgba = straightRGBA(page);

    std::vector<double> streamingWall, libpngWall;
    auto pairs = zeb::bench::alternate(
        zeb::bench::pairCount(quick, 11),
        [&] { return 1000 * cpuSeconds([&] { writeWithStreamingWriter(page, streamingPath); }, streamingWall); },
        [&] { return 1000 * cpuSeconds([&] { writeWithLibpng(rgba, libpngPath); }, libpngWall); });
    for (auto* wall : {&streamingWall, &libpngWall}) {
        for (auto& seconds : *wall) {
            seconds *= 1000;
        }
    }
    {
        zeb::bench::Report report("PNG writer, " + std::to_string(width) + " x " + std::to_string(height) +
                                  " text page: CPU time of the writing thread; wall time for reference");
        report.compare("PNG writer (CPU)", "ms", "libpng", pairs, zeb::bench::atMost(1.0));
        report.info("PNG writer, wall time", "ms", streamingWall);
        report.info("libpng, wall time", "ms", libpngWall);
    }

    cairo_surface_destroy(page);
    std::remove(streamingPath.c_str());
    std::remove(libpngPath.c_str());
    rmdir(folder);
    return 0;
}
