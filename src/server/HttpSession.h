#pragma once

#include <functional>
#include <string>
#include <condition_variable>
#include <mutex>
#include <thread>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GTlsDatabase GTlsDatabase;
typedef struct _SoupSession SoupSession;

namespace zeb {

// A libsoup client session on a thread of its own with its own main context: every use of the
// session happens on that thread, so that network work never waits for the main loop and the
// main loop never waits for the network. Server certificates are checked against the system's
// trusted authorities and, when the environment names one in ZEB_EXTRA_CA_FILE, the
// authorities of that file as well. Every session keeps its cookies in the process-wide jar
// (`HTTPCookieStorage`); a Cookie header the request brings is sent along with the jar's.
// Like a browser, a session keeps up to six connections to one host.
class HttpSession {
public:
    static constexpr unsigned connectionsPerHost = 6;
    static constexpr unsigned connections = 64;

    struct Configuration {
        std::string userAgent;      // sent when a request sets none; empty: none
        unsigned timeoutSeconds = 60; // the longest wait for the peer on an open connection
    };
    using Work = std::function<void(SoupSession*)>;

    explicit HttpSession(const Configuration& configuration);
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // Runs the work on the session's thread, in submission order.
    void perform(Work work);
    // Runs the work on a thread of its own, where it may send with libsoup's blocking calls
    // (libsoup sends from any thread). The session waits for such work before it goes away.
    void performBlocking(Work work);
    // Whether libsoup can send a request to the URL: http or https with a host.
    static bool canSend(const std::string& url);

private:
    static void requestQueued(SoupSession*, void* message, void* self);
    static void requestStarting(void* message, void* requestCookies);
    static int acceptCertificate(void* message, void* certificate, int errors, void* self);

    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    SoupSession* session_ = nullptr;
    GTlsDatabase* extraAuthorities_ = nullptr;
    std::thread thread_;
    std::mutex blockingMutex_;
    std::condition_variable blockingFinished_;
    int runningBlockingWork_ = 0;
};

} // namespace zeb
