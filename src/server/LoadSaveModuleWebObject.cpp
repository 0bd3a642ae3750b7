/*
 * Serves file requests inside a folder that is asked for anew on each request. handle parses the
 * URL into a Request, and respond picks an operation by method: HEAD checks existence; GET lists a
 * folder when the path ends in a slash and reads a file otherwise; POST renames when a rename
 * parameter is present and saves otherwise; DELETE removes. Each operation gets its filesystem
 * path through ConfinedPlace, opened from the request's folder and a path. The changing operations
 * first use isChangeable to require that the path resolves to something other than the folder
 * itself. An unparsable URL or undecodable path gives 404.
 */
#include "server/LoadSaveModuleWebObject.h"

#include "core/files/FileContents.h"
#include "core/Log.h"
#include "core/files/ConfinedPath.h"
#include "server/LoadSaveFolder.h"

#include <gio/gio.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace zeb {
namespace {

namespace fs = std::filesystem;

// Every answer carries this type, including error text and JSON listings.
constexpr const char* kContentType = "application/octet-stream";
constexpr const char* kNoFolder = "No write access to folder";

CustomURLResponse answer(int status, std::string body = {}) {
    return CustomURLResponse{status, kContentType, std::move(body), {}};
}

// With no illegal characters given, every escape is decoded, '/' included, so "a%2Fb.kv" becomes
// the path "a/b.kv".
std::optional<std::string> percentDecoded(const std::string& text) {
    // Fails on malformed escapes and on an escaped NUL.
    gchar* decoded = g_uri_unescape_string(text.c_str(), nullptr);
    if (!decoded) {
        return std::nullopt;
    }
    std::string result(decoded);
    g_free(decoded);
    return result;
}

// The query items that have a value; when a name repeats, the last value wins.
std::map<std::string, std::string> queryItems(const char* query) {
    // Example: "a%20b=1&flag" gives {"a b": "1"}; "flag" has no '=' and is dropped.
    std::map<std::string, std::string> items;
    if (!query) {
        return items;
    }
    // An empty query yields no pieces, so the loop does nothing.
    gchar** pairs = g_strsplit(query, "&", -1);
    for (gchar** pair = pairs; *pair; ++pair) {
        // Only the first '=' splits: "a=b=c" gives the name "a" and the value "b=c".
        const char* equals = std::strchr(*pair, '=');
        if (!equals) {
            continue;
        }
        auto name = percentDecoded(std::string(*pair, static_cast<size_t>(equals - *pair)));
        auto value = percentDecoded(equals + 1);
        // A pair whose name or value fails to decode is dropped without failing the request.
        if (name && value) {
            items[*name] = *value;
        }
    }
    g_strfreev(pairs);
    return items;
}

// symlink_status makes a dangling symbolic link count as existing; a status error yields false.
bool exists(const std::string& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// These errno values are answered with 405 rather than 500 in saveFile.
bool isNoPermission(int errorNumber) {
    return errorNumber == EACCES || errorNumber == EPERM || errorNumber == EROFS;
}

} // namespace

LoadSaveModuleWebObject::LoadSaveModuleWebObject(FolderProvider folder) : folder_(std::move(folder)) {}

// loadSaveFolder is called on each request, so a changed Pictures folder takes effect without a
// restart.
LoadSaveModuleWebObject::LoadSaveModuleWebObject() : LoadSaveModuleWebObject(&loadSaveFolder) {}

void LoadSaveModuleWebObject::handle(const std::string& url, const std::string& method,
                                     const std::optional<std::string>& body, Completion completion) {
    // parse fails only on an unparsable URL or an undecodable path; a missing folder is judged
    // later per operation.
    auto request = parse(url, body);
    if (!request) {
        completion(answer(404, "Not Found"));
        return;
    }
    // The completion is called synchronously, once on each path through this method.
    completion(respond(method, *request));
}

CustomURLResponse LoadSaveModuleWebObject::respond(const std::string& method, const Request& request) const {
    // Methods are compared exactly, so "get" falls through to the 404 answer.
    if (method == "HEAD") {
        return existenceCheck(request);
    }
    if (method == "GET") {
        // Example: "GET /a/" lists the folder a, "GET /a/b.kv" reads that file.
        return request.path.ends_with('/') ? listDirectory(request) : readFile(request);
    }
    if (method == "POST") {
        // Any value selects a move, even an empty one; "rename=" then names the folder itself and
        // isChangeable refuses it with 403.
        return request.parameters.count("rename") ? moveFile(request) : saveFile(request);
    }
    if (method == "DELETE") {
        return deleteFile(request);
    }
    return answer(404, "Not implemented");
}

std::optional<LoadSaveModuleWebObject::Request> LoadSaveModuleWebObject::parse(
    const std::string& url, const std::optional<std::string>& body) const {
    // G_URI_FLAGS_ENCODED keeps the escapes, so the query is split on '&' and '=' before each part
    // is decoded and an escaped "%26" stays inside a value.
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!uri) {
        return std::nullopt;
    }
    auto path = percentDecoded(g_uri_get_path(uri));
    auto parameters = queryItems(g_uri_get_query(uri));
    // The path and query strings belong to uri; both are copied above, and reading them after this
    // unref would use freed memory.
    g_uri_unref(uri);
    if (!path) {
        return std::nullopt;
    }
    // target stays none without a folder or when the path leaves it.
    Request request{*path, std::move(parameters), body, folder_(), std::nullopt};
    if (request.folder) {
        request.target = ConfinedPath::resolve(*request.folder, request.path);
    }
    return request;
}

std::optional<ConfinedPlace> LoadSaveModuleWebObject::place(const Request& request, const std::string& path,
                                                            bool createFolders) {
    // The gate is the request's own target even when path is another, such as a rename
    // destination, which moveFile checks first with isChangeable.
    if (!request.folder || !request.target) {
        return std::nullopt;
    }
    return ConfinedPlace::open(*request.folder, path, createFolders);
}

bool LoadSaveModuleWebObject::isChangeable(const Request& request, const std::string& path) {
    // Dereferences request.folder, so callers check for a folder first; the empty path resolves to
    // the folder itself and is refused.
    auto target = ConfinedPath::resolve(*request.folder, path);
    return target && *target != ConfinedPath::resolve(*request.folder, "");
}

CustomURLResponse LoadSaveModuleWebObject::existenceCheck(const Request& request) const {
    // No folder, a path leaving it and a missing entry all answer the same 404.
    auto target = place(request, request.path);
    if (target && target->exists()) {
        return answer(200);
    }
    return answer(404, request.path);
}

CustomURLResponse LoadSaveModuleWebObject::listDirectory(const Request& request) const {
    std::error_code error;
    auto folder = place(request, request.path);
    // A status error makes is_directory false, which also answers 404.
    if (!folder || !folder->exists() || !fs::is_directory(folder->objectPath(), error)) {
        return answer(404, request.path);
    }
    // The ext value is compared without the leading dot: "a.kv" matches "ext=kv", and a file with
    // no extension matches only "ext=".
    auto extension = request.parameters.find("ext");
    std::vector<std::string> names;
    // increment(error) ends the loop at the first failure; the error is checked after the loop,
    // and the names gathered so far are discarded.
    for (fs::directory_iterator entry(folder->objectPath(), error), end; !error && entry != end;
         entry.increment(error)) {
        std::string name = entry->path().filename().string();
        std::error_code statusError;
        // Hidden entries and symbolic links are skipped, even links to regular files; an entry
        // whose status cannot be read is not a regular file and is skipped too.
        if (name.starts_with('.') || !fs::is_regular_file(entry->symlink_status(statusError))) {
            continue;
        }
        std::string entryExtension = entry->path().extension().string();
        if (extension != request.parameters.end() &&
            (entryExtension.empty() ? "" : entryExtension.substr(1)) != extension->second) {
            continue;
        }
        names.push_back(std::move(name));
    }
    // Raising the listing error here sends it down the same 500 path as a failing dump, which
    // throws on names that are not valid UTF-8.
    try {
        if (error) {
            throw fs::filesystem_error("directory listing", folder->displayPath(), error);
        }
        // Sorted by bytes for a stable order; the body is {"files": [...]}.
        std::sort(names.begin(), names.end());
        return answer(200, nlohmann::json{{"files", names}}.dump());
    } catch (const std::exception& failure) {
        ZLOG_ERROR("LSM Error listing contents: {}", failure.what());
        return answer(500, failure.what());
    }
}

CustomURLResponse LoadSaveModuleWebObject::readFile(const Request& request) const {
    auto file = place(request, request.path);
    if (!file || !file->exists()) {
        return answer(404, request.path);
    }
    auto contents = FileContents::read(file->objectPath());
    // A failed read also answers 404, not 500.
    return contents ? answer(200, std::move(*contents)) : answer(404, request.path);
}

CustomURLResponse LoadSaveModuleWebObject::saveFile(const Request& request) const {
    // Checked before isChangeable, which dereferences the folder.
    if (!request.folder) {
        return answer(500, kNoFolder);
    }
    // An empty body is no project: saving it would empty the file it replaces.
    if (!request.body || request.body->empty()) {
        return answer(500, "Body empty");
    }
    if (!isChangeable(request, request.path)) {
        return answer(403, request.path);
    }
    // Only the exact text "true" allows overwriting; "1" or "TRUE" do not.
    bool overwrite = request.parameters.count("overwrite") && request.parameters.at("overwrite") == "true";
    // createFolders makes missing intermediate folders; errno is copied at once below, before
    // logging can change it.
    auto place = LoadSaveModuleWebObject::place(request, request.path, true);
    if (!place) {
        int failure = errno;
        ZLOG_ERROR("LSM Error saving file: {}", std::strerror(failure));
        return isNoPermission(failure) ? answer(405, request.path) : answer(500, std::strerror(failure));
    }
    auto target = place->entryPath();
    // A dangling link at the target also counts as existing and answers 422 without overwrite.
    if (exists(target) && !overwrite) {
        return answer(422, request.path);
    }
    // A temporary file in the same folder renamed over the target: never a half-written file.
    GError* writeError = nullptr;
    // The mode 0666 is reduced by the process umask.
    if (!g_file_set_contents_full(target.c_str(), request.body->data(),
                                  static_cast<gssize>(request.body->size()), G_FILE_SET_CONTENTS_CONSISTENT,
                                  0666, &writeError)) {
        ZLOG_ERROR("LSM Error saving file: {}", writeError->message);
        // The same three permission errors as isNoPermission map to 405.
        bool noPermission = writeError->domain == G_FILE_ERROR &&
                            (writeError->code == G_FILE_ERROR_ACCES || writeError->code == G_FILE_ERROR_PERM ||
                             writeError->code == G_FILE_ERROR_ROFS);
        // The response is built before writeError is freed because it copies the message.
        auto response = noPermission ? answer(405, request.path) : answer(500, writeError->message);
        g_error_free(writeError);
        return response;
    }
    return answer(200, request.path);
}

CustomURLResponse LoadSaveModuleWebObject::moveFile(const Request& request) const {
    if (!request.folder) {
        return answer(500, kNoFolder);
    }
    const auto& renamed = request.parameters.at("rename");
    // Both ends must be changeable; either refusal answers 403 with the source path.
    if (!isChangeable(request, request.path) || !isChangeable(request, renamed)) {
        return answer(403, request.path);
    }
    auto source = place(request, request.path);
    // exists follows no link, so a symbolic link itself can be moved.
    if (!source || !exists(source->entryPath())) {
        return answer(404, request.path);
    }
    auto destination = place(request, renamed);
    if (!destination) {
        // The source was found, so a destination that cannot be opened answers 500 rather than
        // 404.
        return answer(500, request.path);
    }
    GFile* from = g_file_new_for_path(source->entryPath().c_str());
    GFile* to = g_file_new_for_path(destination->entryPath().c_str());
    GError* error = nullptr;
    // Without the overwrite flag an existing destination makes the move fail.
    bool moved = g_file_move(from, to, G_FILE_COPY_NOFOLLOW_SYMLINKS, nullptr, nullptr, nullptr, &error);
    // The GFile references are dropped before the error check; error is owned separately and freed
    // below.
    g_object_unref(from);
    g_object_unref(to);
    if (!moved) {
        ZLOG_ERROR("LSM Error moving file: {}", error->message);
        g_error_free(error);
        return answer(500, request.path);
    }
    return answer(200, request.path);
}

CustomURLResponse LoadSaveModuleWebObject::deleteFile(const Request& request) const {
    if (!request.folder) {
        return answer(500, kNoFolder);
    }
    if (!isChangeable(request, request.path)) {
        return answer(403, request.path);
    }
    auto target = place(request, request.path);
    // A missing target still answers 200, so deleting twice succeeds both times.
    if (target && exists(target->entryPath())) {
        std::error_code error;
        // remove_all deletes a folder with its contents and removes a symbolic link itself rather
        // than what it points to.
        fs::remove_all(target->entryPath(), error);
        if (error) {
            return answer(500, error.message());
        }
    }
    return answer(200, request.path);
}

} // namespace zeb
