/*
 * Checks a downloaded package against its feed entry. digest reads the file once, in 1 MiB blocks,
 * into a SHA-256 and a byte count, and verify compares both with the enclosure. It then checks the
 * enclosure's Ed25519 signature over an UpdateManifest built from the bundle identifier, the
 * item's build and version, and those two values, under the stored public key.
 */
#include "updates/PackageVerifier.h"

#include "updates/Ed25519.h"
#include "updates/UpdateManifest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace zeb {

PackageVerifier::PackageVerifier(std::string bundleIdentifier, std::string publicKeyBase64)
    : bundleIdentifier_(std::move(bundleIdentifier)), publicKey_(std::move(publicKeyBase64)) {}

std::optional<PackageVerifier::Digest> PackageVerifier::digest(const std::string& path) {
    int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return std::nullopt;
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    bool ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
    // Only a hint to the kernel about the reading pattern; its result is not checked.
    posix_fadvise(file, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::vector<unsigned char> block(1 << 20);
    Digest digest;
    ssize_t count = 0;
    // The loop ends at end of file (0) or on a read error (-1), and that error is checked after
    // the loop through count.
    while (ok && (count = ::read(file, block.data(), block.size())) > 0) {
        ok = EVP_DigestUpdate(context.get(), block.data(), static_cast<std::size_t>(count)) == 1;
        // The length counts every byte read, so it can be compared with the feed's length.
        digest.length += static_cast<std::uint64_t>(count);
    }
    ::close(file);
    unsigned char hash[EVP_MAX_MD_SIZE];
    unsigned int hashSize = 0;
    if (!ok || count < 0 || EVP_DigestFinal_ex(context.get(), hash, &hashSize) != 1) {
        return std::nullopt;
    }
    static const char hex[] = "0123456789abcdef";
    for (unsigned int i = 0; i < hashSize; ++i) {
        // Each byte becomes two lower-case hex digits, high nibble first: 0x3f gives "3f", so a
        // SHA-256 gives 64 characters.
        digest.sha256 += hex[hash[i] >> 4];
        digest.sha256 += hex[hash[i] & 15];
    }
    return digest;
}

std::optional<std::string> PackageVerifier::verify(const std::string& path, const AppcastItem& item,
                                                   const AppcastEnclosure& enclosure) const {
    auto digest = PackageVerifier::digest(path);
    if (!digest) {
        return "the package cannot be read";
    }
    // The cheap checks come first, and each failure returns a reason the caller can show.
    if (digest->length != enclosure.length) {
        return "the package has " + std::to_string(digest->length) + " bytes, the feed says " +
               std::to_string(enclosure.length);
    }
    // An exact text comparison, so the feed's hash must also be lower-case hex.
    if (digest->sha256 != enclosure.sha256) {
        return "the package's SHA-256 differs from the feed's";
    }
    // Signing the manifest instead of the file alone ties the package to this program's identifier
    // and to this build and version.
    UpdateManifest manifest{bundleIdentifier_, item.build, item.version, digest->sha256, digest->length};
    if (!Ed25519::verify(manifest.text(), enclosure.signature, publicKey_)) {
        return "the signature does not match the program's update key";
    }
    return std::nullopt;
}

} // namespace zeb
