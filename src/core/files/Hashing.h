#pragma once

#include <string>
#include <string_view>

namespace zeb {

// The MD5 digest of the text's bytes as 32 lower-case hexadecimal digits.
std::string hashedKey(std::string_view text);
std::string newUUID();
// Base64 of the MD5 digest of the file's bytes; empty when the file cannot be read.
std::string checksumOfFile(const std::string& path);

} // namespace zeb
