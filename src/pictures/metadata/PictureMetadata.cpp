#include "pictures/metadata/PictureMetadata.h"

#include "pictures/metadata/PictureFile.h"

#include <exiv2/exiv2.hpp>

#include <array>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace zeb {
namespace {

void startExiv2() {
    static std::once_flag started;
    std::call_once(started, [] {
        // Damaged files make exiv2 print warnings; the caller reports what matters.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        // The XMP parser must be set up once before threads read metadata.
        Exiv2::XmpParser::initialize();
#ifdef EXV_ENABLE_BMFF
        // HEIF, AVIF and CR3 are read only when asked for.
        Exiv2::enableBMFF(true);
#endif
    });
}

std::optional<std::string> textOf(const Exiv2::ExifData& exif, const char* key) {
    auto entry = exif.findKey(Exiv2::ExifKey(key));
    if (entry == exif.end() || entry->count() == 0) {
        return std::nullopt;
    }
    auto text = entry->toString();
    // Some cameras pad the text with NULs or spaces.
    while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) {
        text.pop_back();
    }
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

} // namespace

std::optional<PictureMetadata::Facts> PictureMetadata::read(const std::string& path) {
    startExiv2();
    // Read through the regular file checked here: a FIFO would hold the reader for good.
    PictureFile file(path);
    if (!file) {
        return std::nullopt;
    }
    try {
        auto image = Exiv2::ImageFactory::open(file.path(), false);
        if (!image.get()) {
            return std::nullopt;
        }
        image->readMetadata();
        const auto& exif = image->exifData();
        Facts facts;
        facts.dateTimeOriginal = textOf(exif, "Exif.Photo.DateTimeOriginal");
        if (!facts.dateTimeOriginal) {
            facts.dateTimeOriginal = textOf(exif, "Exif.Photo.DateTimeDigitized");
        }
        facts.width = image->pixelWidth();
        facts.height = image->pixelHeight();
        auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (orientation != exif.end() && orientation->count() > 0) {
            auto value = orientation->toLong();
            facts.orientation = value >= 1 && value <= 8 ? static_cast<int>(value) : 0;
        }
        return facts;
    } catch (const std::exception&) {
        // Unknown types and damaged metadata alike: nothing from here.
        return std::nullopt;
    }
}

std::optional<std::string> PictureMetadata::dateTimeOriginal(const std::string& path) {
    auto facts = read(path);
    return facts ? facts->dateTimeOriginal : std::nullopt;
}

std::optional<double> PictureMetadata::secondsOfDate(const std::string& text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char end = 0;
    if (std::sscanf(text.c_str(), "%4d:%2d:%2d %2d:%2d:%2d%c", &year, &month, &day, &hour, &minute, &second,
                    &end) != 6) {
        return std::nullopt;
    }
    // mktime would turn a 13th month or a 31 February into some other day: such a date was
    // never a moment, so it is no date at all.
    bool real = year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month) &&
                hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
    if (!real) {
        return std::nullopt;
    }
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    time.tm_isdst = -1;
    auto seconds = std::mktime(&time);
    if (seconds == static_cast<std::time_t>(-1)) {
        return std::nullopt;
    }
    return static_cast<double>(seconds);
}

} // namespace zeb
