// Packs a folder of web-app files into the bundle database shipped with the program.
#include "BundlePacker.h"

#include "core/files/FileContents.h"
#include "core/StandardOptions.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Printed on a wrong command line and, through StandardOptions, on request.
constexpr const char* usage = "usage: zeb-bundle-packer --schema SCHEMA.sql [--timestamp N] WEBAPP_FOLDER OUTPUT.db\n"
                              "Packs the folder's files into the bundle database OUTPUT.db.";

} // namespace

int main(int argc, char** argv) {
    zeb::BundlePacker::Options options;
    std::string schemaPath;
    std::vector<std::string> positional;
    for (int index = 1; index < argc; ++index) {
        std::string argument = argv[index];
        // When answer yields an exit status for a standard option, the program ends with it.
        if (auto status = zeb::StandardOptions::answer(argument, usage, "zeb-bundle-packer " ZEB_VERSION)) {
            return *status;
        }
        // An option word given as the last argument, with no value after it, counts as positional
        // instead.
        if ((argument == "--schema" || argument == "--timestamp") && index + 1 < argc) {
            std::string value = argv[++index];
            if (argument == "--schema") {
                schemaPath = value;
            } else {
                options.timestamp = std::strtoll(value.c_str(), nullptr, 10);
            }
        } else {
            positional.push_back(argument);
        }
    }
    // Needs a schema and exactly two positional arguments, the folder and then the output.
    if (schemaPath.empty() || positional.size() != 2) {
        return zeb::StandardOptions::refuse(usage);
    }
    auto schema = zeb::FileContents::read(schemaPath);
    if (!schema) {
        std::fprintf(stderr, "zeb-bundle-packer: cannot read the schema %s\n", schemaPath.c_str());
        return 1;
    }
    options.schemaScript = *schema;
    options.webappFolder = positional[0];
    options.outputPath = positional[1];
    auto packed = zeb::BundlePacker::pack(options);
    if (!packed.isOk()) {
        // Any pack error is printed with its description and ends the program with status 1.
        std::fprintf(stderr, "zeb-bundle-packer: %s\n", packed.error().description().c_str());
        return 1;
    }
    return 0;
}
