/*
 * Serves a folder's file map and archives of requested files over a loopback HTTP server. handle
 * sends the map inline and answers each missing-files request from a new thread, which builds the
 * archive, waits out the configured delay and then sends it. The destructor sets stopped_ under
 * archiveMutex_ and wakes those threads, so held-back archives go out early before every thread is
 * joined. archivesServed_ counts archives actually built.
 */
#include "ContentServer.h"
#include "WebAppFolder.h"

#include "core/files/FileContents.h"
#include "core/files/Hashing.h"
#include "core/files/ConfinedPath.h"
#include "transfer/ZipWriter.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace zeb {
namespace {

namespace fs = std::filesystem;

// Plain-text error bodies end in a newline for terminal readers.
HttpResponse failure(const std::string& message, int status) {
    return HttpResponse::text(message + "\n", status);
}

} // namespace

ContentServer::ContentServer(std::string webappFolder, int port) : webappFolder_(std::move(webappFolder)) {
    server_ = std::make_unique<LocalHttpServer>([this](LocalHttpServer::IncomingRequest& incoming) { handle(incoming); });
    std::string error;
    // Port 0 lets the server choose; the port actually bound is kept in port_.
    auto listening = server_->listen(port, &error);
    if (!listening) {
        throw std::runtime_error("content server: " + error);
    }
    port_ = *listening;
}

ContentServer::~ContentServer() {
    {
        // Set under the mutex so a thread checking the wait predicate cannot miss the change
        // before notify_all.
        std::lock_guard lock(archiveMutex_);
        stopped_ = true;
    }
    stopping_.notify_all();
    for (auto& thread : archiveThreads_) {
        thread.join();
    }
}

Result<RDWFilemap> ContentServer::filemapOf(const std::string& folder) {
    auto visible = WebAppFolder::visibleFiles(folder);
    if (!visible) {
        return visible.error();
    }
    std::vector<File> files;
    // The map's time stamp is the newest modification time, 0 for an empty folder.
    std::int64_t newest = 0;
    for (const auto& entry : *visible) {
        auto bytes = FileContents::read(entry.absolutePath.string());
        if (!bytes) {
            return Error("cannot read " + entry.absolutePath.string());
        }
        newest = std::max(newest, entry.modificationTime);
        files.push_back({entry.relativePath, hashedKey(*bytes), entry.modificationTime,
                         static_cast<std::int64_t>(bytes->size())});
    }
    // Sorted by path, so equal folder contents give the same map text.
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.path < b.path; });
    return RDWFilemap{newest, files};
}

void ContentServer::handle(LocalHttpServer::IncomingRequest& incoming) {
    const auto& request = incoming.request;
    if (request.method == "GET" && request.path == filemapPath) {
        // Built anew for every request, so edits to the folder show up at once.
        auto filemap = filemapOf(webappFolder_);
        incoming.responder->send(filemap ? HttpResponse::data(filemap->encode(), "application/json")
                                         : failure(filemap.error().description(), 500));
    } else if (request.method == "POST" && request.path == missingFilesPath) {
        // Answered from a thread of its own, so a held-back archive blocks no other request.
        std::lock_guard lock(archiveMutex_);
        // The body is copied and the responder shared into the thread, since the incoming request
        // does not outlive handle.
        archiveThreads_.emplace_back([this, body = request.body.value_or(""), responder = incoming.responder] {
            // The archive is built before the delay, so the delay only holds back a finished
            // answer.
            auto response = archiveResponse(body);
            std::unique_lock wait(archiveMutex_);
            // Waits the delay, or less once stopped_ turns true; a delay of 0 sends at once.
            stopping_.wait_for(wait, std::chrono::duration<double>(archiveDelaySeconds_.load()),
                               [this] { return stopped_; });
            // Unlocked before sending, so other threads and the destructor are not held up by the
            // send.
            wait.unlock();
            responder->send(response);
        });
    } else {
        incoming.responder->send(failure("Not Found", 404));
    }
}

HttpResponse ContentServer::archiveResponse(const std::string& requestBody) {
    // The body must be a file map; its entries name the files to pack.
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
        // A path that does not resolve within the folder, or names no regular file, fails the
        // whole request with 404.
        if (!source || !fs::is_regular_file(*source, error)) {
            return failure("no such file: " + file.path, 404);
        }
        if (auto added = writer.addFile(file.path, *source, ZipWriter::Compression::deflated); !added.isOk()) {
            return failure(added.error().description(), 500);
        }
    }
    auto closed = writer.close();
    // The archive is read only after close succeeded, so no partial archive is sent.
    auto bytes = closed.isOk() ? FileContents::read(archive) : std::nullopt;
    std::error_code ignored;
    fs::remove(archive, ignored);
    if (!bytes) {
        return failure(closed.isOk() ? "cannot read the archive" : closed.error().description(), 500);
    }
    // Counted only when an archive is built and handed back.
    ++archivesServed_;
    return HttpResponse::data(std::move(*bytes), "application/zip");
}

} // namespace zeb
