#pragma once

#include <optional>
#include <string>

namespace zeb {

// The folder in which the editor keeps its Kelvo projects: the user's Pictures folder followed
// by the application's name. Determined anew on every call; none when the desktop reports no
// Pictures folder.
std::optional<std::string> loadSaveFolder();

} // namespace zeb
