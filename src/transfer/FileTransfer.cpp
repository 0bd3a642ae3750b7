/*
 * Moves files over HTTP with one shared libsoup session and unpacks zip archives on a serial work
 * queue, reporting every outcome through completeOnMainQueue. An upload is registered in
 * runningUploads_ before its body is built inside the session's blocking call, and its finished
 * handler removes it again; this is what lets cancelTransfers reach it. A download writes into a
 * fresh temporary file whose descriptor HttpTransfer fills, and only an unfailed transfer moves
 * that file over the destination. downloadAndUnpack chains downloadFile, unzipFile and
 * handleUnzippedFiles, and each stage starts from the previous stage's completion on the main
 * queue.
 */
#include "transfer/FileTransfer.h"

#include "core/AppDirectories.h"
#include "core/files/Hashing.h"
#include "core/Log.h"
#include "core/queues/MainQueue.h"
#include "core/UserAgent.h"
#include "transfer/FileBodyStream.h"
#include "transfer/HttpTransfer.h"
#include "transfer/MultipartBody.h"
#include "transfer/ProgressThrottle.h"
#include "transfer/ZipReader.h"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <filesystem>

namespace zeb {
namespace {

namespace fs = std::filesystem;

// The completion and the error are both copied into the queued closure, so the caller's objects
// may go away before it runs. An empty completion queues nothing.
void completeOnMainQueue(const FileTransfer::Completion& completion, std::optional<GeneralError> error) {
    if (completion) {
        MainQueue::async([completion, error] { completion(error); });
    }
}

// Replaces whatever is at the destination by the file, creating missing folders.
std::optional<TransferFailure> moveIntoPlace(const std::string& file, const std::string& destination) {
    // The move replaces the destination in one step; a failed move leaves it as it was.
    std::error_code error;
    // A failure here is not reported by itself: if the parent folder is still missing, the move
    // below fails and that failure is returned.
    fs::create_directories(fs::path(destination).parent_path(), error);
    GFile* source = g_file_new_for_path(file.c_str());
    GFile* target = g_file_new_for_path(destination.c_str());
    GError* moveError = nullptr;
    // G_FILE_COPY_OVERWRITE makes an item already at the target get replaced instead of failing
    // the move.
    bool moved = g_file_move(source, target, G_FILE_COPY_OVERWRITE, nullptr, nullptr, nullptr, &moveError);
    g_object_unref(source);
    g_object_unref(target);
    if (moved) {
        return std::nullopt;
    }
    // g_file_move fills moveError whenever it returns false; the message is copied into the
    // failure before the error is freed.
    TransferFailure failure{TransferFailure::Kind::storage, std::string("Cannot move the download into place: ") +
                                                              moveError->message};
    g_error_free(moveError);
    return failure;
}

std::optional<std::string> pathOfURL(const std::string& url) {
    // With G_URI_FLAGS_ENCODED the path keeps its percent escapes. For a URL whose path is
    // /a/b.zip and which also has a query, only /a/b.zip comes back, so the query never hides the
    // extension.
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    // Text that does not parse as a URI gives no path, and downloadAndUnpack then treats the
    // download as not being an archive.
    if (!uri) {
        return std::nullopt;
    }
    std::string path = g_uri_get_path(uri);
    g_uri_unref(uri);
    return path;
}

} // namespace

// Created on first use and never deleted, so the instance stays valid for any callback that is
// still queued.
FileTransfer& FileTransfer::shared() {
    static auto* transfer = new FileTransfer;
    return *transfer;
}

FileTransfer::FileTransfer()
    : session_(HttpSession::Configuration{applicationUserAgent(), timeoutSeconds}), workQueue_("file-transfer") {}

// Maps a failure kind to the error handed to completions. cancelled becomes httpCancelled,
// validation becomes httpStatusError and storage becomes io. other, and any value the switch does
// not list, becomes httpConnectionFailure.
GeneralError FileTransfer::transferError(const TransferFailure& failure) {
    switch (failure.kind) {
    case TransferFailure::Kind::cancelled:
        return GeneralError::httpCancelled;
    case TransferFailure::Kind::validation:
        return GeneralError::httpStatusError;
    case TransferFailure::Kind::storage:
        return GeneralError::io;
    case TransferFailure::Kind::other:
        break;
    }
    return GeneralError::httpConnectionFailure;
}

void FileTransfer::uploadMultipart(const std::string& filePath, const std::string& url, const Parameters& parameters,
                                   ByteProgress progress, Completion completion) {
    // The closure copies the path, URL and parameters because it runs later, inside the session's
    // blocking call. memoryThreshold is passed to MultipartBody::make along with them.
    upload(url, std::move(progress), std::move(completion), [filePath, url, parameters]() -> PreparedUpload {
        std::string error;
        auto body = MultipartBody::make(filePath, parameters, memoryThreshold, &error);
        // No message is made when the body could not be made, so the check below covers both
        // failures. Because || stops at a missing message, attachTo is only reached with a
        // non-null body.
        SoupMessage* message = body ? soup_message_new("POST", url.c_str()) : nullptr;
        if (!message || !body->attachTo(message)) {
            // error stays empty when make succeeded but attachTo failed, which is why a generic
            // text stands in.
            ZLOG_WARNING("Upload of {} to {} not started: {}", filePath, url,
                         error.empty() ? "the body cannot be read" : error);
            if (message) {
                g_object_unref(message);
            }
            // A null message tells upload to forget the request and answer with this error instead
            // of sending.
            return {nullptr, nullptr, 0, GeneralError::httpConnectionFailure};
        }
        // The body's shared pointer travels in the result. upload keeps that result alive while
        // sendAndWait blocks, so the body outlives the send.
        return {message, body, body->size(), std::nullopt};
    });
}

void FileTransfer::uploadRaw(const std::string& filePath, const std::string& url, const Parameters& parameters,
                             ByteProgress progress, Completion completion) {
    upload(url, std::move(progress), std::move(completion), [filePath, url, parameters]() -> PreparedUpload {
        // Streamed from the file, so that its size never matters for memory.
        GInputStream* stream = FileBodyStream::open(filePath);
        std::error_code sizeError;
        // The error_code form turns a missing or unreadable file into sizeError instead of an
        // exception. Either failure answers io.
        auto size = fs::file_size(filePath, sizeError);
        if (!stream || sizeError) {
            if (stream) {
                g_object_unref(stream);
            }
            return {nullptr, nullptr, 0, GeneralError::io};
        }
        SoupMessage* message = soup_message_new("PUT", url.c_str());
        // The length is given as a signed size taken from the file. The local stream reference is
        // released right after.
        soup_message_set_request_body(message, nullptr, stream, static_cast<gssize>(size));
        g_object_unref(stream);
        SoupMessageHeaders* headers = soup_message_get_request_headers(message);
        // Only two parameter names have an effect. For checksum "abc" and uploadSize "42", the
        // request carries Content-MD5: abc and Content-Length: 42, and the latter replaces the
        // length taken from the file. Any other name is ignored, and a repeated name leaves its
        // last value.
        for (const auto& [name, value] : parameters) {
            if (name == "checksum") {
                soup_message_headers_replace(headers, "Content-MD5", value.c_str());
            } else if (name == "uploadSize") {
                soup_message_headers_replace(headers, "Content-Length", value.c_str());
            }
        }
        return {message, nullptr, size, std::nullopt};
    });
}

void FileTransfer::upload(const std::string& url, ByteProgress progress, Completion completion,
                          std::function<PreparedUpload()> prepare) {
    // An unsendable URL is answered without ever being registered, so cancelTransfers never sees
    // it.
    if (!HttpSession::canSend(url)) {
        ZLOG_WARNING("Upload to {} not started: invalid URL", url);
        completeOnMainQueue(completion, GeneralError::httpConnectionFailure);
        return;
    }
    // Registered at once, so that it can be cancelled while its body is being prepared.
    auto request = std::make_shared<TransferRequest>(url);
    {
        std::lock_guard lock(uploadsMutex_);
        runningUploads_.push_back(request);
    }
    session_.performBlocking([this, request, progress = std::move(progress), completion = std::move(completion),
                              prepare = std::move(prepare)](SoupSession* session) {
        // prepare runs inside performBlocking's callback, after registration, so a cancel can mark
        // the request while its body is still being built.
        auto prepared = prepare();
        if (!prepared.message) {
            forgetUpload(request);
            completeOnMainQueue(completion, prepared.error);
            return;
        }
        // sendAndWait blocks until the transfer ends, so prepared and its body stay alive for the
        // whole send. -1 stands where downloadFile passes its file descriptor.
        HttpTransfer(prepared.message, request, -1,
                     uploadHandlers(request, prepared.totalBytes, progress, completion))
            .sendAndWait(session);
    });
}

HttpTransfer::Handlers FileTransfer::uploadHandlers(const std::shared_ptr<TransferRequest>& request,
                                                    std::uint64_t totalBytes, const ByteProgress& progress,
                                                    const Completion& completion) {
    HttpTransfer::Handlers handlers;
    if (progress) {
        // One throttle is created per upload and shared by every call of this handler, so all
        // reports of one upload are paced together. isDue is told whether the whole body has gone
        // out; for example, sent 1000 of totalBytes 1000 passes true.
        handlers.bodySent = [progress, throttle = std::make_shared<ProgressThrottle>(),
                             totalBytes](std::uint64_t sent) {
            if (throttle->isDue(sent >= totalBytes)) {
                MainQueue::async([progress, sent, totalBytes] {
                    progress(static_cast<double>(sent), static_cast<double>(totalBytes));
                });
            }
        };
    }
    // Every finished upload, whether it succeeded, failed or was cancelled, leaves runningUploads_
    // before its completion is queued.
    handlers.finished = [this, request, completion](std::optional<TransferFailure> failure) {
        forgetUpload(request);
        completeOnMainQueue(completion, failure ? std::optional(transferError(*failure)) : std::nullopt);
    };
    return handlers;
}

// Shared pointers are compared, so only this exact request is removed, even when other uploads
// share its URL.
void FileTransfer::forgetUpload(const std::shared_ptr<TransferRequest>& request) {
    std::lock_guard lock(uploadsMutex_);
    std::erase(runningUploads_, request);
}

// Matching is on the exact URL text. Requests already cancelled are skipped, so a second call for
// the same URL queues nothing for them. When nothing matches, the completion is not called at all.
void FileTransfer::cancelTransfers(const std::string& url, Completion completion) {
    std::lock_guard lock(uploadsMutex_);
    for (const auto& request : runningUploads_) {
        if (request->url() == url && !request->isCancelled()) {
            request->cancel();
            completeOnMainQueue(completion, std::nullopt);
        }
    }
}

std::shared_ptr<TransferRequest> FileTransfer::downloadFile(const std::string& url, const std::string& destination,
                                                            const std::optional<Headers>& headers,
                                                            const std::optional<std::string>& body,
                                                            FractionProgress progress, Completion completion,
                                                            std::optional<std::uint64_t> maximumBytes) {
    auto request = std::make_shared<TransferRequest>(url);
    auto fail = [completion](const TransferFailure& failure) {
        ZLOG_ERROR("Download error: {}", failure.description);
        completeOnMainQueue(completion, transferError(failure));
    };
    // g_mkstemp replaces the trailing XXXXXX inside the string itself and opens the new file, so
    // afterwards partial holds the real name.
    std::string partial = AppDirectories::temporary() + "/download-XXXXXX";
    int descriptor = g_mkstemp(partial.data());
    // An unsendable URL yields no message, which routes into the failure branch below.
    SoupMessage* message = HttpSession::canSend(url) ? soup_message_new(body ? "POST" : "GET", url.c_str()) : nullptr;
    if (descriptor < 0 || !message) {
        if (descriptor >= 0) {
            close(descriptor);
            std::error_code ignored;
            fs::remove(partial, ignored);
        }
        // When a message exists, the missing piece must be the temporary file, so the failure is
        // storage and answers io. Otherwise the URL was invalid and the failure is other. The
        // request is still returned, though no transfer uses it.
        fail({message ? TransferFailure::Kind::storage : TransferFailure::Kind::other,
              message ? "no temporary file" : "invalid URL " + url});
        if (message) {
            g_object_unref(message);
        }
        return request;
    }
    // Given headers replace any header of the same name that is already on the message.
    for (const auto& [name, value] : headers.value_or(Headers{})) {
        soup_message_headers_replace(soup_message_get_request_headers(message), name.c_str(), value.c_str());
    }
    if (body) {
        // The body's bytes are copied into GBytes, so the string need not outlive this call.
        GBytes* bytes = g_bytes_new(body->data(), body->size());
        soup_message_set_request_body_from_bytes(message, nullptr, bytes);
        g_bytes_unref(bytes);
    }
    auto throttle = std::make_shared<ProgressThrottle>();
    HttpTransfer::Handlers handlers;
    if (progress) {
        handlers.bodyReceived = [progress, throttle](std::uint64_t received, std::int64_t expected) {
            // Without a known length there is no fraction to report.
            if (expected > 0 && throttle->isDue(received >= static_cast<std::uint64_t>(expected))) {
                // For example, 500 received of 2000 expected bytes reports 0.25.
                double fraction = static_cast<double>(received) / static_cast<double>(expected);
                MainQueue::async([progress, fraction] { progress(fraction); });
            }
        };
    }
    handlers.finished = [descriptor, partial, destination, completion, fail](std::optional<TransferFailure> failure) {
        // The descriptor is closed first, whatever the outcome, so the file is complete on disk
        // before it is moved.
        close(descriptor);
        if (!failure) {
            // Only a successful transfer reaches the move. A failed move becomes the failure that
            // is handled below.
            failure = moveIntoPlace(partial, destination);
        }
        if (failure) {
            std::error_code ignored;
            // On any failure the partial file is removed, and the destination is left untouched.
            fs::remove(partial, ignored);
            fail(*failure);
            return;
        }
        completeOnMainQueue(completion, std::nullopt);
    };
    // A shared pointer holds the transfer, and the queued closure copies it, so the transfer stays
    // alive after this function returns.
    auto transfer = std::make_shared<HttpTransfer>(message, request, descriptor, std::move(handlers));
    if (maximumBytes) {
        transfer->limitBodyTo(*maximumBytes);
    }
    // Unlike upload's performBlocking, perform starts the transfer without waiting. The request
    // therefore returns at once and can cancel the download.
    session_.perform([transfer](SoupSession* session) { transfer->start(session); });
    return request;
}

void FileTransfer::unzipFile(const std::string& archivePath, const std::string& folder, FractionProgress progress,
                             Completion completion) {
    // workQueue_ is serial, so archives unpack one after another.
    workQueue_.async([archivePath, folder, progress, completion] {
        auto status = ZipReader::unzip(archivePath, folder, [progress](std::size_t entry, std::size_t count) {
            if (progress) {
                // For example, after entry 3 of 12 the progress is 0.25.
                double fraction = static_cast<double>(entry) / static_cast<double>(count);
                MainQueue::async([progress, fraction] { progress(fraction); });
            }
        });
        if (!status.isOk()) {
            ZLOG_ERROR("Error during unzipping: {}", status.error().description());
            completeOnMainQueue(completion, GeneralError::io);
            return;
        }
        completeOnMainQueue(completion, std::nullopt);
    });
}

void FileTransfer::downloadAndUnpack(const std::string& url, const std::string& destination,
                                     const std::optional<Headers>& headers, FractionProgress progress,
                                     Completion completion) {
    auto path = pathOfURL(url);
    // Only the URL's path decides. An archive served from a path without ".zip" is kept as a plain
    // downloaded file.
    bool isArchive = path && fs::path(*path).extension() == ".zip";
    // No progress is passed to the download, so only the unpacking is reported, scaled by halved.
    downloadFile(url, destination, headers, std::nullopt, nullptr,
                 [this, isArchive, destination, progress, completion](std::optional<GeneralError> error) {
                     // This completion already runs on the main queue, so it calls completion
                     // directly.
                     if (!isArchive || error) {
                         if (completion) {
                             completion(error);
                         }
                         return;
                     }
                     // Each unpacking gets a fresh folder under the temporary directory, named by
                     // a new UUID.
                     auto unzipLocation = AppDirectories::temporary() + "/" + newUUID();
                     auto halved = [progress](double fraction) {
                         if (progress) {
                             // For example, an unpacking that is half done reports 0.25, and a
                             // finished one reports 0.5.
                             progress(fraction * 0.5);
                         }
                     };
                     unzipFile(destination, unzipLocation, halved,
                               [this, destination, unzipLocation, completion](std::optional<GeneralError> error) {
                                   if (error) {
                                       // The unpacking removed its own leftovers; the archive goes too.
                                       std::error_code ignored;
                                       fs::remove(destination, ignored);
                                       if (completion) {
                                           completion(error);
                                       }
                                       return;
                                   }
                                   // Runs on the main queue, where unzipFile queued this
                                   // completion.
                                   handleUnzippedFiles(destination, unzipLocation, completion);
                               });
                 });
}

void FileTransfer::handleUnzippedFiles(const std::string& destination, const std::string& unzipLocation,
                                       Completion completion) {
    std::error_code ignored;
    // The downloaded archive still occupies the destination; it is removed first so that a folder
    // can take its place.
    fs::remove_all(destination, ignored);
    try {
        std::vector<fs::path> entries;
        // All entries are gathered before any is moved, so the folder is not changed while it is
        // being iterated.
        for (const auto& entry : fs::directory_iterator(unzipLocation)) {
            entries.push_back(entry.path());
        }
        fs::create_directories(destination);
        for (const auto& entry : entries) {
            // fs::rename moves each entry without copying. It throws when the two places lie on
            // different file systems, which lands in the catch and answers io.
            fs::rename(entry, fs::path(destination) / entry.filename());
        }
        // By now only the empty unzip folder is left to remove.
        fs::remove_all(unzipLocation);
    } catch (const fs::filesystem_error& error) {
        ZLOG_ERROR("Error moving unzipped files: {}", error.what());
        completeOnMainQueue(completion, GeneralError::io);
        return;
    }
    completeOnMainQueue(completion, std::nullopt);
}

} // namespace zeb
