#pragma once

#include "pictures/model/PictureEdit.h"

#include <optional>
#include <string>

namespace zeb {

// A full-size copy of a picture as it is shown, for pictures whose file alone does not show
// them: a photo manager's edits applied, a camera raw file developed.
class RenderedCopy {
public:
    // Renders `source` unscaled (with `edit`, else with the file's own orientation) to
    // `destination`, which must not exist: made under a hidden name beside it and linked into
    // place, so that an existing file is never replaced and a failure leaves nothing.
    static bool write(const std::string& source, const std::string& destination, bool asPng,
                      const std::optional<PictureEdit>& edit);
};

} // namespace zeb
