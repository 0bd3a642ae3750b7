#pragma once

#include "bridge/GeneralError.h"
#include "core/queues/SerialQueue.h"
#include "server/HttpSession.h"
#include "transfer/HttpTransfer.h"
#include "transfer/TransferFailure.h"
#include "transfer/TransferRequest.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef struct _SoupMessage SoupMessage;

namespace zeb {

// The one place where files move over HTTP and zip archives are unpacked. Downloads stream to
// disk, uploads larger than the memory limit stream from disk; progress and completions arrive
// on the main queue. Completions receive none on success, else the page's error code.
class FileTransfer {
public:
    using Completion = std::function<void(std::optional<GeneralError>)>;
    using FractionProgress = std::function<void(double fraction)>;
    using ByteProgress = std::function<void(double bytesSent, double totalBytes)>;
    using Parameters = std::vector<std::pair<std::string, std::string>>;
    using Headers = std::map<std::string, std::string>;

    static constexpr unsigned timeoutSeconds = 120;
    // Upload bodies above this size are streamed from a file instead of memory.
    static constexpr std::uint64_t memoryThreshold = 10'000'000;

    static FileTransfer& shared();
    FileTransfer();
    FileTransfer(const FileTransfer&) = delete;
    FileTransfer& operator=(const FileTransfer&) = delete;

    // POST of a multipart form: the parameters in order, then the file as the part "file".
    void uploadMultipart(const std::string& filePath, const std::string& url, const Parameters& parameters,
                         ByteProgress progress, Completion completion);
    // PUT of the file's bytes, with "Content-MD5" from "checksum" and "Content-Length" from
    // "uploadSize" when given.
    void uploadRaw(const std::string& filePath, const std::string& url, const Parameters& parameters,
                   ByteProgress progress, Completion completion);
    // GET, or POST with the body when one is given, into the destination file (folders
    // created, an item already there replaced). The destination of a failed download stays as
    // it was. A body longer than `maximumBytes` fails the download as a bad response. The
    // returned request cancels the download.
    std::shared_ptr<TransferRequest> downloadFile(const std::string& url, const std::string& destination,
                                                  const std::optional<Headers>& headers,
                                                  const std::optional<std::string>& body, FractionProgress progress,
                                                  Completion completion,
                                                  std::optional<std::uint64_t> maximumBytes = std::nullopt);
    // Unpacks on the work queue, one archive at a time; progress after each entry.
    void unzipFile(const std::string& archivePath, const std::string& folder, FractionProgress progress,
                   Completion completion);
    // A URL ending in ".zip" ends as a folder at the destination holding the archive's entries,
    // with the unpacking reported as the first half of the progress range; any other as a file.
    void downloadAndUnpack(const std::string& url, const std::string& destination,
                           const std::optional<Headers>& headers, FractionProgress progress, Completion completion);
    // Replaces the destination by a folder holding the entries of the unzip folder.
    void handleUnzippedFiles(const std::string& destination, const std::string& unzipLocation, Completion completion);
    // Cancels every running upload started with exactly this URL text; the completion is called
    // once per cancelled upload.
    void cancelTransfers(const std::string& url, Completion completion);

    static GeneralError transferError(const TransferFailure& failure);

private:
    // What an upload sends, made on the upload's thread: the message with its body (which
    // `body` keeps alive) and its size, or the error to answer.
    struct PreparedUpload {
        SoupMessage* message;
        std::shared_ptr<void> body;
        std::uint64_t totalBytes;
        std::optional<GeneralError> error;
    };
    void upload(const std::string& url, ByteProgress progress, Completion completion,
                std::function<PreparedUpload()> prepare);
    HttpTransfer::Handlers uploadHandlers(const std::shared_ptr<TransferRequest>& request, std::uint64_t totalBytes,
                                          const ByteProgress& progress, const Completion& completion);
    void forgetUpload(const std::shared_ptr<TransferRequest>& request);

    HttpSession session_;
    SerialQueue workQueue_;
    std::mutex uploadsMutex_;
    std::vector<std::shared_ptr<TransferRequest>> runningUploads_;
};

} // namespace zeb
