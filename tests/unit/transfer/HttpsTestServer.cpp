/*
 * Runs a libsoup server on a thread with its own GMainContext and main loop, so tests can block
 * the calling thread while the server keeps answering. The constructor waits until that thread
 * reports either the bound port or a startup failure, and it rethrows a failure. Every incoming
 * message goes through handleMessage on the server thread. handleMessage records a Request under
 * the mutex, looks up the handler for the exact path and builds the response from the returned
 * Reply, or parks the message when the reply stalls. The destructor answers parked messages and
 * stops the loop on the server thread before joining it.
 */
#include "HttpsTestServer.h"

#include "core/queues/ContextQueue.h"
#include "server/RawRequestTarget.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <future>
#include <stdexcept>
#include <strings.h>

namespace zeb::test {

std::optional<std::string> HttpsTestServer::Request::header(const std::string& name) const {
    // The scan runs in the order the headers were recorded, so the first match wins, and
    // strcasecmp lets "content-type" match "Content-Type".
    for (const auto& [headerName, value] : headers) {
        if (strcasecmp(headerName.c_str(), name.c_str()) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

std::string HttpsTestServer::authorityFile() {
    return std::string(ZEB_TRANSFER_FIXTURES) + "/test-authority.pem";
}

void HttpsTestServer::trustTestAuthority() {
    // Passing TRUE replaces a value already set in the environment.
    g_setenv("ZEB_EXTRA_CA_FILE", authorityFile().c_str(), TRUE);
}

HttpsTestServer::HttpsTestServer(bool useTls) : useTls_(useTls) {
    RawRequestTarget::install();
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    std::promise<std::string> started;
    // started is captured by reference. It stays alive because the constructor blocks on its
    // future until the thread has set a value, and the thread does not touch it after that.
    thread_ = std::thread([this, &started] {
        // Making context_ the thread default attaches the server's sockets and sources to this
        // loop instead of the global default context.
        g_main_context_push_thread_default(context_);
        GError* error = nullptr;
        GTlsCertificate* certificate = nullptr;
        if (useTls_) {
            std::string fixtures = ZEB_TRANSFER_FIXTURES;
            certificate = g_tls_certificate_new_from_files((fixtures + "/localhost-cert.pem").c_str(),
                                                           (fixtures + "/localhost-key.pem").c_str(), &error);
        }
        // Without TLS the certificate is null, which gives a plain HTTP server. A failed
        // certificate load also leaves it null, with error set.
        server_ = soup_server_new("tls-certificate", certificate, nullptr);
        if (certificate) {
            g_object_unref(certificate);
        }
        // A null path registers the handler for every path, and routing by path happens inside
        // handleMessage.
        soup_server_add_handler(server_, nullptr, reinterpret_cast<SoupServerCallback>(&HttpsTestServer::handleMessage),
                                this, nullptr);
        auto options = static_cast<SoupServerListenOptions>(SOUP_SERVER_LISTEN_IPV4_ONLY |
                                                            (useTls_ ? SOUP_SERVER_LISTEN_HTTPS : 0));
        // A certificate error short-circuits listening and is reported as it stands. Port 0 lets
        // the system pick a free port.
        if (error || !soup_server_listen_local(server_, 0, options, &error)) {
            started.set_value(error ? error->message : "no certificate");
            g_clear_error(&error);
        } else {
            GSList* uris = soup_server_get_uris(server_);
            // The first listening URI carries the port the system chose, which url() and
            // hostAndPath() then use.
            port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
            g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
            started.set_value("");
        }
        g_main_loop_run(loop_);
        g_main_context_pop_thread_default(context_);
    });
    // This blocks until the thread has either listened or failed, and an empty string means
    // success.
    auto failure = started.get_future().get();
    if (!failure.empty()) {
        throw std::runtime_error("test server: " + failure);
    }
}

HttpsTestServer::~HttpsTestServer() {
    // The parked messages and the server are used on the server thread, so they are torn down
    // there too.
    runOnServerThread([this] {
        for (auto* message : stalled_) {
            // Each parked message gets a 503 and is unpaused so its client receives an answer
            // instead of waiting. The reference taken when it was parked is then dropped.
            soup_server_message_set_status(message, 503, nullptr);
            soup_server_message_unpause(message);
            g_object_unref(message);
        }
        soup_server_disconnect(server_);
        g_object_unref(server_);
        g_main_loop_quit(loop_);
    });
    // The loop and context are released only after the thread has left g_main_loop_run and popped
    // the context.
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

void HttpsTestServer::runOnServerThread(const std::function<void()>& work) {
    ContextQueue::runAndWait(context_, work);
}

void HttpsTestServer::route(const std::string& path, Handler handler) {
    // handleMessage reads handlers_ on the server thread, hence the lock. A second route for the
    // same path replaces the first.
    std::lock_guard lock(mutex_);
    handlers_[path] = std::move(handler);
}

std::string HttpsTestServer::url(const std::string& path) const {
    return std::string(useTls_ ? "https://" : "http://") + hostAndPath(path);
}

std::string HttpsTestServer::hostAndPath(const std::string& path) const {
    return "localhost:" + std::to_string(port_) + path;
}

std::vector<HttpsTestServer::Request> HttpsTestServer::requests() const {
    std::lock_guard lock(mutex_);
    // This returns a copy taken under the lock, so callers can inspect it while requests keep
    // arriving.
    return requests_;
}

void HttpsTestServer::handleMessage(SoupServer*, SoupServerMessage* message, const char* path, void*, void* self) {
    auto* server = static_cast<HttpsTestServer*>(self);
    Request request;
    request.method = soup_server_message_get_method(message);
    request.path = path;
    const char* query = g_uri_get_query(soup_server_message_get_uri(message));
    request.query = query ? query : "";
    // When RawRequestTarget::of yields no value, target is left empty.
    request.target = RawRequestTarget::of(message).value_or("");
    soup_message_headers_foreach(
        soup_server_message_get_request_headers(message),
        [](const char* name, const char* value, gpointer into) {
            static_cast<Headers*>(into)->emplace_back(name, value);
        },
        &request.headers);
    // Flattening joins the received body chunks into one GBytes. An empty body may yield null
    // data, hence the "" fallback with size 0.
    GBytes* body = soup_message_body_flatten(soup_server_message_get_request_body(message));
    gsize size = 0;
    auto* data = static_cast<const char*>(g_bytes_get_data(body, &size));
    request.body.assign(data ? data : "", size);
    g_bytes_unref(body);

    // The request is recorded even when no handler matches. The handler is copied out so that it
    // runs without the lock, because a handler that calls route() or requests() would otherwise
    // block on the non-recursive mutex it already holds.
    Handler handler;
    {
        std::lock_guard lock(server->mutex_);
        server->requests_.push_back(request);
        auto found = server->handlers_.find(request.path);
        if (found != server->handlers_.end()) {
            handler = found->second;
        }
    }
    // Only an exact path match counts, so "/upload/" does not reach a handler registered for
    // "/upload".
    if (!handler) {
        soup_server_message_set_status(message, 404, nullptr);
        return;
    }
    Reply reply = handler(request);
    if (reply.stall) {
        // The paused message stays open until the destructor answers it. stalled_ is touched only
        // on the server thread, so no lock guards it.
        soup_server_message_pause(message);
        server->stalled_.push_back(SOUP_SERVER_MESSAGE(g_object_ref(message)));
        return;
    }
    soup_server_message_set_status(message, static_cast<guint>(reply.status), nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    for (const auto& [name, value] : reply.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    if (!reply.filePath.empty()) {
        GMappedFile* mapped = g_mapped_file_new(reply.filePath.c_str(), FALSE, nullptr);
        GBytes* bytes = g_mapped_file_get_bytes(mapped);
        // This sets the content type with an empty body. The body is then truncated and replaced
        // by the mapped file's bytes.
        soup_server_message_set_response(message, reply.contentType.c_str(), SOUP_MEMORY_COPY, nullptr, 0);
        soup_message_body_truncate(soup_server_message_get_response_body(message));
        soup_message_body_append_bytes(soup_server_message_get_response_body(message), bytes);
        g_bytes_unref(bytes);
        g_mapped_file_unref(mapped);
    } else if (!reply.body.empty() || reply.status != 204) {
        // A 204 with an empty body skips this branch, so it gets neither a body nor a content
        // type. Every other status sends the Reply body, even an empty one.
        soup_server_message_set_response(message, reply.contentType.c_str(), SOUP_MEMORY_COPY, reply.body.data(),
                                         reply.body.size());
    }
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CHUNKED) {
        // A chunked body ends only when it is marked complete.
        soup_message_body_complete(soup_server_message_get_response_body(message));
    }
}

} // namespace zeb::test
