/*
 * Wraps one fontconfig configuration (installed fonts plus the application folder) and a Pango
 * font map built on it, with left-to-right and right-to-left layout contexts at 72 units per inch.
 * At that resolution a Pango size equals a layout point. Lookups query fontconfig directly:
 * fontNamed resolves a name to a face, and fontWithTraits picks a sibling face by weight and
 * slant. metrics loads the face Pango would render and reads its box and x-height with FreeType.
 * The constructor creates every object and the destructor releases them.
 */
#include "text/fonts/TextFontSet.h"

#include "core/Log.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <pango/pangocairo.h>
#include <pango/pangofc-font.h>
#include <pango/pangofc-fontmap.h>

#include <cmath>
#include <filesystem>
#include <functional>

namespace zeb {
namespace {

struct Face {
    std::string family;
    int weight;
    bool italic;
};

// The faces that answer to the name under the given pattern element (family, PostScript or
// full name), with their first family name, CSS weight and italic trait.
std::vector<Face> facesMatching(FcConfig* configuration, const char* element,
                                const std::string& name) {
    // The name is the only constraint, so FcFontList returns every face carrying it under that
    // element, each reduced to family, weight and slant.
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, element, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, nullptr);
    FcFontSet* fonts = FcFontList(configuration, pattern, objects);
    std::vector<Face> faces;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcChar8* family = nullptr;
        double weight = FC_WEIGHT_REGULAR;
        int slant = FC_SLANT_ROMAN;
        if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch) {
            continue;
        }
        FcPatternGetDouble(fonts->fonts[i], FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(fonts->fonts[i], FC_SLANT, 0, &slant);
        // Only the first family name is kept. Weights move to the OpenType/CSS scale, e.g.
        // FC_WEIGHT_REGULAR (80) becomes 400 and FC_WEIGHT_BOLD (200) becomes 700.
        faces.push_back({reinterpret_cast<const char*>(family),
                         static_cast<int>(std::lround(FcWeightToOpenTypeDouble(weight))),
                         slant != FC_SLANT_ROMAN});
    }
    if (fonts) {
        FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return faces;
}

// The face that comes closest to the weight among those with the wanted traits.
std::optional<Face> closestFace(const std::vector<Face>& faces,
                                const std::function<bool(const Face&)>& accepted, int weight) {
    std::optional<Face> best;
    for (const auto& face : faces) {
        // The strict less-than keeps the earliest face on a tie, e.g. when asking for 400 from
        // faces at 300 and 500, the one listed first wins.
        if (accepted(face) &&
            (!best || std::abs(face.weight - weight) < std::abs(best->weight - weight))) {
            best = face;
        }
    }
    return best;
}

TextFontSet::Metrics metricsOfFile(const char* file, int index, double pointSize) {
    TextFontSet::Metrics metrics;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return metrics;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library, file, index, &face) == 0 && face->units_per_EM > 0) {
        // Converts font units to points, e.g. 2048 units per em at 16 points gives 0.0078125, so a
        // yMin of -512 becomes -4.
        double scale = pointSize / face->units_per_EM;
        metrics.boundingBoxOriginY = face->bbox.yMin * scale;
        auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        // The OS/2 x-height field exists only from table version 2. Otherwise the height of the
        // unscaled 'x' glyph above the baseline is used, and it stays 0 if that glyph cannot be
        // loaded.
        if (os2 && os2->version >= 2 && os2->sxHeight > 0) {
            metrics.xHeight = os2->sxHeight * scale;
        } else if (FT_Load_Char(face, 'x', FT_LOAD_NO_SCALE) == 0) {
            metrics.xHeight = face->glyph->metrics.horiBearingY * scale;
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return metrics;
}

PangoContext* layoutContext(PangoFontMap* fontMap, PangoDirection direction) {
    PangoContext* context = pango_font_map_create_context(fontMap);
    cairo_font_options_t* options = cairo_font_options_create();
    // Gray antialiasing with hinting and metric hinting off, together with unrounded glyph
    // positions, keeps advances fractional and independent of the output resolution.
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    // At 72 per inch one Pango point is one layout unit, so FontSpec sizes pass through unchanged.
    pango_cairo_context_set_resolution(context, 72);
    pango_context_set_round_glyph_positions(context, FALSE);
    pango_context_set_base_dir(context, direction);
    return context;
}

} // namespace

TextFontSet::TextFontSet(const std::string& applicationFontsFolder) {
    configuration_ = FcInitLoadConfigAndFonts();
    std::error_code error;
    // A missing folder is skipped silently; only a folder that exists but cannot be added is
    // logged.
    if (std::filesystem::is_directory(applicationFontsFolder, error) &&
        !FcConfigAppFontAddDir(configuration_,
                               reinterpret_cast<const FcChar8*>(applicationFontsFolder.c_str()))) {
        ZLOG_WARNING("Could not add the fonts in {}", applicationFontsFolder);
    }
    fontMap_ = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    // The font map resolves fonts through this same configuration, so Pango sees the application
    // fonts too.
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap_), configuration_);
    context_ = layoutContext(fontMap_, PANGO_DIRECTION_LTR);
    rightToLeftContext_ = layoutContext(fontMap_, PANGO_DIRECTION_RTL);
}

TextFontSet::~TextFontSet() {
    g_object_unref(context_);
    g_object_unref(rightToLeftContext_);
    // Cached fonts keep the map alive; shutting it down lets it go with its configuration.
    pango_fc_font_map_shutdown(PANGO_FC_FONT_MAP(fontMap_));
    g_object_unref(fontMap_);
    FcConfigDestroy(configuration_);
}

std::optional<FontSpec> TextFontSet::fontNamed(const std::string& name, double pointSize) const {
    if (name.empty()) {
        return std::nullopt;
    }
    auto faces = facesMatching(configuration_, FC_FAMILY, name);
    // Prefers the upright face nearest weight 400. A family with only italic faces falls back to
    // the first face listed.
    auto regular = closestFace(
        faces, [](const Face& face) { return !face.italic; }, FontSpec::regularWeight);
    if (!regular && !faces.empty()) {
        regular = faces.front();
    }
    if (regular) {
        regular->family = name; // the family may be one of several names of its faces
    }
    // PostScript names and then full names are tried only when no family has the name. The first
    // element that finds a face ends the search, and that face's own family name is used.
    for (const char* element : {FC_POSTSCRIPT_NAME, FC_FULLNAME}) {
        if (regular) {
            break;
        }
        faces = facesMatching(configuration_, element, name);
        if (!faces.empty()) {
            regular = faces.front();
        }
    }
    if (!regular) {
        return std::nullopt;
    }
    return FontSpec{regular->family, pointSize, regular->weight, regular->italic};
}

std::optional<FontSpec> TextFontSet::fontWithTraits(const FontSpec& font, bool bold,
                                                    bool italic) const {
    auto faces = facesMatching(configuration_, FC_FAMILY, font.family);
    auto face = closestFace(
        faces,
        [&](const Face& candidate) {
            // The 600 threshold matches FontSpec::isBold, so a bold request accepts weights 600 to
            // 900 and prefers the one nearest 700. The requested family name is kept in the
            // result.
            return (candidate.weight >= 600) == bold && candidate.italic == italic;
        },
        bold ? FontSpec::boldWeight : FontSpec::regularWeight);
    if (!face) {
        return std::nullopt;
    }
    return FontSpec{font.family, font.pointSize, face->weight, face->italic};
}

TextFontSet::Metrics TextFontSet::metrics(const FontSpec& font) const {
    auto fontDescription = description(font);
    PangoFont* loaded = pango_font_map_load_font(fontMap_, context_, fontDescription.get());
    Metrics metrics;
    // Only fontconfig-backed fonts expose the file and face index that the FreeType reader needs.
    // Otherwise the metrics stay zero.
    if (loaded && PANGO_IS_FC_FONT(loaded)) {
        FcPattern* pattern = pango_fc_font_get_pattern(PANGO_FC_FONT(loaded));
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(pattern, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
            metrics = metricsOfFile(reinterpret_cast<const char*>(file), index, font.pointSize);
        }
    }
    if (loaded) {
        g_object_unref(loaded);
    }
    return metrics;
}

std::unique_ptr<PangoFontDescription, void (*)(PangoFontDescription*)>
TextFontSet::description(const FontSpec& font) {
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, font.family.c_str());
    // An absolute size is in device units, which equal points in the 72-per-inch contexts;
    // PANGO_SCALE converts that size to Pango units.
    pango_font_description_set_absolute_size(description, font.pointSize * PANGO_SCALE);
    // CSS weights from 100 to 900 are used directly as PangoWeight values, which share that scale.
    pango_font_description_set_weight(description, static_cast<PangoWeight>(font.weight));
    pango_font_description_set_style(description,
                                     font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return {description, pango_font_description_free};
}

} // namespace zeb
