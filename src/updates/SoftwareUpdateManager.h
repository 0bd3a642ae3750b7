#pragma once

#include "core/NotificationCenter.h"
#include "updates/AppcastItem.h"
#include "updates/InstallationKind.h"
#include "updates/SoftwareUpdateDialogs.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zeb {

class Bundle;
class DeviceStorageManager;

// The program's own updates: reads the update feed, offers a newer build, downloads it into
// the private temporary folder, checks its length, hash and signature, and hands it to the
// installer that fits how the program was installed. Checks run when the page reports that it
// is ready (at most once a day, never when the user turned them off) and whenever the user
// asks through the menu. Everything runs on the main thread; reading files and checking them
// happens on the shared background queue.
class SoftwareUpdateManager : public std::enable_shared_from_this<SoftwareUpdateManager> {
public:
    struct Dependencies {
        DeviceStorageManager& settings;
        const Bundle& bundle;
        SoftwareUpdateDialogs& dialogs;
        ApplicationInstaller& installer;
        Installation installation;
        std::optional<std::string> appImage; // the file to replace for an AppImage
        std::string publicKey;               // Base64 of the Ed25519 key releases are signed with
        std::string workFolder;              // where the feed and the package are downloaded
        std::function<std::int64_t()> now;   // seconds since the epoch
    };

    static constexpr std::int64_t automaticCheckInterval = 24 * 60 * 60;
    static constexpr std::size_t feedSizeLimit = 4 << 20;
    static constexpr const char* upToDateMessage = "You are up to date";

    explicit SoftwareUpdateManager(Dependencies dependencies);

    // The program's instance, made by the shell at launch; none before.
    static std::shared_ptr<SoftwareUpdateManager> shared();
    static void setShared(std::shared_ptr<SoftwareUpdateManager> manager);

    bool isAvailable() const { return isAvailable_; }
    // Logs that the support is in place and starts observing the readiness and menu notifications.
    void setup();
    // A check the user asked for always runs and always says how it ended.
    void checkForUpdates(bool userInitiated);
    std::optional<std::string> feedURL() const;
    // Whether a check, a download or a hand-off is under way.
    bool isBusy() const { return busy_; }

private:
    struct Offer {
        AppcastItem item;
        AppcastEnclosure enclosure;
    };
    bool automaticCheckIsDue() const;
    // Runs on the background queue; the feed's items reach `feedRead` on the main queue.
    void fetchFeed(const std::string& url, bool userInitiated);
    void feedRead(const std::optional<std::vector<AppcastItem>>& items, bool userInitiated);
    std::optional<Offer> newestOffer(const std::vector<AppcastItem>& items) const;
    void present(const Offer& offer, bool userInitiated);
    void download(const Offer& offer);
    void verify(const Offer& offer, const std::string& package);
    void handOff(const Offer& offer, const std::string& package);
    void finish(const std::string& failure, bool tellUser);
    std::string downloadPath(const Offer& offer) const;

    Dependencies dependencies_;
    bool isAvailable_;
    bool busy_ = false;
    std::vector<ScopedObservation> observations_;
};

} // namespace zeb
