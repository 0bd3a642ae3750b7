#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zeb {

// Ed25519 signatures (OpenSSL 3) over short texts. Keys and signatures travel as Base64 of
// their raw bytes (32-byte keys, 64-byte signatures).
class Ed25519 {
public:
    struct KeyPair {
        std::string publicKey;
        std::string privateKey;
    };
    static bool verify(std::string_view message, const std::string& signatureBase64, const std::string& publicKeyBase64);
    static std::optional<std::string> sign(std::string_view message, const std::string& privateKeyBase64);
    static std::optional<KeyPair> generate();
};

} // namespace zeb
