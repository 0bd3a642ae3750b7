#pragma once

#include <functional>
#include <string>

typedef struct _GSocketService GSocketService;

namespace zeb {

// Keeps one program running per profile. The first copy holds a lock in the profile's folder
// for as long as it runs (the kernel drops it when the process ends, however it ends) and
// listens for later copies, which only ask it to show its window and leave: two copies would
// share one settings file, one web storage and one local server port.
class ProfileInstance {
public:
    // Takes the lock in `profileFolder` if no other copy holds it.
    explicit ProfileInstance(const std::string& profileFolder);
    ~ProfileInstance();
    ProfileInstance(const ProfileInstance&) = delete;
    ProfileInstance& operator=(const ProfileInstance&) = delete;

    // Whether this copy holds the profile.
    bool isPrimary() const { return lockDescriptor_ >= 0; }
    // For the primary copy: calls `activate` on the main loop whenever a later copy starts.
    void listenForLaterCopies(std::function<void()> activate);
    // For a later copy: asks the primary copy to show its window. False when it cannot be reached.
    bool activatePrimary() const;

private:
    std::string channelName() const;

    std::string folder_;
    int lockDescriptor_ = -1;
    GSocketService* service_ = nullptr;
    std::function<void()> activate_;
};

} // namespace zeb
