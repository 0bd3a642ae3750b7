/*
 * Holds one TCP connection to a loopback port over IPv4 or IPv6 for tests that drive a server byte
 * by byte. Reads wait with poll against a deadline computed once per call, so a call returns
 * within its time however many pieces arrive. A failed socket or connect shows only through
 * connected().
 */
#include "support/RawConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace zeb::test {
namespace {

// Clamps the time left at zero, because poll with a negative timeout would wait without end.
int remainingMilliseconds(std::chrono::steady_clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

RawConnection::RawConnection(int port, bool ipv6) {
    fd_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        return;
    }
    if (ipv6) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(static_cast<uint16_t>(port));
        address.sin6_addr = in6addr_loopback;
        // connected_ stays false when connect fails; the descriptor is still closed by the
        // destructor.
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
}

RawConnection::~RawConnection() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool RawConnection::send(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t written = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (written <= 0) {
            return false;
        }
        sent += static_cast<size_t>(written);
    }
    return true;
}

std::string RawConnection::receive(double seconds, const std::string& until) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    std::string received;
    // Stops once until appears anywhere in what arrived; bytes after it that came in the same read
    // are kept.
    while (received.find(until) == std::string::npos) {
        pollfd ready{fd_, POLLIN, 0};
        // Zero from poll means the deadline passed and a negative value an error; either ends the
        // read with what arrived so far.
        if (::poll(&ready, 1, remainingMilliseconds(end)) <= 0) {
            break;
        }
        char buffer[4096];
        ssize_t count = ::recv(fd_, buffer, sizeof buffer, 0);
        // Zero from recv means the peer closed; an error also ends the read.
        if (count <= 0) {
            break;
        }
        received.append(buffer, static_cast<size_t>(count));
    }
    return received;
}

// Only the writing side is shut, so answers can still be read afterwards.
void RawConnection::finishSending() {
    ::shutdown(fd_, SHUT_WR);
}

bool RawConnection::closedByPeer(double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    for (;;) {
        pollfd ready{fd_, POLLIN, 0};
        // Reaching the deadline without seeing a close gives false.
        if (::poll(&ready, 1, remainingMilliseconds(end)) <= 0) {
            return false;
        }
        char buffer[4096];
        ssize_t count = ::recv(fd_, buffer, sizeof buffer, 0);
        // End of stream or an error counts as closed; bytes that arrive are dropped and the wait
        // goes on.
        if (count <= 0) {
            return true;
        }
    }
}

} // namespace zeb::test
