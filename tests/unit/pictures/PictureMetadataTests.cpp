/*
 * Checks how EXIF capture dates written as text become seconds. Strings naming a real local moment
 * convert, and every other string yields nothing. A picture whose written date is refused is dated
 * by its file's time instead. The last test reads the date straight from a TIFF's metadata, and
 * expects nothing from a text file or from a missing path.
 */
#include "pictures/metadata/PictureMetadata.h"

#include "core/files/FileAttributes.h"
#include "pictures/model/Image.h"

#include "PictureFixtures.h"
#include "support/TestProfile.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace zeb {
namespace {

using test::FileImage;
using test::PictureFixtures;

// Sets tm_isdst to -1 so mktime decides daylight saving itself; the expected seconds then follow
// whatever local time zone the run uses, e.g. 2008-05-30 15:56:01 becomes that wall-clock moment
// in local time.
double localSeconds(int year, int month, int day, int hour, int minute, int second) {
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    time.tm_isdst = -1;
    return static_cast<double>(std::mktime(&time));
}

TEST(CaptureDates, OnlyRealMomentsAreDates) {
    EXPECT_EQ(PictureMetadata::secondsOfDate("2008:05:30 15:56:01"), localSeconds(2008, 5, 30, 15, 56, 1));
    EXPECT_EQ(PictureMetadata::secondsOfDate("2020:02:29 12:00:00"), localSeconds(2020, 2, 29, 12, 0, 0));
    EXPECT_EQ(PictureMetadata::secondsOfDate("2000:02:29 23:59:59"), localSeconds(2000, 2, 29, 23, 59, 59));
    // Each string fails for its own reason: a zero or out-of-range field, a day past the month's
    // end (2021 and 1900 are not leap years, while 2000 above is), hour 24, minute 60, second 61,
    // blanks, a missing time or trailing text.
    for (const char* impossible : {
             "0000:00:00 00:00:00", // a camera whose clock was never set
             "2021:13:01 10:00:00", "2021:00:10 10:00:00", "2021:02:31 10:00:00", "2021:02:29 10:00:00",
             "1900:02:29 10:00:00", "2021:04:31 10:00:00", "2021:01:00 10:00:00", "2021:01:01 24:00:00",
             "2021:01:01 10:60:00", "2021:01:01 10:00:61", "    :  :     :  :  ", "", "2021:01:01",
             "2021:01:01 10:00:00x"}) {
        EXPECT_FALSE(PictureMetadata::secondsOfDate(impossible)) << impossible;
    }
}

TEST(CaptureDates, APictureWithAnImpossibleDateIsDatedByItsFile) {
    test::TestProfile profile;
    struct Case {
        const char* written;
        std::optional<double> date; // none: the file's own time
    };
    const Case cases[] = {
        {"0000:00:00 00:00:00", std::nullopt},
        {"2019:02:30 08:00:00", std::nullopt},
        {"2019:13:01 08:00:00", std::nullopt},
        {"2019:03:01 08:00:00", localSeconds(2019, 3, 1, 8, 0, 0)},
    };
    int n = 0;
    for (const auto& c : cases) {
        auto path = profile.root() + "/d" + std::to_string(n++) + ".jpg";
        PictureFixtures::writeJpeg(path, 8, 8, 1, c.written);
        // The path is both the identifier and the url, so exifDate reads this very file.
        FileImage image(path, path);
        // Where the written date is refused, the expected value is the file's creation or
        // modification time rather than no date at all.
        EXPECT_EQ(image.exifDate(), c.date ? c.date : FileAttributes::creationOrModificationTime(path)) << c.written;
    }
}

TEST(CaptureDates, MetadataOfFilesLibvipsDoesNotDate) {
    // A TIFF's EXIF date is read from the file's own metadata.
    auto tiff = std::string(ZEB_PICTURE_FIXTURES) + "/exifr/test/fixtures/001.tif";
    EXPECT_EQ(PictureMetadata::dateTimeOriginal(tiff), "2017:11:07 18:56:07");
    EXPECT_FALSE(PictureMetadata::dateTimeOriginal(std::string(ZEB_PICTURE_FIXTURES) + "/exif-samples/notes.txt"));
    EXPECT_FALSE(PictureMetadata::dateTimeOriginal("/nonexistent/picture.jpg"));
}

} // namespace
} // namespace zeb
