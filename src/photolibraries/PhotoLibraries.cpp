/*
 * Locates the Shotwell and digiKam libraries under the user's data, config and home folders, and
 * wraps each one found as a prefixed image source. firstExisting probes candidate paths in order.
 * presentSources builds the list, Shotwell first, and starts watching each source's root items
 * before returning it.
 */
#include "photolibraries/PhotoLibraries.h"

#include "core/Log.h"
#include "photolibraries/digikam/DigikamImageSource.h"
#include "photolibraries/digikam/DigikamImage.h"
#include "photolibraries/digikam/DigikamSettings.h"
#include "photolibraries/shotwell/ShotwellImage.h"
#include "photolibraries/shotwell/ShotwellImageSource.h"

#include <glib.h>
#include <unistd.h>

namespace zeb {
namespace {

// The first candidate that exists, whether or not it is readable; none when no candidate exists.
std::optional<std::string> firstExisting(const std::vector<std::string>& candidates) {
    for (const auto& candidate : candidates) {
        if (access(candidate.c_str(), F_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

} // namespace

PhotoLibraries::Locations PhotoLibraries::userLocations() {
    // GLib's user data and config directories follow XDG_DATA_HOME and XDG_CONFIG_HOME, with their
    // usual defaults when these are unset.
    return {g_get_user_data_dir(), g_get_user_config_dir(), g_get_home_dir()};
}

std::optional<std::string> PhotoLibraries::shotwellDatabase(const Locations& locations) {
    return firstExisting({locations.dataHome + "/shotwell/data/photo.db",
                          locations.home + "/.var/app/org.gnome.Shotwell/data/shotwell/data/photo.db"});
}

std::optional<std::string> PhotoLibraries::digikamConfiguration(const Locations& locations) {
    return firstExisting(
        {locations.configHome + "/digikamrc", locations.home + "/.var/app/org.kde.digikam/config/digikamrc"});
}

std::vector<PrefixedSource> PhotoLibraries::presentSources(const Locations& locations,
                                                           std::shared_ptr<const VolumeLocator> volumes) {
    std::vector<PrefixedSource> sources;
    const std::string photoPrefix(photoLibrarySourcePrefix);
    const std::string mediaPrefix(mediaLibrarySourcePrefix);
    if (auto database = shotwellDatabase(locations)) {
        auto shotwell = std::make_shared<ShotwellImageSource>(*database);
        shotwell->watchRootItems();
        sources.push_back({photoPrefix, shotwell});
    }
    auto configuration = digikamConfiguration(locations);
    auto settings = configuration ? DigikamSettings::read(*configuration) : std::nullopt;
    // A digiKam library on a database server still gets a source, one that only reports why it
    // cannot be read.
    if (settings && !settings->isSQLite()) {
        ZLOG_WARNING("The digiKam library is on a {} server, which is not read", settings->databaseType);
        sources.push_back({mediaPrefix, DigikamImageSource::unavailable("digiKam's library is not an SQLite database")});
    } else if (settings && access(settings->databasePath.c_str(), F_OK) == 0) {
        auto digikam = std::make_shared<DigikamImageSource>(settings->databasePath, std::move(volumes));
        digikam->watchRootItems();
        sources.push_back({mediaPrefix, digikam});
    }
    return sources;
}

} // namespace zeb
