#pragma once

#include "text/fonts/FontSpec.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

typedef struct _FcConfig FcConfig;
typedef struct _PangoContext PangoContext;
typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoFontDescription PangoFontDescription;

namespace zeb {

// The fonts text is rendered with: the installed fonts plus the web application's font files,
// and the Pango context that lays text out in layout points without hinting, so that a layout
// is the same at every resolution. Pango objects are not thread-safe: hold `mutex()` while
// using the font set or anything laid out with it.
class TextFontSet {
public:
    struct Metrics {
        double boundingBoxOriginY =
            0; // lowest extent of the font's box, negative below the baseline
        double xHeight = 0;
    };

    // `applicationFontsFolder` may be missing; its files are added when it exists.
    explicit TextFontSet(const std::string& applicationFontsFolder);
    ~TextFontSet();
    TextFontSet(const TextFontSet&) = delete;
    TextFontSet& operator=(const TextFontSet&) = delete;

    std::mutex& mutex() { return mutex_; }
    // Paragraphs are laid out in the direction of their context: Pango's own guess from the
    // characters would swap left and right alignment for Arabic and Hebrew text.
    PangoContext* context(bool rightToLeft = false) const {
        return rightToLeft ? rightToLeftContext_ : context_;
    }

    // The regular face of the family with that name, or the face with that PostScript or full
    // name, at the size; none when no font answers to the name.
    std::optional<FontSpec> fontNamed(const std::string& name, double pointSize) const;
    // The member of the font's family with exactly these traits, if the family has one.
    std::optional<FontSpec> fontWithTraits(const FontSpec& font, bool bold, bool italic) const;
    // Metrics of the face that renders the font, scaled to its size; zero when unavailable.
    Metrics metrics(const FontSpec& font) const;

    static std::unique_ptr<PangoFontDescription, void (*)(PangoFontDescription*)>
    description(const FontSpec& font);

private:
    std::mutex mutex_;
    FcConfig* configuration_ = nullptr;
    PangoFontMap* fontMap_ = nullptr;
    PangoContext* context_ = nullptr;
    PangoContext* rightToLeftContext_ = nullptr;
};

} // namespace zeb
