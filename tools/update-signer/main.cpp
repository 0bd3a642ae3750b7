// zeb-update-signer: makes the release key pair and signs packages for the self-update.
#include "UpdateSigner.h"

#include "core/files/FileContents.h"
#include "core/StandardOptions.h"
#include "updates/Ed25519.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <sys/stat.h>

namespace {

// Printed on a wrong command line and, through StandardOptions, on request.
constexpr const char* usage =
    "usage: zeb-update-signer keygen PRIVATE_KEY_FILE PUBLIC_KEY_FILE\n"
    "       zeb-update-signer sign --key PRIVATE_KEY_FILE --url URL --build BUILD --version VERSION\n"
    "                              [--id BUNDLE_ID] [--type MIME_TYPE] PACKAGE\n"
    "keygen writes a new Ed25519 key pair (Base64); the public file goes to packaging/update-public-key.\n"
    "sign prints the feed's <item> for PACKAGE, to be pasted into the update feed.";

int keygen(const std::string& privateFile, const std::string& publicFile) {
    // Set before the key files are written, so both get owner-only permissions; it holds for the
    // rest of the process.
    umask(077); // the private key is for the release manager's eyes only
    // A failure to generate or to write either file ends with status 1.
    auto pair = zeb::Ed25519::generate();
    if (!pair || !zeb::FileContents::writeAtomically(privateFile, pair->privateKey + "\n") ||
        !zeb::FileContents::writeAtomically(publicFile, pair->publicKey + "\n")) {
        std::fprintf(stderr, "zeb-update-signer: could not write the key pair\n");
        return 1;
    }
    std::printf("public key: %s\n", pair->publicKey.c_str());
    return 0;
}

std::string firstLine(const std::string& text) {
    // Keeps the text up to the first CR or LF, or all of it when there is none, so a trailing
    // newline is not part of the key.
    return text.substr(0, text.find_first_of("\r\n"));
}

// The map is a copy, so operator[] may add empty entries; any missing option reads as an empty
// string.
int sign(std::map<std::string, std::string> options, const std::string& package) {
    // At most 4096 bytes of the key file are read.
    auto key = zeb::FileContents::read(options["--key"], 4096);
    if (!key) {
        std::fprintf(stderr, "zeb-update-signer: cannot read the private key %s\n", options["--key"].c_str());
        return 1;
    }
    zeb::UpdateSigner::Release release{package, options["--url"], options["--build"], options["--version"],
                                       options["--type"],
                                       options.count("--id") ? options["--id"] : std::string("app.zeb.Desktop")};
    std::string error;
    auto item = zeb::UpdateSigner::sign(release, firstLine(*key), &error);
    // The URL is checked after signing, so a bad build or key is reported before a missing --url.
    if (!item || release.url.empty()) {
        std::fprintf(stderr, "zeb-update-signer: %s\n", item ? "--url is missing" : error.c_str());
        return 1;
    }
    std::fputs(zeb::UpdateSigner::itemXML(*item).c_str(), stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // With a single argument, a standard option such as a help or version request is answered
    // first.
    if (argc == 2) {
        if (auto status = zeb::StandardOptions::answer(argv[1], usage, "zeb-update-signer " ZEB_VERSION)) {
            return *status;
        }
    }
    if (argc == 4 && std::strcmp(argv[1], "keygen") == 0) {
        return keygen(argv[2], argv[3]);
    }
    // A sign line has its subcommand, name-value pairs and the package, so argc is odd; "prog sign
    // --key k P" gives 5.
    if (argc >= 3 && std::strcmp(argv[1], "sign") == 0 && argc % 2 == 1) {
        std::map<std::string, std::string> options;
        // Stops before the last argument, the package; for argc 5 only i = 2 runs, reading --key
        // and k.
        for (int i = 2; i + 1 < argc - 1; i += 2) {
            options[argv[i]] = argv[i + 1];
        }
        // Any unknown option name refuses the line; a repeated name keeps its last value.
        bool known = true;
        for (const auto& [name, value] : options) {
            known = known && (name == "--key" || name == "--url" || name == "--build" || name == "--version" ||
                              name == "--id" || name == "--type");
        }
        // Only --key is required here; the other missing values are caught by sign.
        if (known && options.count("--key")) {
            return sign(options, argv[argc - 1]);
        }
    }
    return zeb::StandardOptions::refuse(usage);
}
