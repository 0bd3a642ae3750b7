#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zeb {

// Which contexts of the retained store hold which file name, read from disk once and then kept
// current by the store, so finding a retained picture is not a walk of the whole store.
class RetainedIndex {
public:
    explicit RetainedIndex(std::string baseDirectory);
    // The one index of a store folder, shared by every store object over that folder.
    static std::shared_ptr<RetainedIndex> forBase(const std::string& baseDirectory);

    std::vector<std::string> contextsHolding(const std::string& fileName);
    void add(const std::string& fileName, const std::string& context);
    void remove(const std::string& fileName, const std::string& context);

private:
    void loadLocked();

    std::string base_;
    std::mutex mutex_;
    bool loaded_ = false;
    std::map<std::string, std::set<std::string>> contextsByFile_;
};

} // namespace zeb
