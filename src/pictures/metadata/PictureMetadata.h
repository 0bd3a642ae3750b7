#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zeb {

// The capture date of a picture file of any type we read (JPEG, TIFF, PNG, WebP, HEIF, camera
// raw), read with exiv2. Safe from any thread.
class PictureMetadata {
public:
    struct Facts {
        std::optional<std::string> dateTimeOriginal;
        // The picture's size as its metadata states it, before orientation; 0 when unknown.
        std::int64_t width = 0;
        std::int64_t height = 0;
        int orientation = 0; // 0 when the metadata does not say
    };

    // What exiv2 reads from the file; none when it cannot read the file at all.
    static std::optional<Facts> read(const std::string& path);
    // EXIF DateTimeOriginal (else the digitised date) as written, "yyyy:MM:dd HH:mm:ss"; none
    // when the file has neither or exiv2 cannot read it.
    static std::optional<std::string> dateTimeOriginal(const std::string& path);
    // The date as seconds since 1970, read as local time. None for anything that is no real
    // moment: an unset camera clock ("0000:00:00 00:00:00"), month 13, 31 February, 25 o'clock.
    static std::optional<double> secondsOfDate(const std::string& text);
};

} // namespace zeb
