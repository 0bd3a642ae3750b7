#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zeb {

class Image;

// Finds the pictures a project names, for the export.
class PictureResolver {
public:
    using Completion = std::function<void(std::vector<std::shared_ptr<Image>> pictures)>;

    virtual ~PictureResolver() = default;
    // Delivers, once and on any thread, the pictures it could find (a retained copy first);
    // identifiers it cannot resolve are left out.
    virtual void images(const std::set<std::string>& identifiers, Completion completion) = 0;
};

} // namespace zeb
