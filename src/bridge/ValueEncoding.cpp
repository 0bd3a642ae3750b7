/*
 * Encodes LocalURL answers. A non-file URL becomes its JSON object with "url"; a file URL becomes
 * a JSON string on the local server's "/_file/" route.
 */
#include "bridge/ValueEncoding.h"

#include "core/LocalServerAddress.h"

namespace zeb {

std::string encodeValue(const LocalURL& value) {
    if (!value.isFileURL()) {
        return nlohmann::json(value).dump();
    }
    auto address = LocalServerAddress::origin() + "/_file/" + value.url.substr(8);
    return nlohmann::json(address).dump();
}

} // namespace zeb
