#pragma once

#include "bridge/CustomURLWebObject.h"
#include "core/files/ConfinedPlace.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace zeb {

// A small file store in the load/save folder that the page uses with ordinary HTTP requests
// to the proxy host "container.projects": list a folder, read, write, rename and delete files.
// Every request path stays inside the folder: one that would leave it is refused, with 404 for
// reads and 403 for changes. Saving replaces a file atomically.
class LoadSaveModuleWebObject : public CustomURLWebObject {
public:
    using FolderProvider = std::function<std::optional<std::string>()>;

    // `folder` is asked for the load/save folder on every request.
    explicit LoadSaveModuleWebObject(FolderProvider folder);
    LoadSaveModuleWebObject();

    void handle(const std::string& url, const std::string& method, const std::optional<std::string>& body,
                Completion completion) override;

private:
    struct Request {
        std::string path; // the decoded request path, also the body of most answers
        std::map<std::string, std::string> parameters;
        std::optional<std::string> body;
        std::optional<std::string> folder;
        // The file or folder the path names; none when the path would leave the folder or
        // there is no folder.
        std::optional<std::string> target;
    };

    CustomURLResponse respond(const std::string& method, const Request& request) const;
    CustomURLResponse existenceCheck(const Request& request) const;
    CustomURLResponse listDirectory(const Request& request) const;
    CustomURLResponse readFile(const Request& request) const;
    CustomURLResponse saveFile(const Request& request) const;
    CustomURLResponse moveFile(const Request& request) const;
    CustomURLResponse deleteFile(const Request& request) const;
    std::optional<Request> parse(const std::string& url, const std::optional<std::string>& body) const;
    // The place of a path inside the folder that may be changed: never the folder itself.
    // The place a path names in the request's folder, checked and held open; none when it
    // leads out of the folder.
    static std::optional<ConfinedPlace> place(const Request& request, const std::string& path,
                                              bool createFolders = false);
    // Whether the path names something inside the request's folder other than the folder.
    static bool isChangeable(const Request& request, const std::string& path);

    FolderProvider folder_;
};

} // namespace zeb
