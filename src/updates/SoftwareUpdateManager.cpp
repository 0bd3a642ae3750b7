/*
 * Runs the self-update as a chain of asynchronous steps, checkForUpdates, fetchFeed, feedRead,
 * present, download, verify and handOff, with finish ending any step that fails. busy_ is set
 * before the first background hop and cleared where the chain ends (up to date, Later or Skip, a
 * failure, or the hand-off), so a check started meanwhile returns at once. Every callback holds
 * only a weak pointer and stops if the manager is gone. Reading the feed, parsing it and verifying
 * the package run on the background queue, and their results come back through the main queue.
 */
#include "updates/SoftwareUpdateManager.h"

#include "core/queues/BackgroundQueue.h"
#include "core/Bundle.h"
#include "core/DeviceStorageManager.h"
#include "core/files/FileContents.h"
#include "core/Log.h"
#include "core/queues/MainQueue.h"
#include "core/NotificationNames.h"
#include "transfer/FileTransfer.h"
#include "updates/AppImageReplacement.h"
#include "updates/AppcastParser.h"
#include "updates/DottedVersion.h"
#include "updates/PackageVerifier.h"
#include "updates/UpdateFeedAddress.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace zeb {

namespace {

// A function-local static, so the holder exists on first use whatever the order of static
// initialisation; it stays empty until setShared stores an instance.
std::shared_ptr<SoftwareUpdateManager>& sharedManager() {
    static std::shared_ptr<SoftwareUpdateManager> manager;
    return manager;
}

void removeQuietly(const std::string& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

} // namespace

// Decided once from the installation kind; when it is false, every checkForUpdates call returns at
// once.
SoftwareUpdateManager::SoftwareUpdateManager(Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      isAvailable_(InstallationKind::canSelfUpdate(dependencies_.installation)) {}

std::shared_ptr<SoftwareUpdateManager> SoftwareUpdateManager::shared() {
    return sharedManager();
}

void SoftwareUpdateManager::setShared(std::shared_ptr<SoftwareUpdateManager> manager) {
    sharedManager() = std::move(manager);
}

void SoftwareUpdateManager::setup() {
    ZLOG_INFO("Software update support is in place ({})", isAvailable_ ? "self-update" : "updated by the system");
    auto& center = NotificationCenter::defaultCenter();
    // The manager must already be owned by a shared_ptr here: otherwise weak_from_this is empty
    // and the observers never start a check.
    std::weak_ptr<SoftwareUpdateManager> weak = weak_from_this();
    auto observe = [&](const char* name, bool userInitiated) {
        auto token = center.addObserver(name, NotificationCenter::Delivery::postingThread,
                                        [weak, userInitiated](const Notification&) {
                                            if (auto self = weak.lock()) {
                                                self->checkForUpdates(userInitiated);
                                            }
                                        });
        observations_.emplace_back(center, token);
    };
    // Page readiness starts an automatic check, which is subject to the opt-out and the daily
    // interval; the menu item starts a check the user asked for, which skips both.
    observe(notification_names::webViewDidCompleteInitialization, false);
    observe(notification_names::menuUpdateClicked, true);
}

std::optional<std::string> SoftwareUpdateManager::feedURL() const {
    return UpdateFeedAddress::resolve(dependencies_.settings, dependencies_.bundle);
}

bool SoftwareUpdateManager::automaticCheckIsDue() const {
    auto& settings = dependencies_.settings;
    if (settings.boolValue(DeviceStorageKey::automaticUpdateChecksDisabled)) {
        return false;
    }
    auto last = settings.optionalInteger(DeviceStorageKey::lastUpdateCheck);
    // Example: last check at 1000; now at 87399 is not due, since only 86399 seconds have passed;
    // at 87400 it is due; at 500, a clock set back, it is due too.
    auto now = dependencies_.now();
    // A clock set back makes the last check lie in the future: check again.
    return !last || now - *last >= automaticCheckInterval || now < *last;
}

void SoftwareUpdateManager::checkForUpdates(bool userInitiated) {
    // These returns come before busy_ is set, so they leave no state behind; a check already under
    // way wins over a new one, even one the user asked for.
    if (!isAvailable_ || busy_ || (!userInitiated && !automaticCheckIsDue())) {
        return;
    }
    auto url = feedURL();
    // An override from the settings may name any scheme; only HTTPS or loopback HTTP is fetched.
    if (!url || !UpdateFeedAddress::isAllowed(*url)) {
        ZLOG_WARNING("No usable update feed address: {}", url.value_or("none"));
        if (userInitiated) {
            dependencies_.dialogs.tell("New versions cannot be looked for: the update feed address is not usable.");
        }
        return;
    }
    busy_ = true;
    // Writing the settings file and starting the transfer touch the disk: off the main loop.
    std::weak_ptr<SoftwareUpdateManager> weak = weak_from_this();
    // now is read on the main thread and stored as the time of this check before the feed is
    // fetched, so a failed fetch still counts toward the daily interval.
    BackgroundQueue::shared().async([weak, url = *url, userInitiated, now = dependencies_.now()] {
        if (auto self = weak.lock()) {
            self->dependencies_.settings.set(DeviceStorageKey::lastUpdateCheck, now);
            self->fetchFeed(url, userInitiated);
        }
    });
}

void SoftwareUpdateManager::fetchFeed(const std::string& url, bool userInitiated) {
    auto feedFile = dependencies_.workFolder + "/feed.xml";
    std::weak_ptr<SoftwareUpdateManager> weak = weak_from_this();
    // feedSizeLimit, 4 << 20 = 4,194,304 bytes, is passed both to this transfer and to the read of
    // the file below.
    FileTransfer::shared().downloadFile(
        url, feedFile, std::nullopt, std::nullopt, nullptr,
        [weak, feedFile, userInitiated](std::optional<GeneralError> error) {
            // A transfer failure during an automatic check is only logged; the user hears of it
            // only for a check they asked for.
            if (error) {
                if (auto self = weak.lock()) {
                    self->finish("the update feed could not be read", userInitiated);
                }
                return;
            }
            BackgroundQueue::shared().async([weak, feedFile, userInitiated] {
                auto text = FileContents::read(feedFile, feedSizeLimit);
                // The feed file is removed as soon as the read ends, whether or not it parses; a
                // failed read gives no text and so no items.
                removeQuietly(feedFile);
                auto items = text ? AppcastParser::parse(*text) : std::nullopt;
                MainQueue::async([weak, items = std::move(items), userInitiated] {
                    if (auto self = weak.lock()) {
                        self->feedRead(items, userInitiated);
                    }
                });
            });
        },
        feedSizeLimit);
}

void SoftwareUpdateManager::feedRead(const std::optional<std::vector<AppcastItem>>& items, bool userInitiated) {
    if (!items) {
        finish("the update feed is not a feed", userInitiated);
        return;
    }
    auto offer = newestOffer(*items);
    auto skipped = dependencies_.settings.text(DeviceStorageKey::skippedUpdateBuild);
    // An automatic check stays silent about a build the user skipped; a check the user asked for
    // offers it again.
    if (!offer || (!userInitiated && skipped == offer->item.build)) {
        busy_ = false;
        if (userInitiated) {
            dependencies_.dialogs.tell(upToDateMessage);
        }
        return;
    }
    present(*offer, userInitiated);
}

std::optional<SoftwareUpdateManager::Offer>
SoftwareUpdateManager::newestOffer(const std::vector<AppcastItem>& items) const {
    // Example with builds 2, 3, 2 listed in that order and 1 installed: 2 is taken, 3 replaces it,
    // and the last 2 is not greater than 3 and is passed over. An installed version that does not
    // parse lets every parsable build through.
    auto installed = DottedVersion::parse(dependencies_.bundle.infoString("CFBundleVersion"));
    auto type = InstallationKind::packageType(dependencies_.installation);
    std::optional<Offer> best;
    std::optional<DottedVersion> bestBuild;
    for (const auto& item : items) {
        auto build = DottedVersion::parse(item.build);
        // A build that does not parse is passed over; among equal builds the first item with a
        // fitting enclosure wins, because a later one must be strictly greater.
        if (!build || (installed && !(*build > *installed)) || (bestBuild && !(*build > *bestBuild))) {
            continue;
        }
        for (const auto& enclosure : item.enclosures) {
            if (enclosure.type == type && UpdateFeedAddress::isAllowed(enclosure.url)) {
                best = Offer{item, enclosure};
                bestBuild = build;
                // Only the first enclosure that matches the package type and has an allowed URL is
                // taken for an item.
                break;
            }
        }
    }
    return best;
}

void SoftwareUpdateManager::present(const Offer& offer, bool userInitiated) {
    std::weak_ptr<SoftwareUpdateManager> weak = weak_from_this();
    // The dialog shows the short version string, while the comparison used the build.
    auto installedVersion = dependencies_.bundle.infoString("CFBundleShortVersionString");
    dependencies_.dialogs.offer(offer.item, installedVersion, [weak, offer](SoftwareUpdateDialogs::Choice choice) {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        // Install leaves busy_ set, because the download continues the chain.
        if (choice == SoftwareUpdateDialogs::Choice::install) {
            self->download(offer);
            return;
        }
        if (choice == SoftwareUpdateDialogs::Choice::skip) {
            // The skipped build is stored as text, and feedRead compares later automatic offers
            // against it.
            self->dependencies_.settings.set(DeviceStorageKey::skippedUpdateBuild, offer.item.build);
        }
        self->busy_ = false;
    });
}

std::string SoftwareUpdateManager::downloadPath(const Offer& offer) const {
    // Example: build 42 on an AppImage installation gives <workFolder>/zeb-desktop-42.AppImage;
    // every other installation gets .deb.
    auto extension = dependencies_.installation == Installation::appImage ? ".AppImage" : ".deb";
    return dependencies_.workFolder + "/zeb-desktop-" + offer.item.build + extension;
}

void SoftwareUpdateManager::download(const Offer& offer) {
    auto package = downloadPath(offer);
    std::weak_ptr<SoftwareUpdateManager> weak = weak_from_this();
    // Progress is shown at 0 before the transfer starts, then updated by each progress callback.
    dependencies_.dialogs.showProgress(0);
    FileTransfer::shared().downloadFile(
        offer.enclosure.url, package, std::nullopt, std::nullopt,
        [weak](double fraction) {
            if (auto self = weak.lock()) {
                self->dependencies_.dialogs.showProgress(fraction);
            }
        },
        [weak, offer, package](std::optional<GeneralError> error) {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            self->dependencies_.dialogs.hideProgress();
            if (error) {
                // A partly written package is removed so that no unverified file stays in the work
                // folder.
                removeQuietly(package);
                self->finish("the new version could not be downloaded", true);
                return;
            }
            self->verify(offer, package);
        },
        // The feed states the package's length and its signature covers it: nothing longer
        // can pass, so nothing longer is written to disk.
        offer.enclosure.length);
}

void SoftwareUpdateManager::verify(const Offer& offer, const std::string& package) {
    std::weak_ptr<SoftwareUpdateManager> weak = weak_from_this();
    // The verifier is built here and captured by value, so the background task does not go through
    // the manager for the bundle id or the key.
    PackageVerifier verifier(dependencies_.bundle.bundleIdentifier(), dependencies_.publicKey);
    BackgroundQueue::shared().async([weak, verifier, offer, package] {
        auto failure = verifier.verify(package, offer.item, offer.enclosure);
        if (failure) {
            // A refused package is removed on the background queue before the result is reported.
            removeQuietly(package);
        }
        MainQueue::async([weak, failure, offer, package] {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            if (failure) {
                self->finish("the downloaded version was refused: " + *failure, true);
                return;
            }
            self->handOff(offer, package);
        });
    });
}

void SoftwareUpdateManager::handOff(const Offer& offer, const std::string& package) {
    // busy_ is cleared first, because what the installer or the replacement does next lies outside
    // this chain.
    busy_ = false;
    ZLOG_INFO("Handing over version {} (build {})", offer.item.version, offer.item.build);
    if (dependencies_.installation == Installation::debianPackage) {
        dependencies_.installer.installPackage(package);
        return;
    }
    // Every installation other than a Debian package is handled as an AppImage here, so appImage
    // must hold the path of the file to replace.
    auto appImage = *dependencies_.appImage;
    auto failure = AppImageReplacement::replace(package, appImage);
    // The downloaded package is removed whether or not the replacement worked.
    removeQuietly(package);
    if (failure) {
        finish(*failure, true);
        return;
    }
    auto& installer = dependencies_.installer;
    // The restart callback holds the installer by reference, so the installer must outlive the
    // dialog that keeps the callback.
    dependencies_.dialogs.offerRestart([&installer, appImage] { installer.restart(appImage); });
}

void SoftwareUpdateManager::finish(const std::string& failure, bool tellUser) {
    // Every failure clears busy_ and is logged; it is shown to the user for their own checks and
    // for every step after Install.
    busy_ = false;
    ZLOG_WARNING("Software update: {}", failure);
    if (tellUser) {
        dependencies_.dialogs.tell("The update did not succeed: " + failure + ".");
    }
}

} // namespace zeb
