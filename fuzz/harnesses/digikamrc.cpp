// digiKam's settings file, read from the user's configuration.
#include "FuzzProfile.h"

#include "photolibraries/digikam/DigikamSettings.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Each input overwrites the same profile file, so the settings reader always gets a real file on
// disk.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto path = zeb::fuzz::FuzzProfile::shared().writeFile("digikamrc",
                                                             std::string(reinterpret_cast<const char*>(data), size));
    zeb::DigikamSettings::read(path);
    return 0;
}
