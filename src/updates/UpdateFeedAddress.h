#pragma once

#include <optional>
#include <string>

namespace zeb {

class Bundle;
class DeviceStorageManager;

// Where the update feed is: the settings' override ("ZEUpdateFeedURL", set by a developer),
// else the info file's "ZEUpdateFeedURL". The text is parsed as a URL and kept in its encoded
// form: decoding the whole text would turn an encoded "&" or "/" inside a query value into a
// separator and change the address.
class UpdateFeedAddress {
public:
    static constexpr const char* infoKey = "ZEUpdateFeedURL";

    static std::optional<std::string> resolve(const DeviceStorageManager& settings, const Bundle& bundle);
    // The URL in the normal form GUri gives it; none when the text is not an absolute URL.
    static std::optional<std::string> normalized(const std::string& text);
    // Only HTTPS, or plain HTTP to the loopback host (a feed server on this machine).
    static bool isAllowed(const std::string& url);
};

} // namespace zeb
