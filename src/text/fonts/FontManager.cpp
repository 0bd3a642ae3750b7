/*
 * Builds the font catalogue from two sources. FreeType reads every face of each ".ttf" file in the
 * application fonts folder and gives it an address under the local server's "/_data/fonts/".
 * Fontconfig then supplies the installed faces whose family that folder does not already provide.
 * The fontconfig configuration is loaded on first use and kept until destruction. The merged list
 * is sorted by all fields and exact duplicates are removed, so a face reported twice ends up as
 * one entry.
 */
#include "text/fonts/FontManager.h"

#include "core/LocalServerAddress.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <glib.h>

#include <algorithm>
#include <filesystem>

namespace zeb {
namespace {

constexpr unsigned long italicTrait = 1;
constexpr unsigned long boldTrait = 2;

// A missing or unreadable folder yields an empty list because errors go into the error_code
// instead of throwing. The extension test is case-sensitive, so ".TTF" files are not picked up.
// Sorting by path makes the order of application fonts stable.
std::vector<std::filesystem::path> fontFiles(const std::string& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error) && entry.path().extension() == ".ttf") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// "de_DE.UTF-8" → "de-de", the form of fontconfig's language tags.
std::string languageTag(const char* localeName) {
    std::string tag(localeName);
    // Cuts the name at the first "." or "@" (codeset or modifier). When there is neither, npos
    // keeps the whole name, so "C" becomes "c".
    tag = tag.substr(0, tag.find_first_of(".@"));
    std::replace(tag.begin(), tag.end(), '_', '-');
    std::transform(tag.begin(), tag.end(), tag.begin(),
                   [](unsigned char c) { return g_ascii_tolower(c); });
    return tag;
}

std::string familyIn(FcPattern* face, const std::string& language) {
    FcChar8* family = nullptr;
    FcChar8* familyLanguage = nullptr;
    // FC_FAMILY and FC_FAMILYLANG are parallel lists: the i-th language tags the i-th family name.
    // The loop therefore walks both with one index and returns the first name whose tag equals the
    // language exactly.
    for (int i = 0; FcPatternGetString(face, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
        if (FcPatternGetString(face, FC_FAMILYLANG, i, &familyLanguage) == FcResultMatch &&
            language == reinterpret_cast<const char*>(familyLanguage)) {
            return reinterpret_cast<const char*>(family);
        }
    }
    return {};
}

} // namespace

FontManager::FontManager(std::string applicationFontsFolder)
    : applicationFontsFolder_(std::move(applicationFontsFolder)) {}

FontManager::~FontManager() {
    if (installedFonts_) {
        FcConfigDestroy(installedFonts_);
    }
}

std::vector<FontDescriptor> FontManager::availableFonts() {
    std::vector<FontDescriptor> fonts;
    std::set<std::string> applicationFamilies;
    addApplicationFonts(fonts, applicationFamilies);
    addInstalledFonts(fonts, applicationFamilies);
    std::sort(fonts.begin(), fonts.end(), FontDescriptor::identityOrder);
    fonts.erase(std::unique(fonts.begin(), fonts.end()), fonts.end());
    return fonts;
}

// Every face of every ".ttf" file; FreeType's style flags carry the italic (1) and bold (2) traits.
void FontManager::addApplicationFonts(std::vector<FontDescriptor>& fonts,
                                      std::set<std::string>& families) const {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return;
    }
    for (const auto& file : fontFiles(applicationFontsFolder_)) {
        // faceCount starts at 1 and is replaced by the count the first face reports, so a
        // collection file yields every face. A face that fails to open ends that file.
        FT_Long faceCount = 1;
        for (FT_Long index = 0; index < faceCount; ++index) {
            FT_Face face = nullptr;
            if (FT_New_Face(library, file.c_str(), index, &face) != 0) {
                break;
            }
            faceCount = face->num_faces;
            std::string family = face->family_name ? face->family_name : "";
            auto traits = static_cast<unsigned long>(face->style_flags);
            fonts.push_back(
                {(traits & boldTrait) != 0,
                 {family},
                 (traits & italicTrait) != 0,
                 family,
                 LocalServerAddress::origin() + "/_data/fonts/" + file.filename().string()});
            // Remembered so that addInstalledFonts skips installed faces of any family this folder
            // supplies.
            families.insert(family);
            FT_Done_Face(face);
        }
    }
    FT_Done_FreeType(library);
}

void FontManager::addInstalledFonts(std::vector<FontDescriptor>& fonts,
                                    const std::set<std::string>& skippedFamilies) {
    if (!installedFonts_) {
        installedFonts_ = FcInitLoadConfigAndFonts();
    }
    FcFontSet* faces = FcConfigGetFonts(installedFonts_, FcSetSystem);
    for (int i = 0; faces && i < faces->nfont; ++i) {
        FcPattern* face = faces->fonts[i];
        FcBool variable = FcFalse;
        if (FcPatternGetBool(face, FC_VARIABLE, 0, &variable) == FcResultMatch && variable) {
            continue; // its named instances are listed as faces of their own
        }
        auto family = cssFamilyName(face);
        if (family.empty() || skippedFamilies.contains(family)) {
            continue;
        }
        // A face that lacks weight or slant counts as regular and roman. Demibold or heavier
        // counts as bold, and any slant other than roman, including oblique, counts as italic.
        double weight = FC_WEIGHT_REGULAR;
        int slant = FC_SLANT_ROMAN;
        FcPatternGetDouble(face, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(face, FC_SLANT, 0, &slant);
        fonts.push_back({weight >= FC_WEIGHT_DEMIBOLD,
                         {localizedFamilyName(face, family)},
                         slant != FC_SLANT_ROMAN,
                         family,
                         ""});
    }
}

// The English family name, else the first one.
std::string FontManager::cssFamilyName(FcPattern* face) {
    if (auto english = familyIn(face, "en"); !english.empty()) {
        return english;
    }
    FcChar8* family = nullptr;
    return FcPatternGetString(face, FC_FAMILY, 0, &family) == FcResultMatch
               ? reinterpret_cast<const char*>(family)
               : "";
}

// The family name in the user's language, if the font has one.
std::string FontManager::localizedFamilyName(FcPattern* face, const std::string& fallback) {
    // g_get_language_names lists the user's languages with the most preferred first and ends with
    // "C". The first language in which the font names its family wins.
    for (const char* const* name = g_get_language_names(); *name; ++name) {
        if (auto localized = familyIn(face, languageTag(*name)); !localized.empty()) {
            return localized;
        }
    }
    return fallback;
}

} // namespace zeb
