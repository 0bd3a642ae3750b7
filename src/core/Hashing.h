#pragma once

#include <string>
#include <string_view>

namespace zeb {

// The MD5 digest of the text's bytes as 32 lower-case hexadecimal digits.
std::string hashedKey(std::string_view text);
std::string newUUID();

} // namespace zeb
