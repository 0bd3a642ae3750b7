/*
 * Turns a release description into a signed feed entry and writes feed XML. sign validates the
 * build, version and bundle id, digests the package, signs an UpdateManifest of those values with
 * the Ed25519 private key and wraps the result in an AppcastItem. itemXML and feedXML turn items
 * into RSS text, escaping the free-text values.
 */
#include "UpdateSigner.h"

#include "updates/DottedVersion.h"
#include "updates/Ed25519.h"
#include "updates/PackageVerifier.h"
#include "updates/UpdateManifest.h"

#include <glib.h>

namespace zeb {

namespace {

std::string escaped(const std::string& text) {
    // GLib escapes the markup characters, so titles and URLs cannot break the XML.
    gchar* escaped = g_markup_escape_text(text.c_str(), -1);
    std::string result(escaped);
    g_free(escaped);
    return result;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

std::string UpdateSigner::typeForPackage(const std::string& path) {
    // Only the ".AppImage" suffix picks the AppImage type; "zeb.deb" or any other name gets the
    // Debian package type.
    return endsWith(path, ".AppImage") ? "application/vnd.appimage" : "application/vnd.debian.binary-package";
}

std::optional<AppcastItem> UpdateSigner::sign(const Release& release, const std::string& privateKeyBase64,
                                              std::string* error) {
    // Writes the reason only when the caller passed an error string.
    auto fail = [error](const std::string& why) -> std::optional<AppcastItem> {
        if (error) *error = why;
        return std::nullopt;
    };
    // The build must parse as dotted numbers, and version and bundle id must be non-empty.
    if (!DottedVersion::parse(release.build) || release.version.empty() || release.bundleIdentifier.empty()) {
        return fail("the build must be dotted numbers, and version and bundle id must be given");
    }
    auto digest = PackageVerifier::digest(release.packagePath);
    if (!digest) {
        return fail("cannot read " + release.packagePath);
    }
    // The signature covers the manifest text, which binds bundle id, build, version, SHA-256 and
    // length together.
    UpdateManifest manifest{release.bundleIdentifier, release.build, release.version, digest->sha256, digest->length};
    auto signature = Ed25519::sign(manifest.text(), privateKeyBase64);
    if (!signature) {
        return fail("the private key is not a Base64 Ed25519 key");
    }
    // An explicit type wins; otherwise it is guessed from the package path.
    AppcastEnclosure enclosure{release.url, digest->length,
                               release.type.empty() ? typeForPackage(release.packagePath) : release.type,
                               digest->sha256, *signature};
    return AppcastItem{"Version " + release.version, release.build, release.version, {enclosure}};
}

std::string UpdateSigner::itemXML(const AppcastItem& item) {
    // Unlike title, build, version, URL and type, the digest and signature are inserted without
    // escaping.
    std::string xml = "    <item>\n      <title>" + escaped(item.title) + "</title>\n      <zeb:build>" +
                      escaped(item.build) + "</zeb:build>\n      <zeb:version>" + escaped(item.version) +
                      "</zeb:version>\n";
    for (const auto& enclosure : item.enclosures) {
        xml += "      <enclosure url=\"" + escaped(enclosure.url) + "\" length=\"" + std::to_string(enclosure.length) +
               "\" type=\"" + escaped(enclosure.type) + "\"\n                 zeb:sha256=\"" + enclosure.sha256 +
               "\"\n                 zeb:signature=\"" + enclosure.signature + "\"/>\n";
    }
    return xml + "    </item>\n";
}

std::string UpdateSigner::feedXML(const std::string& items) {
    // The items must already be XML text, as itemXML produces; they are inserted unchanged.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:zeb=\"https://zeb.app/xml/appcast/1\">\n  <channel>\n"
           "    <title>Zeb Photo Editor</title>\n" +
           items + "  </channel>\n</rss>\n";
}

} // namespace zeb
