/*
 * Serves connections accepted elsewhere with a libsoup server that lives on this worker's own
 * thread and main context. Each adopted socket gets TCP_NODELAY and a head meter on its input, is
 * recorded in ServerConnections, then is handed to the server. Signal handlers follow each
 * request: got-headers checks admission and the declared length, got-chunk gathers and bounds the
 * body, and handleMessage passes the finished request to the handler with a SoupResponder. A
 * refused request whose body is still coming is written straight to the socket.
 */
#include "server/HttpWorker.h"

#include "core/queues/ContextQueue.h"
#include "core/Log.h"
#include "server/HeaderLimitConverter.h"
#include "server/RawRequestTarget.h"
#include "server/ServerConnections.h"
#include "server/SoupResponder.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <future>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zeb {
namespace {

constexpr const char* kRequestStateKey = "zeb-request-state";
// Names are lower-cased so that HttpRequest::header can find them; a header sent twice keeps both
// values under one key, in arrival order.
HttpHeaders headersOf(SoupMessageHeaders* soupHeaders) {
    HttpHeaders headers;
    soup_message_headers_foreach(
        soupHeaders,
        [](const char* name, const char* value, gpointer data) {
            gchar* lower = g_ascii_strdown(name, -1);
            (*static_cast<HttpHeaders*>(data))[lower].push_back(value);
            g_free(lower);
        },
        &headers);
    return headers;
}

// Method, addresses and headers: all that is known before the body.
HttpRequest requestHead(SoupServerMessage* message) {
    HttpRequest request;
    request.method = soup_server_message_get_method(message);
    GUri* uri = soup_server_message_get_uri(message);
    gchar* url = g_uri_to_string(uri);
    request.url = url;
    g_free(url);
    const char* path = g_uri_get_path(uri);
    // An empty or absent path reads as "/".
    request.path = path && *path ? path : "/";
    const char* query = g_uri_get_query(uri);
    request.query = query ? query : "";
    // Without a raw target, the target is rebuilt from the decoded path: path "/a b" and query
    // "x=1" give "/a b?x=1", so the original escapes are not kept in that case.
    request.target = RawRequestTarget::of(message).value_or(request.path + (query ? std::string("?") + query : ""));
    request.headers = headersOf(soup_server_message_get_request_headers(message));
    return request;
}

bool bodyFollows(SoupMessageHeaders* headers) {
    // Zero length and no chunked encoding mean nothing more is to be read after the head.
    return soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CHUNKED ||
           soup_message_headers_get_content_length(headers) > 0;
}

// The whole answer as bytes on the wire, for a refusal sent before the body was read.
std::string wireForm(const HttpResponse& response) {
    const char* reason = soup_status_get_phrase(static_cast<guint>(response.status));
    // A status without a known phrase still gets a status line, with an empty reason.
    std::string wire = "HTTP/1.1 " + std::to_string(response.status) + " " + (reason ? reason : "") + "\r\n";
    for (const auto& [name, value] : response.headers) {
        wire += name + ": " + value + "\r\n";
    }
    if (!response.contentType.empty()) {
        wire += "Content-Type: " + response.contentType + "\r\n";
    }
    auto body = response.bodyText();
    // Content-Length comes from the body's bytes: a 413 carrying "Payload Too Large" sends 17.
    wire += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return wire;
}

} // namespace

// Per-message bookkeeping attached at got-headers and deleted with the message. received counts
// every body byte, kept or not, so the size limit holds even when the handler does not want the
// body.
struct HttpWorker::RequestState {
    bool wantsBody = false;
    bool refused = false;
    std::size_t received = 0;
    std::string body;
};

HttpWorker::HttpWorker(const LocalHttpServer::Handler& handler, const LocalHttpServer::Admission& admission,
                       const ServerLimits& limits, std::size_t capacity)
    : handler_(handler), admission_(admission), limits_(limits) {
    RawRequestTarget::install();
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    queue_ = ContextQueue::create(context_);
    connections_ = std::make_unique<ServerConnections>(context_, limits_, capacity);
    std::promise<void> created;
    // The thread captures created by reference, which stays valid because the constructor waits
    // below until the server and its handlers are set up.
    thread_ = std::thread([this, &created] {
        g_main_context_push_thread_default(context_);
        server_ = SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, "server-header", "zeb-desktop", nullptr));
        // A null path makes this handler answer every path.
        soup_server_add_handler(server_, nullptr, reinterpret_cast<SoupServerCallback>(&HttpWorker::handleMessage),
                                this, nullptr);
        g_signal_connect(server_, "request-started", G_CALLBACK(&HttpWorker::requestStarted), this);
        g_signal_connect(server_, "request-read", G_CALLBACK(&HttpWorker::requestRead), this);
        g_signal_connect(server_, "request-finished", G_CALLBACK(&HttpWorker::requestFinished), this);
        keepConnectionsAlive();
        created.set_value();
        g_main_loop_run(loop_);
        g_main_context_pop_thread_default(context_);
    });
    created.get_future().wait();
}

HttpWorker::~HttpWorker() {
    // The server, the quiet peer and the connections are torn down on the worker's own thread
    // before its loop stops; the join then waits for the loop to return.
    runAndWait([this] {
        soup_server_disconnect(server_);
        g_object_unref(server_);
        if (quietPeer_ >= 0) {
            close(quietPeer_);
        }
        connections_.reset();
        g_main_loop_quit(loop_);
    });
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

// libsoup keeps a connection alive after an answer only while its server has a listener; the
// connections here are accepted elsewhere and handed over, so the server gets a stand-in: one
// end of a socket pair, which nothing can connect to and which never becomes readable.
void HttpWorker::keepConnectionsAlive() {
    int ends[2];
    // ends[0] becomes the server's listening socket; ends[1] is kept open as quietPeer_ until
    // destruction.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) {
        ZLOG_WARNING("No stand-in listener for the local server: connections close after each answer");
        return;
    }
    GSocket* standIn = g_socket_new_from_fd(ends[0], nullptr);
    GError* error = nullptr;
    if (!standIn || !soup_server_listen_socket(server_, standIn, static_cast<SoupServerListenOptions>(0), &error)) {
        ZLOG_WARNING("No stand-in listener for the local server: {}", error ? error->message : "no socket");
        g_clear_error(&error);
        // A created GSocket owns ends[0] and closes it when released below, so ends[0] is closed
        // by hand only when creation failed.
        if (!standIn) {
            close(ends[0]);
        }
        close(ends[1]);
    } else {
        quietPeer_ = ends[1];
    }
    g_clear_object(&standIn);
}

void HttpWorker::runAndWait(const std::function<void()>& work) const {
    ContextQueue::runAndWait(context_, work);
}

std::size_t HttpWorker::connectionCount() const {
    return connections_ ? connections_->count() : 0;
}

void HttpWorker::adopt(GSocket* socket) {
    // On the worker thread the socket is taken in at once; from any other thread the adoption is
    // queued on the worker's context.
    if (g_main_context_is_owner(context_)) {
        adoptHere(socket);
        return;
    }
    queue_->async([this, socket] { adoptHere(socket); });
}

void HttpWorker::adoptHere(GSocket* socket) {
    GSocketAddress* local = g_socket_get_local_address(socket, nullptr);
    GSocketAddress* remote = g_socket_get_remote_address(socket, nullptr);
    // A socket missing either address, or one for which no room can be made, is closed unanswered;
    // either way the reference the caller handed over is dropped at the end.
    if (!local || !remote || !connections_->makeRoom()) {
        g_socket_close(socket, nullptr);
    } else {
        // libsoup writes an answer's head and body separately: without this the body would wait
        // for the client's delayed acknowledgement (40 ms) on every kept-alive connection.
        g_socket_set_option(socket, IPPROTO_TCP, TCP_NODELAY, 1, nullptr);
        GSocketConnection* connection = g_socket_connection_factory_create_connection(socket);
        GConverter* headMeter = newHeadMeter(remote);
        // libsoup reads through the head meter but writes straight to the socket's output stream.
        GInputStream* metered = g_converter_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection)),
                                                             headMeter);
        GIOStream* stream = g_simple_io_stream_new(metered, g_io_stream_get_output_stream(G_IO_STREAM(connection)));
        // The socket connection lives as long as the stream the server reads and writes.
        g_object_set_data_full(G_OBJECT(stream), "zeb-socket-connection", connection, g_object_unref);
        // Known before the server reads from it, so its first request is on the books.
        connections_->add(remote, socket, stream, headMeter);
        // On failure the socket is closed; the references dropped below belong to this function
        // and are dropped in both cases.
        if (!soup_server_accept_iostream(server_, stream, local, remote, nullptr)) {
            g_socket_close(socket, nullptr);
        }
        g_object_unref(stream);
        g_object_unref(metered);
        g_object_unref(headMeter);
    }
    g_clear_object(&local);
    g_clear_object(&remote);
    g_object_unref(socket);
}

void HttpWorker::requestStarted(SoupServer*, SoupServerMessage* message, void* self) {
    // Per-message handlers, so that this request's head and body can be seen as they arrive.
    g_signal_connect(message, "got-headers", G_CALLBACK(&HttpWorker::gotHeaders), self);
    g_signal_connect(message, "got-chunk", G_CALLBACK(&HttpWorker::gotChunk), self);
}

void HttpWorker::requestRead(SoupServer*, SoupServerMessage* message, void* self) {
    // Both report by remote address, the key under which adoptHere recorded the connection.
    static_cast<HttpWorker*>(self)->connections_->requestRead(soup_server_message_get_remote_address(message));
}

void HttpWorker::requestFinished(SoupServer*, SoupServerMessage* message, void* self) {
    static_cast<HttpWorker*>(self)->connections_->answerSent(soup_server_message_get_remote_address(message));
}

void HttpWorker::gotHeaders(SoupServerMessage* message, void* self) {
    auto* worker = static_cast<HttpWorker*>(self);
    worker->connections_->headersArrived(soup_server_message_get_remote_address(message));
    auto* state = new RequestState;
    g_object_set_data_full(G_OBJECT(message), kRequestStateKey, state,
                           [](gpointer data) { delete static_cast<RequestState*>(data); });
    // The body is gathered here, once, and only when the request is admitted.
    soup_message_body_set_accumulate(soup_server_message_get_request_body(message), FALSE);
    // Such a message keeps a state with wantsBody false, so no body is gathered for it.
    if (soup_server_message_get_status(message) != 0) {
        return; // libsoup already refused it (a malformed request)
    }
    HttpRequest head = requestHead(message);
    state->wantsBody = LocalHttpServer::wantsBody(head.headers);
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
    bool followed = bodyFollows(headers);
    // Admission decides from the head alone, before any body byte is read.
    if (worker->admission_) {
        if (auto refusal = worker->admission_(head)) {
            worker->refuse(message, std::move(*refusal), followed);
            return;
        }
    }
    goffset length = soup_message_headers_get_content_length(headers);
    // A declared length over the limit is refused at once: with maxBodyBytes 1000, Content-Length
    // 1500 gets 413 before any body arrives.
    if (length > 0 && static_cast<std::size_t>(length) > worker->limits_.maxBodyBytes) {
        worker->refuse(message, HttpResponse::text("Payload Too Large", 413), followed);
        return;
    }
    // Room for the declared body is reserved only when the handler will take it.
    if (state->wantsBody && length > 0) {
        state->body.reserve(static_cast<std::size_t>(length));
    }
}

void HttpWorker::gotChunk(SoupServerMessage* message, GBytes* chunk, void* self) {
    auto* worker = static_cast<HttpWorker*>(self);
    auto* state = static_cast<RequestState*>(g_object_get_data(G_OBJECT(message), kRequestStateKey));
    // The remaining body bytes of a refused request are ignored.
    if (!state || state->refused) {
        return;
    }
    gsize size = 0;
    auto* data = static_cast<const char*>(g_bytes_get_data(chunk, &size));
    state->received += size;
    // Catches chunked bodies and lengths the head did not declare: with a limit of 1000, chunks of
    // 600 and 500 fail on the second, at 1100 received.
    if (state->received > worker->limits_.maxBodyBytes) {
        // Frees what was gathered, since it will never be used.
        state->body.clear();
        state->body.shrink_to_fit();
        worker->refuse(message, HttpResponse::text("Payload Too Large", 413), true);
        return;
    }
    if (state->wantsBody && data) {
        state->body.append(data, size);
    }
}

// A refused request is never handled. Without a body to come, or when the client waits for
// "100 Continue" before sending it, libsoup answers at once. Otherwise libsoup would read the
// whole body before answering, so the answer goes out now, the sending side is shut, and the
// connection closes after a short linger.
void HttpWorker::refuse(SoupServerMessage* message, HttpResponse response, bool bodyFollows) {
    // refused makes gotChunk drop the rest of the body.
    if (auto* state = static_cast<RequestState*>(g_object_get_data(G_OBJECT(message), kRequestStateKey))) {
        state->refused = true;
    }
    // The client is told that the connection ends with this answer.
    response.setHeader("Connection", "close");
    SoupResponder::apply(message, response);
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
    bool waitsForContinue = soup_message_headers_get_expectations(headers) & SOUP_EXPECTATION_CONTINUE;
    if (!bodyFollows || waitsForContinue) {
        return;
    }
    answerOnTheWire(soup_server_message_get_remote_address(message), response);
}

void HttpWorker::answerOnTheWire(GSocketAddress* remote, const HttpResponse& response) {
    // A connection that ServerConnections no longer holds gets nothing.
    GSocket* socket = connections_->socket(remote);
    if (!socket) {
        return;
    }
    auto wire = wireForm(response);
    // The sending side is shut after the answer, so the client reads the answer followed by the
    // end of the stream.
    g_socket_send_with_blocking(socket, wire.data(), wire.size(), FALSE, nullptr, nullptr);
    g_socket_shutdown(socket, FALSE, TRUE, nullptr);
    connections_->closeSoon(remote);
}

// The server reads the connection through a meter of request heads, so that a head too large
// for libsoup is answered 431 rather than dropped without a word.
GConverter* HttpWorker::newHeadMeter(GSocketAddress* remote) {
    // The callback holds its own reference to the address, so the address stays valid for as long
    // as the converter keeps the callback.
    auto address = std::shared_ptr<GSocketAddress>(G_SOCKET_ADDRESS(g_object_ref(remote)), g_object_unref);
    return HeaderLimitConverter::create(limits_.maxHeadBytes, [this, address] {
        auto response = HttpResponse::text("Request Header Fields Too Large", 431);
        response.setHeader("Connection", "close");
        answerOnTheWire(address.get(), response);
    });
}

void HttpWorker::handleMessage(SoupServer*, SoupServerMessage* message, const char*, void*, void* self) {
    auto* worker = static_cast<HttpWorker*>(self);
    HttpRequest request = requestHead(message);
    auto* state = static_cast<RequestState*>(g_object_get_data(G_OBJECT(message), kRequestStateKey));
    // Only a handler that wants the body gets one; otherwise request.body stays absent even when
    // bytes were sent.
    if (state && state->wantsBody) {
        request.body = std::move(state->body);
    }
    auto responder = std::make_shared<SoupResponder>(message, worker->queue_);
    LocalHttpServer::IncomingRequest incoming{std::move(request), responder};
    worker->handler_(incoming);
    // The handler's copy of the responder is dropped before handlerReturned, so from then on only
    // this reference and any the handler kept remain.
    incoming.responder.reset();
    responder->handlerReturned();
}

} // namespace zeb
