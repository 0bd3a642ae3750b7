// A photo row of a Shotwell database: its transformations text (a key file holding the crop)
// and a tag's photo list. The first line is the tag list, the rest the transformations.
#include "photolibraries/shotwell/ShotwellSchema.h"
#include "photolibraries/shotwell/ShotwellTagTree.h"
#include "storage/DatabaseConnection.h"
#include "storage/DatabaseStatement.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

zeb::DatabaseConnection& database() {
    static auto* connection = [] {
        std::string error;
        auto opened = zeb::DatabaseConnection::open(":memory:", zeb::DatabaseConnection::Mode::readWrite, error);
        if (!opened) {
            std::abort();
        }
        return new zeb::DatabaseConnection(std::move(*opened));
    }();
    return *connection;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    auto newline = input.find('\n');
    zeb::ShotwellTagTree::photosOfList(input.substr(0, newline));
    auto transformations = newline == std::string::npos ? std::string() : input.substr(newline + 1);
    auto row = database().prepare("SELECT 1, 'a.jpg', 40, 20, 0, 1, 0, 0, '', ?, NULL, 0, NULL");
    row.bindText(1, transformations);
    if (!row.nextRow()) {
        std::abort();
    }
    auto photo = zeb::ShotwellSchema::photoOfRow(row);
    if (photo.edit.crop && (photo.edit.crop->width <= 0 || photo.edit.crop->height <= 0)) {
        std::abort();
    }
    return 0;
}
