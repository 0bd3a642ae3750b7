#pragma once

#include "server/LocalHttpServer.h"
#include "updates/RDWFilemap.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zeb {

// A content server for trying updates on a development machine, on the loopback interface:
//   GET  /rdw-filemap.json   the file map of the folder, computed anew for every request
//   POST /missing-files      the body is a file map; the answer a zip archive of exactly its files
// Hidden and empty files are left out of the map, as the bundle packer leaves them out.
class ContentServer {
public:
    static constexpr const char* filemapPath = "/rdw-filemap.json";
    static constexpr const char* missingFilesPath = "/missing-files";

    // Serves the folder on the port (0: any free one); throws when it cannot listen.
    ContentServer(std::string webappFolder, int port = 0);
    // Cuts held-back archives short and waits for their threads.
    ~ContentServer();
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }
    // Holds back every archive for that long, so that a client can cancel a slow download.
    void setArchiveDelay(double seconds) { archiveDelaySeconds_ = seconds; }
    // The number of missing-files requests answered with an archive.
    int archivesServed() const { return archivesServed_; }

    // The map of every visible, non-empty file below the folder, in path order.
    static Result<RDWFilemap> filemapOf(const std::string& folder);

private:
    void handle(LocalHttpServer::IncomingRequest& incoming);
    HttpResponse archiveResponse(const std::string& requestBody);

    std::string webappFolder_;
    std::unique_ptr<LocalHttpServer> server_;
    int port_ = 0;
    std::atomic<double> archiveDelaySeconds_{0};
    std::atomic<int> archivesServed_{0};
    std::mutex archiveMutex_;
    std::condition_variable stopping_;
    bool stopped_ = false;
    std::vector<std::thread> archiveThreads_;
};

} // namespace zeb
