/*
 * Builds a large static web application on disk for a page-load benchmark. write lays out 200
 * scripts, 40 style sheets and 759 bitmaps under js/, css/ and img/, then an index.html that names
 * all of them with the same file names, adding each file to a Summary as it goes through put.
 * script, styleSheet and picture make each file's contents from their arguments alone, so the same
 * index and size always give the same bytes. The page's inline script measures the load once cold,
 * marks the session, reloads, and measures it again warm.
 */
#include "WebAppGenerator.h"

#include "core/files/FileContents.h"

#include <filesystem>

namespace zeb::bench {
namespace {

namespace fs = std::filesystem;

// The same constants are passed to indexPage by write, so the tag counts in index.html match the
// files written.
constexpr int kScripts = 200;          // 50 KB each: 10 MB of JavaScript
constexpr std::size_t kScriptSize = 50 * 1024;
constexpr int kStyleSheets = 40;       // 25 KB each
constexpr std::size_t kStyleSheetSize = 25 * 1024;
constexpr int kPictures = 759;         // 24 KB bitmaps
// Width and height of every bitmap, in pixels.
constexpr int kPictureSide = 90;

// Creates the parent folder on each call, since all files of one kind share a folder. The Summary
// is raised only after the write returns.
void put(const fs::path& path, const std::string& contents, WebAppGenerator::Summary& summary) {
    fs::create_directories(path.parent_path());
    FileContents::writeAtomically(path.string(), contents);
    ++summary.files;
    summary.bytes += contents.size();
}

// Appends the low `size` bytes of value, least significant first: 54 with size 4 gives 0x36, 0, 0,
// 0. Bits above those bytes are dropped.
void appendLittleEndian(std::string& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    }
}

} // namespace

WebAppGenerator::Summary WebAppGenerator::write(const std::string& folder) {
    Summary summary;
    fs::path root(folder);
    for (int i = 0; i < kScripts; ++i) {
        auto text = script(i, kScriptSize);
        // scriptBytes counts JavaScript only, while put adds every file, index.html included, to
        // bytes and files.
        summary.scriptBytes += text.size();
        put(root / "js" / ("module" + std::to_string(i) + ".js"), text, summary);
    }
    for (int i = 0; i < kStyleSheets; ++i) {
        put(root / "css" / ("style" + std::to_string(i) + ".css"), styleSheet(i, kStyleSheetSize), summary);
    }
    for (int i = 0; i < kPictures; ++i) {
        put(root / "img" / ("picture" + std::to_string(i) + ".bmp"), picture(i), summary);
    }
    // indexPage gets the same counts as the loops above, so every link it writes names a file that
    // now exists.
    put(root / "index.html", indexPage(kScripts, kStyleSheets, kPictures), summary);
    return summary;
}

// Functions that are parsed and defined but barely run, as most of an editor's code at start.
std::string WebAppGenerator::script(int index, std::size_t size) {
    std::string text = "(function () {\n  var exports = window.zebModules = window.zebModules || {};\n";
    // Whole functions are appended until the text comes within 64 bytes of size, leaving room for
    // the closing lines; each has its own name fN, and only f0 is called.
    for (int n = 0; text.size() < size - 64; ++n) {
        text += "  function f" + std::to_string(n) + "(a, b) { var s = 0; for (var i = 0; i < a; i++) { s += b * i + " +
                std::to_string(n) + "; } return s; }\n";
    }
    text += "  exports.m" + std::to_string(index) + " = f0(1, 2);\n})();\n";
    return text;
}

std::string WebAppGenerator::styleSheet(int index, std::size_t size) {
    std::string text;
    // Rules are added until size is reached, so a sheet overshoots size by at most one rule. Class
    // names carry the sheet index, so no two sheets share a selector.
    for (int n = 0; text.size() < size; ++n) {
        text += ".s" + std::to_string(index) + "-" + std::to_string(n) +
                " { margin: 1px 2px; padding: 3px; color: #123456; border: 1px solid #abcdef; }\n";
    }
    return text;
}

// A 24-bit bitmap with a pattern of its own.
std::string WebAppGenerator::picture(int index) {
    const std::uint32_t rowSize = kPictureSide * 3; // 270: a multiple of 2 but not of 4
    // BMP rows are padded to a multiple of 4 bytes: 270 rounds up to 272, so pixelBytes is 272 ×
    // 90 = 24,480 and the whole file 24,534 bytes.
    const std::uint32_t paddedRow = (rowSize + 3) & ~3u;
    const std::uint32_t pixelBytes = paddedRow * kPictureSide;
    // The file header (2 + 4 + 4 + 4 bytes) and the 40-byte info header whose size is written next
    // add up to the 54 used as the pixel offset and in the file size.
    std::string bytes = "BM";
    appendLittleEndian(bytes, 54 + pixelBytes, 4);
    appendLittleEndian(bytes, 0, 4);
    appendLittleEndian(bytes, 54, 4);
    appendLittleEndian(bytes, 40, 4);
    appendLittleEndian(bytes, kPictureSide, 4);
    // A positive height means the rows that follow are stored bottom-up.
    appendLittleEndian(bytes, kPictureSide, 4);
    appendLittleEndian(bytes, 1, 2);
    appendLittleEndian(bytes, 24, 2);
    appendLittleEndian(bytes, 0, 4);
    appendLittleEndian(bytes, pixelBytes, 4);
    for (int i = 0; i < 4; ++i) {
        appendLittleEndian(bytes, 0, 4);
    }
    // Each pixel's three bytes come from x, y and index, so pictures with different indexes
    // differ; every value wraps at 256.
    for (int y = 0; y < kPictureSide; ++y) {
        for (int x = 0; x < kPictureSide; ++x) {
            bytes += static_cast<char>((x * 3 + index) & 0xff);
            bytes += static_cast<char>((y * 5 + index * 7) & 0xff);
            bytes += static_cast<char>((x * y + index) & 0xff);
        }
        // With 272 - 270, two zero bytes close each row.
        bytes.append(paddedRow - rowSize, '\0');
    }
    return bytes;
}

std::string WebAppGenerator::indexPage(int scripts, int styleSheets, int pictures) {
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>editor</title>\n"
                       "<script>performance.setResourceTimingBufferSize(4000);</script>\n";
    for (int i = 0; i < styleSheets; ++i) {
        page += "<link rel=\"stylesheet\" href=\"css/style" + std::to_string(i) + ".css\">\n";
    }
    page += "</head><body>\n";
    for (int i = 0; i < pictures; ++i) {
        // Each 90-pixel bitmap is drawn at 16 × 16.
        page += "<img width=\"16\" height=\"16\" src=\"img/picture" + std::to_string(i) + ".bmp\">";
    }
    page += "\n";
    for (int i = 0; i < scripts; ++i) {
        page += "<script src=\"js/module" + std::to_string(i) + ".js\"></script>\n";
    }
    // A zero-delay timeout lets the load handler return before navigation timing is read. A
    // sessionStorage flag, set only after the cold report, marks the reload as warm; the report
    // URL comes from a report= parameter in the hash, and the page reloads even when the fetch
    // fails.
    page += R"(<script>
window.addEventListener("load", function () {
  setTimeout(function () {
    var navigation = performance.getEntriesByType("navigation")[0];
    var resources = performance.getEntriesByType("resource");
    var kind = sessionStorage.getItem("zebBenchLoaded") ? "warm" : "cold";
    var data = { ms: navigation.loadEventStart, responseEnd: navigation.responseEnd, resources: resources.length,
                 lastResponseEnd: Math.max.apply(null, resources.map(function (r) { return r.responseEnd; })),
                 waiting: resources.reduce(function (sum, r) { return sum + (r.responseStart - r.requestStart); }, 0) / resources.length,
                 receiving: resources.reduce(function (sum, r) { return sum + (r.responseEnd - r.responseStart); }, 0) / resources.length,
                 transferred: resources.reduce(function (sum, r) { return sum + (r.transferSize || 0); }, 0) };
    // Reported to the benchmark's own loopback server: a page of another origin cannot use the
    // program's bridge.
    var report = decodeURIComponent((location.hash.match(/report=([^&]*)/) || [])[1] || "");
    var sent = fetch(report + "?" + encodeURIComponent(JSON.stringify({ name: kind, data: data })), { mode: "no-cors" });
    sent.catch(function () {}).then(function () {
      if (kind === "cold") {
        sessionStorage.setItem("zebBenchLoaded", "1");
        location.reload();
      }
    });
  }, 0);
});
</script>
</body></html>
)";
    return page;
}

} // namespace zeb::bench
