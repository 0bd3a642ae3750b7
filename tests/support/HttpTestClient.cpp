/*
 * Sends one HTTP/1.1 request to a loopback port over a blocking socket and reads the answer. The
 * request is written in full with "Connection: close", everything is read until the server closes,
 * the head is parsed with libsoup and a chunked body is decoded. send() runs the exchange on a
 * worker thread while the calling thread runs the main queue, so handlers that answer on the main
 * queue can respond. A failure at any step leaves status at 0 and sets error.
 */
#include "support/HttpTestClient.h"

#include "core/LocalSessionHeader.h"
#include "core/queues/MainQueue.h"

#include <libsoup/soup.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

namespace zeb::test {
namespace {

// Undoes chunked transfer coding; none when the text is not well-formed.
std::optional<std::string> dechunk(const std::string& text) {
    // Each chunk is a hexadecimal size line, that many bytes and a CRLF; a zero size ends the body
    // and anything after it is ignored, so "3\r\nabc\r\n0\r\n\r\n" gives "abc".
    std::string body;
    size_t position = 0;
    for (;;) {
        auto lineEnd = text.find("\r\n", position);
        if (lineEnd == std::string::npos) {
            return std::nullopt;
        }
        char* end = nullptr;
        // strtoul stops at the first non-hex character, so a chunk extension after the size is
        // skipped together with the rest of the line.
        unsigned long size = std::strtoul(text.c_str() + position, &end, 16);
        if (end == text.c_str() + position) {
            return std::nullopt;
        }
        position = lineEnd + 2;
        if (size == 0) {
            return body;
        }
        // The chunk's bytes and the two following it must fit in the text; otherwise the body was
        // cut short and no result is given.
        if (position + size + 2 > text.size()) {
            return std::nullopt;
        }
        body.append(text, position, size);
        position += size + 2;
    }
}

// Owns the descriptor, so every early return in exchange closes it.
class Socket {
public:
    Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

} // namespace

std::optional<std::string> HttpTestResponse::header(const std::string& name) const {
    std::optional<std::string> joined;
    for (const auto& [headerName, value] : headers) {
        if (strcasecmp(headerName.c_str(), name.c_str()) == 0) {
            // Repeated headers are joined in arrival order: two values a and b give "a, b".
            joined = joined ? *joined + ", " + value : value;
        }
    }
    return joined;
}

HttpTestClient::HttpTestClient(int port, double timeoutSeconds)
    : port_(port), timeoutSeconds_(timeoutSeconds) {}

HttpTestResponse HttpTestClient::send(const HttpTestRequest& request) const {
    HttpTestResponse response;
    std::atomic<bool> done{false};
    // The worker writes response and done; the calling thread reads response only after join,
    // which orders the two.
    std::thread worker([&] {
        response = exchange(request);
        done = true;
    });
    // The socket's own timeouts end the worker; waiting a little longer than they do.
    zeb::MainQueue::runUntil([&] { return done.load(); }, timeoutSeconds_ * 2 + 1);
    // join still waits when runUntil gave up; the socket's send and receive timeouts bound that
    // wait.
    worker.join();
    return response;
}

HttpTestResponse HttpTestClient::exchange(const HttpTestRequest& request) const {
    HttpTestResponse response;
    Socket socket;
    if (socket.fd() < 0) {
        response.error = std::string("socket: ") + std::strerror(errno);
        return response;
    }
    timeval timeout{};
    timeout.tv_sec = static_cast<time_t>(timeoutSeconds_);
    // Splits fractional seconds into timeval parts: 2.5 gives 2 seconds and 500000 microseconds.
    timeout.tv_usec = static_cast<suseconds_t>((timeoutSeconds_ - static_cast<double>(timeout.tv_sec)) * 1e6);
    // With these timeouts a blocked send or recv fails with an error instead of hanging the
    // worker.
    setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(socket.fd(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        response.error = std::string("connect: ") + std::strerror(errno);
        return response;
    }

    std::string text = request.method + " " + request.target + " HTTP/1.1\r\n";
    text += "Host: " + request.host.value_or("localhost:" + std::to_string(port_)) + "\r\n";
    if (request.cookie) {
        text += "Cookie: " + *request.cookie + "\r\n";
    }
    if (request.session) {
        text += std::string(localSessionHeader) + ": " + *request.session + "\r\n";
    }
    for (const auto& [name, value] : request.headers) {
        text += name + ": " + value + "\r\n";
    }
    if (request.body) {
        text += "Content-Length: " + std::to_string(request.body->size()) + "\r\n";
    }
    // Asking the server to close after answering is what lets the read loop below treat end of
    // stream as the end of the response.
    text += "Connection: close\r\n\r\n";
    if (request.body) {
        text += *request.body;
    }
    // send may write fewer bytes than asked, so it loops until all are out; MSG_NOSIGNAL turns a
    // closed peer into an error instead of SIGPIPE.
    for (size_t sent = 0; sent < text.size();) {
        ssize_t count = ::send(socket.fd(), text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) {
            response.error = std::string("send: ") + std::strerror(errno);
            return response;
        }
        sent += static_cast<size_t>(count);
    }

    std::string received;
    char buffer[16384];
    for (;;) {
        ssize_t count = ::recv(socket.fd(), buffer, sizeof buffer, 0);
        if (count == 0) {
            break;
        }
        if (count < 0) {
            // A recv interrupted by a signal is retried rather than reported.
            if (errno == EINTR) {
                continue;
            }
            response.error = std::string("recv: ") + std::strerror(errno);
            return response;
        }
        received.append(buffer, static_cast<size_t>(count));
    }

    auto headerEnd = received.find("\r\n\r\n");
    if (headerEnd == std::string::npos) {
        response.error = "no complete response head in: " + received;
        return response;
    }
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    guint status = 0;
    // The length passed covers the CRLF of the last header line but not the blank line after it.
    bool parsed = soup_headers_parse_response(received.c_str(), static_cast<int>(headerEnd + 2),
                                              headers, nullptr, &status, nullptr);
    if (!parsed) {
        soup_message_headers_unref(headers);
        response.error = "unreadable response head: " + received.substr(0, headerEnd);
        return response;
    }
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
            static_cast<HttpTestResponse*>(data)->headers.emplace_back(name, value);
        },
        &response);
    // The transfer encoding is read before the headers are released.
    bool chunked = soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CHUNKED;
    soup_message_headers_unref(headers);

    // The body is everything after the blank line, whatever Content-Length says.
    std::string body = received.substr(headerEnd + 4);
    if (chunked) {
        auto decoded = dechunk(body);
        if (!decoded) {
            response.error = "malformed chunked body";
            return response;
        }
        body = std::move(*decoded);
    }
    // Status is set only here, so every error return above keeps 0.
    response.status = static_cast<int>(status);
    response.body = std::move(body);
    return response;
}

} // namespace zeb::test
