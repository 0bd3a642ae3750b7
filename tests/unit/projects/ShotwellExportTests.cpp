/*
 * Exports projects holding Shotwell photos and checks that each archive entry is stored with the
 * turn and crop Shotwell shows, and that a raw original is stored developed. addShotwellPhoto
 * registers a library photo with the test resolver under its identifier so exportProject can find
 * it. entryProperties reads the archive listing from pythonListing, turns the matching entry's hex
 * text back into bytes, writes them to a fresh file and reads that file's properties; sizeOfEntry
 * then reports the size as the picture would be shown.
 */
#include "photolibraries/shotwell/ShotwellImage.h"
#include "photolibraries/shotwell/ShotwellLibrary.h"
#include "pictures/render/ImageRenderer.h"

#include "PictureFixtures.h"
#include "ProjectTest.h"
#include "RealLibraries.h"

#include <nlohmann/json.hpp>

namespace zeb::test {
namespace {

namespace fs = std::filesystem;

class ShotwellExportTest : public ProjectTest {
protected:
    // The photo of that file in the Shotwell library, known to the resolver by its identifier.
    std::string addShotwellPhoto(ShotwellLibrary& library, std::int64_t id) {
        auto photo = library.photo(id);
        EXPECT_TRUE(photo && *photo);
        auto image = std::make_shared<ShotwellImage>(**photo);
        resolver->pictures[image->identifier()] = image;
        return image->identifier();
    }
    // The facts of a picture entry of the archive, read from the entry's bytes.
    std::optional<PictureProperties> entryProperties(const std::string& archive, const std::string& identifier) {
        auto listing = nlohmann::json::parse(pythonListing(archive));
        for (const auto& entry : listing) {
            // Entries are matched by their full archive name, PROJECT/IMAGES/ followed by the
            // identifier.
            if (entry[0] == "PROJECT/IMAGES/" + identifier) {
                // A new file per read, numbered by entries, so reading several entries never
                // overwrites an earlier one.
                auto file = path("entry-" + std::to_string(++entries));
                std::string bytes;
                const std::string hexBytes = entry[2];
                // Each two hex digits become one byte; the i + 1 bound drops a trailing odd digit.
                for (std::size_t i = 0; i + 1 < hexBytes.size(); i += 2) {
                    bytes.push_back(static_cast<char>(std::stoi(hexBytes.substr(i, 2), nullptr, 16)));
                }
                profile.writeFile("entry-" + std::to_string(entries), bytes);
                return ImageRenderer::properties(file);
            }
        }
        ADD_FAILURE() << identifier << " is not in the archive";
        return std::nullopt;
    }
    PixelSize sizeOfEntry(const std::string& archive, const std::string& identifier) {
        auto properties = entryProperties(archive, identifier);
        EXPECT_TRUE(properties) << identifier;
        // Shown as stored: an entry that still needs a turn says so in its orientation.
        bool turned = properties && properties->orientation >= 5;
        // A missing entry gives an empty size, so the comparison fails after the failure already
        // recorded.
        return properties ? (turned ? PixelSize{properties->height, properties->width}
                                    : PixelSize{properties->width, properties->height})
                          : PixelSize{};
    }

    int entries = 0;
};

TEST_F(ShotwellExportTest, PhotosAreExportedWithShotwellsTurnAndCrop) {
    auto database = RealLibraries::installShotwell(path("home"));
    ShotwellLibrary library(database);
    // Ids in the library: 2 plain, 3 turned by its file's EXIF, 7 turned in Shotwell, 11 cropped.
    auto plain = addShotwellPhoto(library, 2);
    auto exifTurned = addShotwellPhoto(library, 3);
    auto turned = addShotwellPhoto(library, 7);
    auto cropped = addShotwellPhoto(library, 11);
    fs::create_directories(path("out"));
    auto outcome = exportProject({"{}", "{}", {plain, exifTurned, turned, cropped}, "Trip"}, path("out/trip.prj"));
    // On success the outcome holds the destination path; std::get throws if it holds anything
    // else.
    ASSERT_EQ(std::get<std::string>(outcome), path("out/trip.prj"));

    EXPECT_EQ(sizeOfEntry(path("out/trip.prj"), plain), (PixelSize{72, 54}));
    EXPECT_EQ(sizeOfEntry(path("out/trip.prj"), exifTurned), (PixelSize{60, 80}));
    EXPECT_EQ(sizeOfEntry(path("out/trip.prj"), turned), (PixelSize{48, 64}));
    EXPECT_EQ(sizeOfEntry(path("out/trip.prj"), cropped), (PixelSize{49, 49}));
    // Any working copies under cache/tmp must be gone once the export returns.
    EXPECT_TRUE(filesBelow(path("cache/tmp")).empty()) << "no copies are left behind";
}

TEST_F(ShotwellExportTest, ARawOriginalIsExportedDevelopedAsShotwellShowsIt) {
    fs::create_directories(path("raw"));
    // Makes a DNG from the fixture; an empty path means it could not be written.
    auto raw = PictureFixtures::writeDng(path("raw"), ZEB_SHARED_FIXTURES "/pictures/exiftool/t/images/Panasonic.rw2");
    ASSERT_FALSE(raw.empty()) << "hdrmerge could not write the DNG";
    ShotwellPhoto photo;
    photo.id = 1;
    photo.originalPath = raw;
    // Marked raw so the exporter develops the original instead of copying its bytes.
    photo.rawOriginal = true;
    auto image = std::make_shared<ShotwellImage>(photo);
    resolver->pictures[image->identifier()] = image;
    auto outcome = exportProject({"{}", "{}", {image->identifier()}, "Raw"}, path("raw.prj"));
    ASSERT_EQ(std::get<std::string>(outcome), path("raw.prj"));
    auto entry = entryProperties(path("raw.prj"), image->identifier());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->loader, "jpegload") << "a picture any importer shows, not the raw bytes";
    EXPECT_GT(entry->width, 0);
}

} // namespace
} // namespace zeb::test
