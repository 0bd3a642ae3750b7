#include "server/LocalHttpServer.h"

#include "core/ContextQueue.h"

#include <glib.h>
#include <libsoup/soup.h>

#include <atomic>
#include <future>

#include <unistd.h>

namespace zeb {
namespace {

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

void applyResponse(SoupServerMessage* message, const std::optional<HttpResponse>& response) {
    if (!response) {
        soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
        return;
    }
    soup_server_message_set_status(message, static_cast<guint>(response->status), nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    for (const auto& [name, value] : response->headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    if (!response->contentType.empty()) {
        soup_message_headers_replace(headers, "Content-Type", response->contentType.c_str());
    }
    if (response->body && g_bytes_get_size(response->body.get()) > 0) {
        soup_message_body_append_bytes(soup_server_message_get_response_body(message),
                                       response->body.get());
    }
}

// Answers on the server thread: directly while the handler runs, else by resuming the
// paused message from the server thread's queue.
class SoupResponder : public HttpResponder {
public:
    SoupResponder(SoupServerMessage* message, std::shared_ptr<ContextQueue> serverQueue)
        : message_(SOUP_SERVER_MESSAGE(g_object_ref(message))), serverQueue_(std::move(serverQueue)) {}
    ~SoupResponder() override {
        if (!sent_.exchange(true)) {
            // Dropped without an answer: the request is still answered.
            deliver(HttpResponse::text("Internal Server Error", 500));
        }
    }

    void send(std::optional<HttpResponse> response) override {
        if (sent_.exchange(true)) {
            return;
        }
        deliver(std::move(response));
    }

    // Called by the server thread after the handler returned.
    void handlerReturned() {
        std::lock_guard lock(mutex_);
        insideHandler_ = false;
        if (!answered_) {
            soup_server_message_pause(message_);
        }
    }

private:
    void deliver(std::optional<HttpResponse> response) {
        {
            std::lock_guard lock(mutex_);
            if (insideHandler_ && g_main_context_is_owner(serverQueue_->context())) {
                applyResponse(message_, response);
                answered_ = true;
                g_object_unref(message_);
                return;
            }
        }
        // The server thread runs this after `handlerReturned` paused the message; answers
        // given in one burst reach it in one batch. A message whose server is gone is only
        // released.
        std::shared_ptr<SoupServerMessage> message(message_, g_object_unref);
        serverQueue_->async([message, response = std::move(response)] {
            applyResponse(message.get(), response);
            soup_server_message_unpause(message.get());
        });
    }

    SoupServerMessage* message_;
    std::shared_ptr<ContextQueue> serverQueue_;
    std::atomic<bool> sent_{false};
    std::mutex mutex_;
    bool insideHandler_ = true;
    bool answered_ = false;
};

} // namespace

bool LocalHttpServer::wantsBody(const HttpHeaders& headers) {
    if (headers.count("content-type") || headers.count("content-length")) {
        return true;
    }
    auto encoding = headers.find("transfer-encoding");
    return encoding != headers.end() && !encoding->second.empty() &&
           g_ascii_strcasecmp(encoding->second.front().c_str(), "chunked") == 0;
}

LocalHttpServer::LocalHttpServer(Handler handler) : handler_(std::move(handler)) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    serverQueue_ = ContextQueue::create(context_);
    std::promise<void> created;
    thread_ = std::thread([this, &created] {
        g_main_context_push_thread_default(context_);
        server_ = SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, "server-header", "zeb-desktop", nullptr));
        soup_server_add_handler(server_, nullptr,
                                reinterpret_cast<SoupServerCallback>(&LocalHttpServer::handleMessage),
                                this, nullptr);
        created.set_value();
        g_main_loop_run(loop_);
        g_main_context_pop_thread_default(context_);
    });
    created.get_future().wait();
}

LocalHttpServer::~LocalHttpServer() {
    runOnServerThread([this] {
        soup_server_disconnect(server_);
        g_object_unref(server_);
        g_main_loop_quit(loop_);
    });
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

void LocalHttpServer::runOnServerThread(std::function<void()> work) const {
    std::promise<void> done;
    auto task = [&] {
        work();
        done.set_value();
    };
    g_main_context_invoke(
        context_,
        [](gpointer data) -> gboolean {
            (*static_cast<decltype(task)*>(data))();
            return G_SOURCE_REMOVE;
        },
        &task);
    done.get_future().wait();
}

std::optional<int> LocalHttpServer::listen(int port, std::string* errorMessage) {
    std::optional<int> result;
    runOnServerThread([&] {
        GError* error = nullptr;
        if (!soup_server_listen_local(server_, static_cast<guint>(port), SOUP_SERVER_LISTEN_IPV4_ONLY,
                                      &error)) {
            if (errorMessage) {
                *errorMessage = error->message;
            }
            g_error_free(error);
            return;
        }
        GSList* uris = soup_server_get_uris(server_);
        if (uris) {
            result = g_uri_get_port(static_cast<GUri*>(uris->data));
        }
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        // The IPv6 loopback on the same port, where the system has one.
        if (result) {
            soup_server_listen_local(server_, static_cast<guint>(*result), SOUP_SERVER_LISTEN_IPV6_ONLY,
                                     nullptr);
        }
    });
    return result;
}

std::vector<int> LocalHttpServer::listeningDescriptors() const {
    std::vector<int> descriptors;
    runOnServerThread([&] {
        GSList* listeners = soup_server_get_listeners(server_);
        for (GSList* item = listeners; item; item = item->next) {
            descriptors.push_back(g_socket_get_fd(G_SOCKET(item->data)));
        }
        g_slist_free(listeners);
    });
    return descriptors;
}

bool LocalHttpServer::shareListeners(const LocalHttpServer& other, std::string* errorMessage) {
    auto descriptors = other.listeningDescriptors();
    bool shared = !descriptors.empty();
    runOnServerThread([&] {
        for (int descriptor : descriptors) {
            GError* error = nullptr;
            // A socket object of its own over a duplicate of the descriptor: each server's
            // listener owns and closes its socket.
            GSocket* socket = g_socket_new_from_fd(dup(descriptor), &error);
            if (!socket || !soup_server_listen_socket(server_, socket, SoupServerListenOptions(0), &error)) {
                if (errorMessage && error) {
                    *errorMessage = error->message;
                }
                if (error) {
                    g_error_free(error);
                }
                shared = false;
            }
            if (socket) {
                g_object_unref(socket);
            }
        }
    });
    return shared;
}

void LocalHttpServer::handleMessage(SoupServer*, SoupServerMessage* message, const char* path,
                                    void*, void* self) {
    auto* server = static_cast<LocalHttpServer*>(self);
    HttpRequest request;
    request.method = soup_server_message_get_method(message);
    GUri* uri = soup_server_message_get_uri(message);
    gchar* url = g_uri_to_string(uri);
    request.url = url;
    g_free(url);
    request.path = path ? path : "/";
    const char* query = g_uri_get_query(uri);
    request.query = query ? query : "";
    request.headers = headersOf(soup_server_message_get_request_headers(message));
    if (wantsBody(request.headers)) {
        GBytes* body = soup_message_body_flatten(soup_server_message_get_request_body(message));
        gsize size = 0;
        auto* data = static_cast<const char*>(g_bytes_get_data(body, &size));
        request.body = std::string(data ? data : "", size);
        g_bytes_unref(body);
    }
    auto responder = std::make_shared<SoupResponder>(message, server->serverQueue_);
    IncomingRequest incoming{std::move(request), responder};
    server->handler_(incoming);
    incoming.responder.reset();
    responder->handlerReturned();
}

} // namespace zeb
