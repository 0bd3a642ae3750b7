/*
 * Runs a libsoup session inside its own main loop on a dedicated thread. The constructor creates
 * the session there and waits until it exists. perform posts work to that loop, and
 * performBlocking starts a detached thread per job, which the destructor waits out before aborting
 * the session and stopping the loop. Handlers attached to each queued request check certificates
 * against an optional extra authority file and merge the request's own Cookie header with the
 * jar's.
 */
#include "server/HttpSession.h"

#include "core/Log.h"
#include "server/HTTPCookieStorage.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <cstdlib>
#include <future>
#include <utility>

namespace zeb {
namespace {

constexpr const char* kExtraAuthoritiesVariable = "ZEB_EXTRA_CA_FILE";

// An unset or empty variable means none; a file that fails to load is logged and also yields none.
GTlsDatabase* loadExtraAuthorities() {
    const char* path = std::getenv(kExtraAuthoritiesVariable);
    if (!path || !*path) {
        return nullptr;
    }
    GError* error = nullptr;
    GTlsDatabase* database = g_tls_file_database_new(path, &error);
    if (!database) {
        ZLOG_ERROR("Could not load the extra certificate authorities {}: {}", path, error->message);
        g_error_free(error);
    }
    return database;
}

} // namespace

HttpSession::HttpSession(const Configuration& configuration) {
    extraAuthorities_ = loadExtraAuthorities();
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    std::promise<void> created;
    // configuration and created are captured by reference; they stay valid because the constructor
    // waits below until the session exists.
    thread_ = std::thread([this, &configuration, &created] {
        g_main_context_push_thread_default(context_);
        session_ = soup_session_new_with_options(
            "timeout", configuration.timeoutSeconds, "user-agent",
            configuration.userAgent.empty() ? nullptr : configuration.userAgent.c_str(),
            "max-conns-per-host", connectionsPerHost, "max-conns", connections, nullptr);
        // Every session adds the same shared jar, so cookies set through one session are sent by
        // all of them.
        soup_session_add_feature(session_, SOUP_SESSION_FEATURE(HTTPCookieStorage::shared().jar()));
        g_signal_connect(session_, "request-queued", G_CALLBACK(&HttpSession::requestQueued), this);
        created.set_value();
        g_main_loop_run(loop_);
        g_object_unref(session_);
        g_main_context_pop_thread_default(context_);
    });
    created.get_future().wait();
}

HttpSession::~HttpSession() {
    {
        std::unique_lock lock(blockingMutex_);
        // Blocking work uses session_ from other threads, so all of it must end before the session
        // is aborted and released.
        blockingFinished_.wait(lock, [this] { return runningBlockingWork_ == 0; });
    }
    // The abort and the quit run on the session's thread; the join then waits for the loop to
    // return and the session to be released there.
    perform([this](SoupSession* session) {
        soup_session_abort(session);
        g_main_loop_quit(loop_);
    });
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
    if (extraAuthorities_) {
        g_object_unref(extraAuthorities_);
    }
}

void HttpSession::perform(Work work) {
    struct Pending {
        HttpSession* owner;
        Work work;
    };
    // Called from the owning thread, the work may run at once; from any other thread it is queued
    // on the session's context. The destroy function frees the Pending in either case.
    g_main_context_invoke_full(
        context_, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* pending = static_cast<Pending*>(data);
            pending->work(pending->owner->session_);
            return G_SOURCE_REMOVE;
        },
        new Pending{this, std::move(work)}, [](gpointer data) { delete static_cast<Pending*>(data); });
}

void HttpSession::performBlocking(Work work) {
    {
        std::lock_guard lock(blockingMutex_);
        // The work is counted here, before its thread exists, so the destructor's wait sees it
        // even if the thread has not started yet.
        ++runningBlockingWork_;
    }
    std::thread([this, work = std::move(work)]() mutable {
        // Blocking calls iterate a context of their own; the thread's default one is kept apart
        // from every other thread's.
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        // exchange moves the work out and destroys it right after the call, so its captures are
        // gone before the count drops.
        std::exchange(work, nullptr)(session_);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
        std::lock_guard lock(blockingMutex_);
        --runningBlockingWork_;
        blockingFinished_.notify_all();
    }).detach();
}

bool HttpSession::canSend(const std::string& url) {
    GUri* uri = g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
    if (!uri) {
        return false;
    }
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    bool sendable = (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0) && host &&
                    *host;
    g_uri_unref(uri);
    return sendable;
}

void HttpSession::requestQueued(SoupSession*, void* message, void* self) {
    if (static_cast<HttpSession*>(self)->extraAuthorities_) {
        g_signal_connect(message, "accept-certificate", G_CALLBACK(&HttpSession::acceptCertificate),
                         self);
    }
    // The jar sets the Cookie header from its own cookies when the request starts: the
    // request's own cookies are put back behind them.
    const char* own = soup_message_headers_get_one(
        soup_message_get_request_headers(SOUP_MESSAGE(message)), "Cookie");
    if (own && *own) {
        // The copied header travels as signal data and is freed when the handler goes away;
        // connecting after means this handler runs once the jar has set its header.
        g_signal_connect_data(message, "starting", G_CALLBACK(&HttpSession::requestStarting),
                              g_strdup(own), [](gpointer data, GClosure*) { g_free(data); },
                              G_CONNECT_AFTER);
    }
}

void HttpSession::requestStarting(void* message, void* requestCookies) {
    SoupMessageHeaders* headers = soup_message_get_request_headers(SOUP_MESSAGE(message));
    const char* fromJar = soup_message_headers_get_one(headers, "Cookie");
    std::string cookies = static_cast<const char*>(requestCookies);
    if (fromJar && *fromJar) {
        // The jar's cookies come first and the request's after: jar "a=1" and own "b=2" send "a=1;
        // b=2".
        cookies = std::string(fromJar) + "; " + cookies;
    }
    soup_message_headers_replace(headers, "Cookie", cookies.c_str());
}

// Called only for certificates the system's authorities refused: accepts those that the extra
// authorities vouch for, for this very host.
int HttpSession::acceptCertificate(void* message, void* certificate, int, void* self) {
    auto* owner = static_cast<HttpSession*>(self);
    GUri* uri = soup_message_get_uri(SOUP_MESSAGE(message));
    // The identity is the request's host and port, so the chain must be valid for this host, not
    // merely signed by an extra authority.
    GSocketConnectable* identity =
        g_network_address_new(g_uri_get_host(uri), static_cast<guint16>(g_uri_get_port(uri)));
    GTlsCertificateFlags problems = g_tls_database_verify_chain(
        owner->extraAuthorities_, G_TLS_CERTIFICATE(certificate), G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER,
        identity, nullptr, G_TLS_DATABASE_VERIFY_NONE, nullptr, nullptr);
    g_object_unref(identity);
    // Any problem flag at all, such as an expired certificate, refuses the certificate.
    return problems == 0;
}

} // namespace zeb
