#pragma once

#include <string>

namespace zeb::test {

// A plain TCP connection to a loopback port for tests that speak HTTP byte by byte: partial
// requests, bodies that never end, connections that stay idle.
class RawConnection {
public:
    explicit RawConnection(int port, bool ipv6 = false);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return fd_ >= 0 && connected_; }
    // Sends all bytes; false when the peer no longer takes them.
    bool send(const std::string& bytes);
    // Ends the sending side, as a client does that has nothing more to ask.
    void finishSending();
    // What arrives within the time, until the text `until` has arrived or the peer closed.
    std::string receive(double seconds, const std::string& until = "\r\n\r\n");
    // Whether the peer closed the connection within the time (bytes that arrive are dropped).
    bool closedByPeer(double seconds);

private:
    int fd_ = -1;
    bool connected_ = false;
};

} // namespace zeb::test
