#pragma once

#include "projects/PictureResolver.h"

namespace zeb {

class RetainedImageSource;

// Resolves identifiers to their copies in the retained store only; stands in until the
// picture library answers for every source.
class RetainedPictureResolver : public PictureResolver {
public:
    explicit RetainedPictureResolver(std::shared_ptr<RetainedImageSource> store);
    void images(const std::set<std::string>& identifiers, Completion completion) override;

private:
    std::shared_ptr<RetainedImageSource> store_;
};

} // namespace zeb
