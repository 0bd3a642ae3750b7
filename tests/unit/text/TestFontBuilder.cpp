#include "TestFontBuilder.h"

#include <cstdint>
#include <fstream>
#include <map>
#include <stdexcept>
#include <vector>

namespace zeb::test {
namespace {

// Appends big-endian values, as TrueType requires. For example, u32(0x00010000) writes 00 01 00
// 00, and i16(-200) writes the two's complement FF 38.
class Bytes {
public:
    Bytes& u8(std::uint8_t value) {
        data.push_back(value);
        return *this;
    }
    Bytes& u16(std::uint16_t value) { return u8(std::uint8_t(value >> 8)).u8(std::uint8_t(value)); }
    Bytes& i16(std::int16_t value) { return u16(static_cast<std::uint16_t>(value)); }
    Bytes& u32(std::uint32_t value) {
        return u16(std::uint16_t(value >> 16)).u16(std::uint16_t(value));
    }
    Bytes& zeros(std::size_t count) {
        data.insert(data.end(), count, 0);
        return *this;
    }
    Bytes& tag(const char* text) {
        // Copies exactly four characters, so every tag used here is four long, "OS/2" included.
        data.insert(data.end(), text, text + 4);
        return *this;
    }
    std::vector<std::uint8_t> data;
};

// Bit values for head's macStyle and OS/2's fsSelection.
constexpr std::uint16_t macStyleBold = 1, macStyleItalic = 2;
constexpr std::uint16_t fsSelectionItalic = 1, fsSelectionBold = 32, fsSelectionRegular = 64;

std::vector<std::uint8_t> head(const TestFontBuilder::Face& face) {
    std::uint16_t macStyle = (face.bold ? macStyleBold : 0) | (face.italic ? macStyleItalic : 0);
    Bytes b;
    // Version, font revision, a checksum adjustment left at 0, the magic number, flags and 1000
    // units per em.
    b.u32(0x00010000).u32(0x00010000).u32(0).u32(0x5F0F3CF5).u16(0x000B).u16(1000);
    b.zeros(16);                                 // created, modified
    b.i16(0).i16(-200).i16(600).i16(800);        // font box
    b.u16(macStyle).u16(8).i16(2).i16(0).i16(0); // lowest ppem, direction, short loca, glyf format
    return b.data;
}

std::vector<std::uint8_t> hhea() {
    Bytes b;
    // Ascender 800, descender -200, line gap 0 and widest advance 600.
    b.u32(0x00010000).i16(800).i16(-200).i16(0).u16(600).i16(0).i16(0).i16(550);
    // The final 3 is the number of horizontal metrics, matching the three entries written by hmtx.
    b.i16(1).i16(0).i16(0).zeros(8).i16(0).u16(3);
    return b.data;
}

std::vector<std::uint8_t> maxp() {
    Bytes b;
    // Three glyphs, and at most four points in one contour, as glyph 1 has.
    b.u32(0x00010000).u16(3).u16(4).u16(1).u16(0).u16(0).u16(2).zeros(16);
    return b.data;
}

std::vector<std::uint8_t> os2(const TestFontBuilder::Face& face) {
    // The regular bit is set only when the face is neither italic nor bold.
    std::uint16_t selection =
        (face.italic ? fsSelectionItalic : 0) | (face.bold ? fsSelectionBold : 0);
    if (selection == 0) {
        selection = fsSelectionRegular;
    }
    Bytes b;
    // Version 4, average width 600, weight class 700 or 400, and width class 5.
    b.u16(4).i16(600).u16(face.bold ? 700 : 400).u16(5).u16(0);
    b.i16(650).i16(600).i16(0).i16(75).i16(650).i16(600).i16(0).i16(350); // sub- and superscript
    b.i16(50).i16(250).i16(0);                                            // strikeout, class
    b.zeros(10);                                                          // panose
    b.u32(1).u32(0).u32(0).u32(0).tag("ZEBT");
    // The character range 0x20 to 0xA0 matches the first and last code points that cmap maps.
    b.u16(selection).u16(0x20).u16(0xA0);
    // Typographic and Windows metrics repeat hhea's 800 and 200, so any of them gives the same
    // line height.
    b.i16(800).i16(-200).i16(0).u16(800).u16(200);
    b.u32(1).u32(0);                             // code pages
    b.i16(500).i16(700).u16(0).u16(0x20).u16(1); // x-height, cap height
    return b.data;
}

std::vector<std::uint8_t> hmtx() {
    Bytes b;
    // Three glyphs, each advancing 600. Glyph 1's left side bearing of 50 equals its xMin.
    b.u16(600).i16(0).u16(600).i16(50).u16(600).i16(0);
    return b.data;
}

// Glyph 1: one clockwise box contour; glyphs 0 and 2 are empty.
std::vector<std::uint8_t> glyf() {
    Bytes b;
    // One contour with bounding box 50,0 to 550,700.
    b.i16(1).i16(50).i16(0).i16(550).i16(700);
    // The last point has index 3, and there are no instructions.
    b.u16(3).u16(0);
    for (int point = 0; point < 4; ++point) {
        // Flag 0x01 marks each point as on-curve with full 16-bit coordinate deltas.
        b.u8(0x01);
    }
    // The x deltas give 50, 50, 550 and 550, and the y deltas below give 0, 700, 700 and 0. The
    // path goes up the left edge, across the top and down the right edge.
    b.i16(50).i16(0).i16(500).i16(0);
    b.i16(0).i16(700).i16(0).i16(-700);
    // These two bytes bring the glyph to 36 bytes, a multiple of four.
    b.zeros(2);
    return b.data;
}

std::vector<std::uint8_t> loca(std::size_t glyphLength) {
    Bytes b;
    // head selects short offsets, which store half the byte offset: 36 bytes become 18. Glyphs 0
    // and 2 therefore span nothing, and glyph 1 spans bytes 0 to 36.
    auto end = static_cast<std::uint16_t>(glyphLength / 2);
    b.u16(0).u16(0).u16(end).u16(end);
    return b.data;
}

// Format 4: space → 2, '!'…'~' → 1 through the glyph array, no-break space → 2.
std::vector<std::uint8_t> cmap() {
    // The final 0xFFFF segment is the terminator that format 4 requires.
    const std::vector<std::uint16_t> starts{0x20, 0x21, 0xA0, 0xFFFF};
    const std::vector<std::uint16_t> ends{0x20, 0x7E, 0xA0, 0xFFFF};
    // Space maps to 0x20 + (2 − 0x20) = 2, and no-break space likewise to 2. In the terminator,
    // 0xFFFF + 1 wraps to glyph 0.
    const std::vector<std::int16_t> deltas{2 - 0x20, 0, 2 - 0xA0, 1};
    // From segment 1's own offset word, the two words after it span 4 bytes, so the glyph array
    // starts 6 bytes on. Code c then reads entry c − 0x21, and each entry holds glyph 1.
    const std::vector<std::uint16_t> rangeOffsets{0, 6, 0, 0}; // segment 1 → glyph array
    const std::uint16_t printable = 0x7E - 0x21 + 1;
    Bytes b;
    // Table version 0 has one encoding record, platform 3 and encoding 1, whose subtable starts
    // after the 4-byte header and the 8-byte record.
    b.u16(0).u16(1).u16(3).u16(1).u32(12);
    // The length is 14 header bytes plus four 8-byte segment arrays and a 2-byte pad, giving 48,
    // plus 94 glyph entries: 236. A segment count of 4 gives search range 8, entry selector 2 and
    // range shift 0.
    b.u16(4).u16(static_cast<std::uint16_t>(48 + 2 * printable)).u16(0).u16(8).u16(8).u16(2).u16(0);
    for (auto end : ends) {
        b.u16(end);
    }
    // The reserved pad between the end codes and the start codes.
    b.u16(0);
    for (auto start : starts) {
        b.u16(start);
    }
    for (auto delta : deltas) {
        b.i16(delta);
    }
    for (auto offset : rangeOffsets) {
        b.u16(offset);
    }
    for (std::uint16_t i = 0; i < printable; ++i) {
        b.u16(1);
    }
    return b.data;
}

std::vector<std::uint8_t> name(const TestFontBuilder::Face& face) {
    std::string postScript = face.family + "-" + face.styleName;
    // A family "ZebTest" with style "Bold" gives "ZebTest-Bold".
    std::erase(postScript, ' ');
    const std::vector<std::pair<std::uint16_t, std::string>> names{
        {1, face.family},
        {2, face.styleName},
        {4, face.family + " " + face.styleName},
        {6, postScript}};
    Bytes strings;
    Bytes b;
    // The string storage begins after the 6-byte header and 12 bytes per record.
    b.u16(0)
        .u16(static_cast<std::uint16_t>(names.size()))
        .u16(static_cast<std::uint16_t>(6 + 12 * names.size()));
    for (const auto& [id, text] : names) {
        auto offset = strings.data.size();
        for (char c : text) {
            // Each byte becomes one big-endian 16-bit code unit, so only byte values up to 0xFF
            // are representable.
            strings.u16(static_cast<std::uint8_t>(c));
        }
        // Windows platform, Unicode BMP encoding and language 0x409, with offsets counted from the
        // start of string storage.
        b.u16(3)
            .u16(1)
            .u16(0x409)
            .u16(id)
            .u16(static_cast<std::uint16_t>(text.size() * 2))
            .u16(static_cast<std::uint16_t>(offset));
    }
    b.data.insert(b.data.end(), strings.data.begin(), strings.data.end());
    return b.data;
}

std::vector<std::uint8_t> post(const TestFontBuilder::Face& face) {
    Bytes b;
    // Version 3 carries no glyph names. The italic angle in 16.16 fixed point is −12 degrees for
    // italic faces; underline position is −100 and thickness 50.
    b.u32(0x00030000).u32(face.italic ? 0xFFF40000u : 0).i16(-100).i16(50).u32(0).zeros(16);
    return b.data;
}

// Sums big-endian 32-bit words modulo 2^32, padding the last word with zeros. A 2-byte table 01 02
// gives 0x01020000.
std::uint32_t checksum(const std::vector<std::uint8_t>& table) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < table.size(); i += 4) {
        std::uint32_t word = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            word = (word << 8) | (i + j < table.size() ? table[i + j] : 0);
        }
        sum += word;
    }
    return sum;
}

} // namespace

void TestFontBuilder::write(const std::string& path, const Face& face) {
    auto glyphs = glyf();
    // std::map orders tables by tag, so the directory comes out in the sorted tag order it
    // requires.
    const std::map<std::string, std::vector<std::uint8_t>> tables{
        {"OS/2", os2(face)},           {"cmap", cmap()}, {"glyf", glyphs},
        {"head", head(face)},          {"hhea", hhea()}, {"hmtx", hmtx()},
        {"loca", loca(glyphs.size())}, {"maxp", maxp()}, {"name", name(face)},
        {"post", post(face)},
    };
    Bytes file;
    auto count = static_cast<std::uint16_t>(tables.size());
    // With 10 tables, the largest power of two not above 10 is 8. The search range is 8 × 16 =
    // 128, the entry selector log2 8 = 3, and the range shift 160 − 128 = 32.
    file.u32(0x00010000)
        .u16(count)
        .u16(128)
        .u16(3)
        .u16(static_cast<std::uint16_t>(count * 16 - 128));
    // The first table starts after the 12-byte header and 16 bytes per record: 172 for ten tables.
    std::size_t offset = 12 + 16 * tables.size();
    Bytes contents;
    for (const auto& [tag, table] : tables) {
        file.tag(tag.c_str())
            .u32(checksum(table))
            .u32(static_cast<std::uint32_t>(offset))
            .u32(static_cast<std::uint32_t>(table.size()));
        contents.data.insert(contents.data.end(), table.begin(), table.end());
        // Pads every table to four bytes, so the 54-byte head gains 2 zeros. The checksum was
        // taken before padding, but its own zero fill gives the same sum.
        contents.zeros((4 - table.size() % 4) % 4);
        // Recomputing from the padded contents keeps each later offset on a four-byte boundary.
        offset = 12 + 16 * tables.size() + contents.data.size();
    }
    file.data.insert(file.data.end(), contents.data.begin(), contents.data.end());
    std::ofstream output(path, std::ios::binary);
    output.write(reinterpret_cast<const char*>(file.data.data()),
                 static_cast<std::streamsize>(file.data.size()));
    // A file that cannot be opened also leaves the stream failed, so that case throws too.
    if (!output) {
        throw std::runtime_error("cannot write " + path);
    }
}

} // namespace zeb::test
