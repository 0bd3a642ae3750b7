#include "LoopbackFileServer.h"

#include <libsoup/soup.h>

#include <signal.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace zeb::bench {
namespace {

void answer(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
    auto* file = static_cast<GMappedFile*>(data);
    if (g_str_equal(path, "/upload")) {
        soup_server_message_set_status(message, 200, nullptr);
        soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_STATIC, "ok", 2);
        return;
    }
    GBytes* bytes = g_mapped_file_get_bytes(file);
    soup_server_message_set_status(message, 200, nullptr);
    soup_message_headers_set_content_type(soup_server_message_get_response_headers(message),
                                          "application/octet-stream", nullptr);
    soup_message_body_append_bytes(soup_server_message_get_response_body(message), bytes);
    g_bytes_unref(bytes);
}

// Upload bodies are read and dropped as they arrive: kept, the server would copy 200 MB into
// one buffer and then once more to flatten it, and that work on the shared cores, not the
// client, would set the pace of every upload measured.
void dropRequestBody(SoupServer*, SoupServerMessage* message, gpointer) {
    soup_message_body_set_accumulate(soup_server_message_get_request_body(message), FALSE);
}

} // namespace

LoopbackFileServer::LoopbackFileServer(const std::string& filePath) {
    int fds[2];
    if (pipe(fds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    child_ = fork();
    if (child_ == 0) {
        close(fds[0]);
        serve(filePath, fds[1]);
        _exit(0);
    }
    close(fds[1]);
    if (read(fds[0], &port_, sizeof port_) != sizeof port_ || port_ <= 0) {
        throw std::runtime_error("the file server did not start");
    }
    close(fds[0]);
}

LoopbackFileServer::~LoopbackFileServer() {
    kill(child_, SIGTERM);
    waitpid(child_, nullptr, 0);
}

std::string LoopbackFileServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackFileServer::serve(const std::string& filePath, int portPipe) {
    GMappedFile* file = g_mapped_file_new(filePath.c_str(), FALSE, nullptr);
    SoupServer* server = soup_server_new(nullptr, nullptr);
    g_signal_connect(server, "request-started", G_CALLBACK(dropRequestBody), nullptr);
    soup_server_add_handler(server, nullptr, answer, file, nullptr);
    soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr);
    GSList* uris = soup_server_get_uris(server);
    int port = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    if (write(portPipe, &port, sizeof port) != sizeof port) {
        _exit(1);
    }
    close(portPipe);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
}

} // namespace zeb::bench
