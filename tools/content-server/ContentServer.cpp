#include "ContentServer.h"

#include "core/FileContents.h"
#include "core/Hashing.h"
#include "server/ConfinedPath.h"
#include "transfer/ZipWriter.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace zeb {
namespace {

namespace fs = std::filesystem;

bool isHidden(const fs::path& relative) {
    return std::any_of(relative.begin(), relative.end(),
                       [](const fs::path& part) { return part.string().starts_with("."); });
}

std::int64_t modificationTime(const fs::path& path) {
    auto time = std::chrono::file_clock::to_sys(fs::last_write_time(path));
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

HttpResponse failure(const std::string& message, int status) {
    return HttpResponse::text(message + "\n", status);
}

} // namespace

ContentServer::ContentServer(std::string webappFolder, int port) : webappFolder_(std::move(webappFolder)) {
    server_ = std::make_unique<LocalHttpServer>([this](LocalHttpServer::IncomingRequest& incoming) { handle(incoming); });
    std::string error;
    auto listening = server_->listen(port, &error);
    if (!listening) {
        throw std::runtime_error("content server: " + error);
    }
    port_ = *listening;
}

Result<RDWFilemap> ContentServer::filemapOf(const std::string& folder) {
    std::vector<File> files;
    std::int64_t newest = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator walk(folder, error), end; !error && walk != end; walk.increment(error)) {
        auto relative = walk->path().lexically_relative(folder);
        std::error_code entryError;
        if (isHidden(relative)) {
            if (walk->is_directory(entryError)) {
                walk.disable_recursion_pending();
            }
            continue;
        }
        if (!walk->is_regular_file(entryError) || walk->file_size(entryError) == 0 || entryError) {
            continue;
        }
        auto bytes = FileContents::read(walk->path().string());
        if (!bytes) {
            return Error("cannot read " + walk->path().string());
        }
        auto ts = modificationTime(walk->path());
        newest = std::max(newest, ts);
        files.push_back({relative.generic_string(), hashedKey(*bytes), ts, static_cast<std::int64_t>(bytes->size())});
    }
    if (error) {
        return Error("cannot read " + folder + ": " + error.message());
    }
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.path < b.path; });
    return RDWFilemap{newest, files};
}

void ContentServer::handle(LocalHttpServer::IncomingRequest& incoming) {
    const auto& request = incoming.request;
    if (request.method == "GET" && request.path == filemapPath) {
        auto filemap = filemapOf(webappFolder_);
        incoming.responder->send(filemap ? HttpResponse::data(filemap->encode(), "application/json")
                                         : failure(filemap.error().description(), 500));
    } else if (request.method == "POST" && request.path == missingFilesPath) {
        // Answered from a thread of its own, so a held-back archive blocks no other request.
        std::thread([this, body = request.body.value_or(""), responder = incoming.responder] {
            auto response = archiveResponse(body);
            std::this_thread::sleep_for(std::chrono::duration<double>(archiveDelaySeconds_.load()));
            responder->send(response);
        }).detach();
    } else {
        incoming.responder->send(failure("Not Found", 404));
    }
}

HttpResponse ContentServer::archiveResponse(const std::string& requestBody) {
    auto missing = RDWFilemap::decode(requestBody);
    if (!missing) {
        return failure(missing.error().description(), 400);
    }
    // The server runs outside the program too, so it keeps its archives in the system's folder.
    auto archive = (fs::temp_directory_path() / ("zeb-content-server-" + newUUID() + ".zip")).string();
    ZipWriter writer(archive);
    for (const auto& file : missing->entries()) {
        auto source = ConfinedPath::resolve(webappFolder_, file.path);
        std::error_code error;
        if (!source || !fs::is_regular_file(*source, error)) {
            return failure("no such file: " + file.path, 404);
        }
        if (auto added = writer.addFile(file.path, *source, ZipWriter::Compression::deflated); !added.isOk()) {
            return failure(added.error().description(), 500);
        }
    }
    auto closed = writer.close();
    auto bytes = closed.isOk() ? FileContents::read(archive) : std::nullopt;
    std::error_code ignored;
    fs::remove(archive, ignored);
    if (!bytes) {
        return failure(closed.isOk() ? "cannot read the archive" : closed.error().description(), 500);
    }
    ++archivesServed_;
    return HttpResponse::data(std::move(*bytes), "application/zip");
}

} // namespace zeb
