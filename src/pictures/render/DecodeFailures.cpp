#include "pictures/render/DecodeFailures.h"

#include "core/Log.h"
#include "core/LruCache.h"

#include <mutex>

namespace zeb {
namespace {

// Enough for every file of a large folder; a file forgotten here is at worst told twice.
constexpr std::size_t kRememberedFiles = 20'000;

LruCache<std::string, bool>& reported() {
    static auto* files = new LruCache<std::string, bool>(kRememberedFiles);
    return *files;
}

std::mutex& reportMutex() {
    static std::mutex mutex;
    return mutex;
}

} // namespace

bool DecodeFailures::report(const std::string& path, const std::string& decoder, const std::string& message) {
    {
        // Two renders of the same file failing at once still log one line.
        std::lock_guard lock(reportMutex());
        if (reported().objectForKey(path)) {
            return false;
        }
        reported().setObject(path, true);
    }
    auto text = message;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    ZLOG_WARNING("Cannot decode picture {} with {}: {}", path, decoder.empty() ? "no decoder" : decoder,
                 text.empty() ? "no message" : text);
    return true;
}

void DecodeFailures::forget() {
    std::lock_guard lock(reportMutex());
    reported().removeAll();
}

} // namespace zeb
