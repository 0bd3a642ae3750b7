/*
 * Runs the accepting side of the local server. listen opens the loopback sockets and, on the first
 * worker's thread, attaches one read source per socket to that worker's context. Each wake accepts
 * until the socket would block and hands each connection to the worker with the fewest
 * connections. Accept sources are created and destroyed only on that first thread, through
 * runAndWait or its own callbacks, so acceptSources_ is touched from that thread alone. On other
 * accept failures accepting pauses and resumes after a timeout.
 */
#include "server/LocalHttpServer.h"

#include "core/Log.h"
#include "server/HttpWorker.h"
#include "server/LoopbackListener.h"

#include <gio/gio.h>

#include <cerrno>

namespace zeb {
namespace {

// When the process runs out of descriptors, a listening socket stays readable; accepting
// rests this long instead of spinning.
constexpr guint kAcceptPauseMilliseconds = 100;

} // namespace

bool LocalHttpServer::wantsBody(const HttpHeaders& headers) {
    // Either header, whatever its value, asks for a body; names are looked up exactly, so only
    // lowercase names match.
    if (headers.count("content-type") || headers.count("content-length")) {
        return true;
    }
    auto encoding = headers.find("transfer-encoding");
    // Only the first listed transfer-encoding value is checked, case-insensitively against
    // "chunked".
    return encoding != headers.end() && !encoding->second.empty() &&
           g_ascii_strcasecmp(encoding->second.front().c_str(), "chunked") == 0;
}

LocalHttpServer::LocalHttpServer(Handler handler, Admission admission, ServerLimits limits)
    : handler_(std::move(handler)), admission_(std::move(admission)), limits_(limits) {
    // Values below 1 still give one worker, so workers_.front() always exists.
    int threads = limits_.threads < 1 ? 1 : limits_.threads;
    // Ceiling division: 10 connections over 4 threads gives 3 each.
    std::size_t share = (limits_.maxConnections + threads - 1) / threads;
    for (int i = 0; i < threads; ++i) {
        workers_.push_back(std::make_unique<HttpWorker>(handler_, admission_, limits_, share));
    }
}

LocalHttpServer::~LocalHttpServer() {
    // The accept sources are removed on their own thread before the sockets close and the workers
    // go; in the other order a source could fire on a closed socket.
    workers_.front()->runAndWait([this] { pauseAccepting(); });
    listener_.reset();
    workers_.clear();
}

std::optional<int> LocalHttpServer::listen(int port, std::string* errorMessage) {
    if (listener_) {
        if (errorMessage) {
            *errorMessage = "already listening";
        }
        return std::nullopt;
    }
    auto listener = LoopbackListener::open(port, errorMessage);
    if (!listener) {
        return std::nullopt;
    }
    listener_ = std::make_unique<LoopbackListener>(std::move(*listener));
    // runAndWait returns only once the sources are attached, so the port is served when returned.
    workers_.front()->runAndWait([this] { startAccepting(); });
    return listener_->port();
}

void LocalHttpServer::startAccepting() {
    for (GSocket* socket : listener_->sockets()) {
        GSource* source = g_socket_create_source(socket, G_IO_IN, nullptr);
        // The lambda captures nothing, so it converts to the plain function pointer GLib needs.
        GSocketSourceFunc ready = [](GSocket* listening, GIOCondition, gpointer self) -> gboolean {
            static_cast<LocalHttpServer*>(self)->acceptAll(listening);
            return G_SOURCE_CONTINUE;
        };
        g_source_set_callback(source, G_SOURCE_FUNC(ready), this, nullptr);
        g_source_attach(source, workers_.front()->context());
        acceptSources_.push_back(source);
    }
}

void LocalHttpServer::pauseAccepting() {
    for (GSource* source : acceptSources_) {
        g_source_destroy(source);
        g_source_unref(source);
    }
    acceptSources_.clear();
}

void LocalHttpServer::acceptAll(void* listening) {
    for (;;) {
        GError* error = nullptr;
        // The listening socket is non-blocking, so WOULD_BLOCK ends the loop when no connection
        // waits.
        GSocket* accepted = g_socket_accept(static_cast<GSocket*>(listening), nullptr, &error);
        if (accepted) {
            leastBusyWorker().adopt(accepted);
            continue;
        }
        bool exhausted = error->domain == G_IO_ERROR && error->code == G_IO_ERROR_TOO_MANY_OPEN_FILES;
        bool drained = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
        if (!drained) {
            ZLOG_WARNING("The local web server could not accept a connection: {}", error->message);
        }
        g_error_free(error);
        // Would-block alone returns with the sources kept; running out of descriptors or any other
        // error removes them and schedules a restart after 100 ms.
        if (exhausted || !drained) {
            // Rest, then listen again: the sources are made anew on the same sockets.
            pauseAccepting();
            GSource* rest = g_timeout_source_new(kAcceptPauseMilliseconds);
            g_source_set_callback(
                rest,
                [](gpointer self) -> gboolean {
                    static_cast<LocalHttpServer*>(self)->startAccepting();
                    return G_SOURCE_REMOVE;
                },
                this, nullptr);
            g_source_attach(rest, workers_.front()->context());
            // The timer is kept with the sources so pauseAccepting in the destructor can cancel a
            // pending rest.
            acceptSources_.push_back(rest);
        }
        return;
    }
}

HttpWorker& LocalHttpServer::leastBusyWorker() const {
    // Only a strictly smaller count wins, so ties go to the earliest worker.
    HttpWorker* chosen = workers_.front().get();
    for (const auto& worker : workers_) {
        if (worker->connectionCount() < chosen->connectionCount()) {
            chosen = worker.get();
        }
    }
    return *chosen;
}

} // namespace zeb
