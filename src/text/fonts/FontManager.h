#pragma once

#include "text/fonts/FontManagerProtocol.h"

#include <set>
#include <string>

typedef struct _FcConfig FcConfig;
typedef struct _FcPattern FcPattern;

namespace zeb {

// The web application's font files (read with FreeType, served by the local server under
// "_data/fonts/") and the installed font families (from fontconfig), except installed
// families that the web application ships itself.
class FontManager : public FontManagerProtocol {
public:
    explicit FontManager(std::string applicationFontsFolder);
    ~FontManager() override;

    std::vector<FontDescriptor> availableFonts() override;

private:
    void addApplicationFonts(std::vector<FontDescriptor>& fonts,
                             std::set<std::string>& families) const;
    void addInstalledFonts(std::vector<FontDescriptor>& fonts,
                           const std::set<std::string>& skippedFamilies);
    static std::string cssFamilyName(FcPattern* face);
    static std::string localizedFamilyName(FcPattern* face, const std::string& fallback);

    std::string applicationFontsFolder_;
    FcConfig* installedFonts_ = nullptr;
};

} // namespace zeb
