#pragma once

#include "photolibraries/VolumeLocator.h"
#include "pictures/PlatformPhotoLibrary.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zeb {

// Finds the photo-manager libraries of this user: Shotwell's (the photo library) and
// digiKam's (the media library). Each present one becomes a source with its own identifier
// prefix; none is offered when neither application has a library here.
class PhotoLibraries {
public:
    struct Locations {
        std::string dataHome;   // $XDG_DATA_HOME
        std::string configHome; // $XDG_CONFIG_HOME
        std::string home;
    };

    // The user's own folders.
    static Locations userLocations();
    // Shotwell's database: the native location first, then the Flatpak one.
    static std::optional<std::string> shotwellDatabase(const Locations& locations);
    // digiKam's configuration file: the native location first, then the Flatpak one.
    static std::optional<std::string> digikamConfiguration(const Locations& locations);

    // The sources of the libraries present, photo library first, each announcing changes of its
    // root folders. On the main thread.
    static std::vector<PrefixedSource> presentSources(
        const Locations& locations = userLocations(),
        std::shared_ptr<const VolumeLocator> volumes = std::make_shared<VolumeLocator>());
};

} // namespace zeb
