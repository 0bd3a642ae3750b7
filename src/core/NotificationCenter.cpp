/*
 * Keeps observer registrations in a vector under one mutex and delivers each post to every
 * registration whose name matches exactly, either directly or through MainQueue::async. Each
 * registration shares an Entry with its queued deliveries. Removal clears the entry's active flag
 * before erasing the registration, so deliveries already queued for a removed observer do nothing.
 * ScopedObservation ties removal to an object's lifetime.
 */
#include "core/NotificationCenter.h"

#include "core/queues/MainQueue.h"

#include <algorithm>

namespace zeb {

NotificationCenter& NotificationCenter::defaultCenter() {
    static auto* center = new NotificationCenter;
    return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(const std::string& name,
                                                          Delivery delivery, Observer observer) {
    std::lock_guard lock(mutex_);
    Token token = nextToken_++;
    auto entry = std::make_shared<Entry>();
    entry->observer = std::move(observer);
    registrations_.push_back({token, name, delivery, std::move(entry)});
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    std::lock_guard lock(mutex_);
    auto found = std::find_if(registrations_.begin(), registrations_.end(),
                              [&](const Registration& r) { return r.token == token; });
    if (found != registrations_.end()) {
        found->entry->active = false;
        registrations_.erase(found);
    }
}

void NotificationCenter::post(const std::string& name, nlohmann::json object) {
    // Matches are copied out and the lock is released before any observer runs, so an observer may
    // add or remove observers, or post, without deadlocking.
    std::vector<Registration> matching;
    {
        std::lock_guard lock(mutex_);
        for (const auto& registration : registrations_) {
            if (registration.name == name) {
                matching.push_back(registration);
            }
        }
    }
    Notification notification{name, std::move(object)};
    for (const auto& registration : matching) {
        auto entry = registration.entry;
        if (registration.delivery == Delivery::postingThread) {
            if (entry->active) {
                entry->observer(notification);
            }
            continue;
        }
        // The lambda copies the shared entry and the notification, which keeps both alive until
        // the main loop runs it.
        MainQueue::async([entry, notification] {
            if (entry->active) {
                entry->observer(notification);
            }
        });
    }
}

ScopedObservation& ScopedObservation::operator=(ScopedObservation&& other) noexcept {
    if (this != &other) {
        if (center_) {
            center_->removeObserver(token_);
        }
        center_ = std::exchange(other.center_, nullptr);
        token_ = std::exchange(other.token_, 0);
    }
    return *this;
}

ScopedObservation::~ScopedObservation() {
    if (center_) {
        center_->removeObserver(token_);
    }
}

} // namespace zeb
