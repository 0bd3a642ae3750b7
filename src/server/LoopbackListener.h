#pragma once

#include <optional>
#include <string>
#include <vector>

typedef struct _GSocket GSocket;

namespace zeb {

// The listening sockets of the local server: one port on every loopback address a client may
// reach by the name "localhost" (127.0.0.1 and, where the system has it, ::1). Opening fails
// when any of them is taken, so that no other process can sit on the address a client tries
// first. The sockets are non-blocking and close-on-exec.
class LoopbackListener {
public:
    // Listens on the port (0: a free one the kernel chooses for both addresses).
    static std::optional<LoopbackListener> open(int port, std::string* errorMessage);

    LoopbackListener(LoopbackListener&& other) noexcept;
    LoopbackListener& operator=(LoopbackListener&& other) noexcept;
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;
    ~LoopbackListener();

    int port() const { return port_; }
    const std::vector<GSocket*>& sockets() const { return sockets_; }

private:
    LoopbackListener() = default;
    void closeAll();

    int port_ = 0;
    std::vector<GSocket*> sockets_;
};

} // namespace zeb
