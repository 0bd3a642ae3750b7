#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zeb {

struct Notification {
    std::string name;
    nlohmann::json object; // null when the notification carries no object
};

// The in-process notification center. Posting is synchronous: observers delivered on the
// posting thread run before `post` returns; main-queue observers are queued.
class NotificationCenter {
public:
    enum class Delivery { postingThread, mainQueue };
    using Observer = std::function<void(const Notification&)>;
    using Token = std::uint64_t;

    static NotificationCenter& defaultCenter();

    Token addObserver(const std::string& name, Delivery delivery, Observer observer);
    void removeObserver(Token token);
    void post(const std::string& name, nlohmann::json object = nullptr);

private:
    struct Entry {
        Observer observer;
        std::atomic<bool> active{true}; // cleared on removal, so queued deliveries skip it
    };
    struct Registration {
        Token token;
        std::string name;
        Delivery delivery;
        std::shared_ptr<Entry> entry;
    };

    std::mutex mutex_;
    std::vector<Registration> registrations_;
    Token nextToken_ = 1;
};

// Removes its observation when destroyed.
class ScopedObservation {
public:
    ScopedObservation() = default;
    ScopedObservation(NotificationCenter& center, NotificationCenter::Token token)
        : center_(&center), token_(token) {}
    ScopedObservation(ScopedObservation&& other) noexcept { *this = std::move(other); }
    ScopedObservation& operator=(ScopedObservation&& other) noexcept;
    ~ScopedObservation();

private:
    NotificationCenter* center_ = nullptr;
    NotificationCenter::Token token_ = 0;
};

} // namespace zeb
