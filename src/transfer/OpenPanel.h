#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zeb {

// The desktop's open panel, shown modally over the application's window; the shell provides it.
class OpenPanel {
public:
    // The chosen files' absolute paths in the panel's order; none when the user cancelled.
    using Completion = std::function<void(std::optional<std::vector<std::string>> paths)>;

    virtual ~OpenPanel() = default;
    // `types` holds file extensions or MIME types that the panel lets the user pick; empty: any.
    // The completion runs on the main thread.
    virtual void chooseFiles(const std::vector<std::string>& types, bool allowsMultiple, Completion completion) = 0;
    // Lets the user choose folders instead of files (one at a time); the paths of the chosen
    // folders, none when cancelled. A panel that offers no folder mode answers none.
    virtual void chooseFolders(Completion completion) { completion(std::nullopt); }
};

} // namespace zeb
