/*
 * Maps each file name of the store to the set of contexts holding it. The map is filled by one
 * scan of the base folder on first use and afterwards changes only through add and remove. Every
 * public method takes mutex_ and then calls loadLocked, so the scan happens once and under the
 * lock. forBase hands out one instance per exact base string.
 */
#include "pictures/retained/RetainedIndex.h"

#include "core/Log.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace zeb {

RetainedIndex::RetainedIndex(std::string baseDirectory) : base_(std::move(baseDirectory)) {}

// The map is allocated and never freed, so indexes live for the whole run and stay usable during
// static destruction. Two spellings of one folder get two indexes.
std::shared_ptr<RetainedIndex> RetainedIndex::forBase(const std::string& baseDirectory) {
    static std::mutex mutex;
    static auto* indexes = new std::map<std::string, std::shared_ptr<RetainedIndex>>();
    std::lock_guard lock(mutex);
    auto& index = (*indexes)[baseDirectory];
    if (!index) {
        index = std::make_shared<RetainedIndex>(baseDirectory);
    }
    return index;
}

// Returns a copy in sorted order, so a caller may call remove while looping over it.
std::vector<std::string> RetainedIndex::contextsHolding(const std::string& fileName) {
    std::lock_guard lock(mutex_);
    loadLocked();
    auto entry = contextsByFile_.find(fileName);
    if (entry == contextsByFile_.end()) {
        return {};
    }
    return {entry->second.begin(), entry->second.end()};
}

void RetainedIndex::add(const std::string& fileName, const std::string& context) {
    std::lock_guard lock(mutex_);
    loadLocked();
    contextsByFile_[fileName].insert(context);
}

// Removing a pair that is not there does nothing; a name with no contexts left is erased.
void RetainedIndex::remove(const std::string& fileName, const std::string& context) {
    std::lock_guard lock(mutex_);
    loadLocked();
    if (auto entry = contextsByFile_.find(fileName); entry != contextsByFile_.end()) {
        entry->second.erase(context);
        if (entry->second.empty()) {
            contextsByFile_.erase(entry);
        }
    }
}

// loaded_ is set before scanning, so a failed scan is not retried; the map then holds only what
// was read. Hidden names and non-folders are skipped at the top level, hidden names and
// non-regular files below. A failing context is logged and the scan goes on with the next one.
void RetainedIndex::loadLocked() {
    if (loaded_) {
        return;
    }
    loaded_ = true;
    std::error_code error;
    for (fs::directory_iterator contexts(base_, error), end; !error && contexts != end; contexts.increment(error)) {
        auto context = contexts->path().filename().string();
        std::error_code entryError;
        if (context[0] == '.' || !contexts->is_directory(entryError)) {
            continue;
        }
        for (fs::directory_iterator files(contexts->path(), entryError); !entryError && files != end;
             files.increment(entryError)) {
            auto name = files->path().filename().string();
            std::error_code fileError;
            if (name[0] != '.' && files->is_regular_file(fileError)) {
                contextsByFile_[name].insert(context);
            }
        }
        if (entryError) {
            ZLOG_ERROR("problem with enumerating retained images: {}", entryError.message());
        }
    }
    if (error) {
        ZLOG_ERROR("problem with enumerating retained images: {}", error.message());
    }
}

} // namespace zeb
