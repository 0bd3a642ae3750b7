/*
 * Ed25519 signing, verification and key generation over OpenSSL's raw-key interface, with GLib
 * doing the Base64 work in both directions. Each public method decodes its Base64 input, builds an
 * EVP_PKEY through rawKey (or generates one), and answers in Base64 text, so callers never handle
 * raw bytes. A failure at any step becomes false or an empty optional.
 */
#include "updates/Ed25519.h"

#include <glib.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>
#include <vector>

namespace zeb {

namespace {

constexpr std::size_t keySize = 32;
constexpr std::size_t signatureSize = 64;

// Copies the GLib buffer into a vector so it can be freed at once; callers check the decoded
// length themselves.
std::vector<unsigned char> decode(const std::string& base64) {
    gsize size = 0;
    guchar* bytes = g_base64_decode(base64.c_str(), &size);
    std::vector<unsigned char> decoded(bytes, bytes + size);
    g_free(bytes);
    return decoded;
}

std::string encode(const unsigned char* bytes, std::size_t size) {
    gchar* text = g_base64_encode(bytes, size);
    std::string encoded(text);
    g_free(text);
    return encoded;
}

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Returns an empty key when the decoded text is not exactly 32 bytes, so OpenSSL never sees a key
// of the wrong size.
Key rawKey(const std::string& base64, bool isPrivate) {
    auto bytes = decode(base64);
    if (bytes.size() != keySize) {
        return Key(nullptr, EVP_PKEY_free);
    }
    auto* key = isPrivate ? EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes.data(), bytes.size())
                          : EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes.data(), bytes.size());
    return Key(key, EVP_PKEY_free);
}

} // namespace

bool Ed25519::verify(std::string_view message, const std::string& signatureBase64, const std::string& publicKeyBase64) {
    auto key = rawKey(publicKeyBase64, false);
    auto signature = decode(signatureBase64);
    // A signature of any length but 64 bytes is rejected before OpenSSL is called.
    if (!key || signature.size() != signatureSize) {
        return false;
    }
    DigestContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 signs the whole message in one pass, so the digest argument of the init stays null
    // and the message goes into a single EVP_DigestVerify call; any result but 1 counts as a
    // failed check.
    return context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

std::optional<std::string> Ed25519::sign(std::string_view message, const std::string& privateKeyBase64) {
    auto key = rawKey(privateKeyBase64, true);
    DigestContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char signature[signatureSize];
    // size goes in as the buffer's capacity (64) and comes back as the number of bytes written,
    // which encode then uses.
    std::size_t size = sizeof signature;
    if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), signature, &size, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1) {
        return std::nullopt;
    }
    return encode(signature, size);
}

std::optional<Ed25519::KeyPair> Ed25519::generate() {
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free);
    unsigned char publicBytes[keySize];
    unsigned char privateBytes[keySize];
    std::size_t publicSize = keySize;
    std::size_t privateSize = keySize;
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), publicBytes, &publicSize) != 1 ||
        EVP_PKEY_get_raw_private_key(key.get(), privateBytes, &privateSize) != 1) {
        return std::nullopt;
    }
    KeyPair pair{encode(publicBytes, publicSize), encode(privateBytes, privateSize)};
    // Wipes the stack copy of the private key; the Base64 text in the returned pair holds it from
    // here on.
    OPENSSL_cleanse(privateBytes, sizeof privateBytes);
    return pair;
}

} // namespace zeb
