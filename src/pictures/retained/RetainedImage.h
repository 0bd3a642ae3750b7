#pragma once

#include "pictures/model/Image.h"

namespace zeb {

// A picture's copy in the retained store, under the identifier of the picture it was
// retained from.
class RetainedImage : public Image {
public:
    RetainedImage(std::string identifier, std::string url)
        : identifier_(std::move(identifier)), url_(std::move(url)) {}

    std::string identifier() const override { return identifier_; }
    std::optional<std::string> url() const override { return url_; }

private:
    std::string identifier_;
    std::string url_;
};

} // namespace zeb
