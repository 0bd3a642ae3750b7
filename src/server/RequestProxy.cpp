/*
 * Builds the process-wide local HTTP server. setup makes the session token and its guard, finds
 * the start folder, registers the "_file" route and then starts listening on a port taken from the
 * settings file. Each request passes admission before its body is read. handle then refuses NUL
 * paths, wraps the responder for byte ranges, and either serves files under "/_webapp/" from the
 * start folder or hands the request to the route named by its first path word on the main queue. A
 * port that was listened on is saved back and marked with PortClaim, so a later copy can tell who
 * holds it.
 */
#include "server/RequestProxy.h"

#include "core/Bundle.h"
#include "core/DeviceStorageManager.h"
#include "core/FatalError.h"
#include "core/files/FileContents.h"
#include "core/LocalServerAddress.h"
#include "core/DevelopmentMode.h"
#include "core/Log.h"
#include "core/queues/MainQueue.h"
#include "server/AccessGuard.h"
#include "core/files/ConfinedPath.h"
#include "server/LocalHttpServer.h"
#include "server/PortClaim.h"
#include "server/RangeResponder.h"
#include "server/WebsiteDataCleaner.h"

#include <cstdio>
#include <filesystem>

namespace zeb {
namespace {

constexpr const char* kWebappBasePath = "/_webapp/";
// Only failures while listening on a free port (requested 0) count toward this limit.
constexpr int kFreePortAttempts = 3;
constexpr std::int64_t kLowestPort = 1024; // below: privileged ports
constexpr std::int64_t kHighestPort = 65535;

// Set by setWebsiteDataCleaner; while null, starting the server cleans nothing.
WebsiteDataCleaner* websiteDataCleaner = nullptr;

// The route word and where it ends in the path: "/_data/fonts/a.woff" gives "_data" and the
// position of "/fonts/a.woff".
std::optional<std::pair<std::string, size_t>> routeWordOf(const std::string& path) {
    // Leading slashes are skipped: "//_data/x" gives "_data" and position 7, the start of "/x"; an
    // empty or all-slash path has no route word.
    size_t start = path.find_first_not_of('/');
    if (start == std::string::npos) {
        return std::nullopt;
    }
    size_t end = path.find('/', start);
    // With no further slash, as in "/_file", the end is the path's length, so the remaining path
    // is empty.
    if (end == std::string::npos) {
        end = path.size();
    }
    return std::make_pair(path.substr(start, end - start), end);
}

} // namespace

RequestProxy& RequestProxy::shared() {
    // Built on the first call, whose initialization C++ runs once even across threads; the heap
    // object is not destroyed at exit.
    static auto* proxy = new RequestProxy;
    return *proxy;
}

void RequestProxy::setWebsiteDataCleaner(WebsiteDataCleaner* cleaner) {
    websiteDataCleaner = cleaner;
}

RequestProxy::RequestProxy() {
    setup();
}

void RequestProxy::addCallback(const std::string& routeWord, RouteHandler handler) {
    std::lock_guard lock(callbacksMutex_);
    // Held by shared pointer so a looked-up handler stays alive after the lock is released, even
    // if a later registration replaces it.
    callbacks_[routeWord] = std::make_shared<const RouteHandler>(std::move(handler));
}

std::shared_ptr<const RequestProxy::RouteHandler> RequestProxy::callback(const std::string& routeWord) const {
    std::lock_guard lock(callbacksMutex_);
    auto found = callbacks_.find(routeWord);
    // An unknown word gives null, which handle answers with the server's default response.
    return found == callbacks_.end() ? nullptr : found->second;
}

void RequestProxy::setup() {
    ZLOG_DEBUG("test - about to setup...");
    std::puts("test - about to setup...");
    // The token and its guard exist before any server does, since admission checks every request
    // with the guard.
    sessionToken_ = AccessGuard::newSessionToken();
    guard_ = std::make_unique<AccessGuard>(sessionToken_);
    const auto& bundle = Bundle::main();
    ZLOG_INFO("test - bundle main url: file://{}", bundle.resourcesPath());
    auto startPage = bundle.pathForResource("index", "html", "sync/webapp/");
    if (!startPage) {
        fatalError("The start page sync/webapp/index.html is missing from the application bundle");
    }
    // A development-mode folder, when set, replaces the folder that holds the bundle's index.html.
    webappFolder_ = DevelopmentMode::webappFolder().value_or(std::filesystem::path(*startPage).parent_path().string());
    ZLOG_INFO("test - base url: file://{}/", webappFolder_);

    addCallback("_file", [](const HttpRequest&, const std::string& remainingPath, const HttpHeaders&,
                            std::shared_ptr<ResponseHandler> responseHandler) {
        // The remaining path keeps its leading slash and is used as a file path:
        // "/_file/tmp/a.txt" gives "/tmp/a.txt".
        auto response = HttpResponse::file(remainingPath);
        responseHandler->respond(response ? std::move(*response) : HttpResponse::text("Not Found", 404));
    });
    // Last, so the guard, start folder and "_file" route exist before any request can arrive.
    createWebServer();
}

void RequestProxy::createWebServer() {
    auto& settings = DeviceStorageManager::shared();
    for (int freePortFailures = 0; freePortFailures < kFreePortAttempts;) {
        // The stored value is read again on each pass: stored 8080 asks for 8080, while 3.5 or 80
        // asks for 0.
        int requestedPort = portToListenOn(storedPort(settings));
        if (websiteDataCleaner) {
            websiteDataCleaner->cleanWebviewCache();
        }
        // A fresh server per attempt; assigning it destroys the server of the failed attempt
        // before.
        webserver_ = std::make_unique<LocalHttpServer>(
            [this](LocalHttpServer::IncomingRequest& incoming) { handle(incoming); },
            [this](const HttpRequest& head) { return admission(head); });
        std::string error;
        // The port actually bound, which is the kernel's choice when 0 was asked, reaches the
        // guard, the shared address, the settings and the port claim.
        if (auto port = webserver_->listen(requestedPort, &error)) {
            port_ = *port;
            guard_->setPort(port_);
            LocalServerAddress::setPort(port_);
            settings.set(DeviceStorageKey::proxyPort, port_);
            PortClaim::hold(port_);
            return;
        }
        ZLOG_ERROR("Could not start local webserver! {}", error);
        // Storing 0 makes a later read of this setting ask for a free port.
        settings.set(DeviceStorageKey::proxyPort, 0);
        // Another copy on the kept port leaves this profile's web data as good as it was.
        if (websiteDataCleaner && !PortClaim::heldByAnotherCopy(requestedPort)) {
            websiteDataCleaner->cleanAllWebsiteData();
        }
        // A busy stored port such as 8080 does not count as a failure; only a failure with port 0
        // does.
        if (requestedPort == 0) {
            ++freePortFailures;
        }
    }
    fatalError("The local web server could not listen on any loopback port");
}

// The value as written in the settings file: the typed readers would turn 3.5 into 3.
nlohmann::json RequestProxy::storedPort(const DeviceStorageManager& settings) {
    // A missing file reads as empty text, and parsing without exceptions turns that or malformed
    // JSON into a discarded value that is not an object, so the result is null.
    auto stored = nlohmann::json::parse(FileContents::read(settings.settingsFile()).value_or(""), nullptr, false);
    const char* key = DeviceStorageManager::keyName(DeviceStorageKey::proxyPort);
    return stored.is_object() && stored.contains(key) ? stored[key] : nlohmann::json();
}

int RequestProxy::portToListenOn(const nlohmann::json& stored) {
    // True for signed and unsigned integers only; 3.5 or "8080" gives 0.
    if (!stored.is_number_integer()) {
        return 0;
    }
    auto port = stored.get<std::int64_t>();
    // 8080 gives 8080, while 1023 and 70000 give 0.
    return port >= kLowestPort && port <= kHighestPort ? static_cast<int>(port) : 0;
}

std::optional<HttpResponse> RequestProxy::admission(const HttpRequest& head) const {
    if (guard_->admits(head)) {
        // No response lets the server go on to read the body and call handle.
        return std::nullopt;
    }
    return HttpResponse::text("Forbidden", 403);
}

void RequestProxy::handle(LocalHttpServer::IncomingRequest& incoming) {
    const HttpRequest& request = incoming.request;
    // A decoded NUL would cut the path short wherever it reaches the file system.
    if (request.path.find('\0') != std::string::npos) {
        incoming.responder->send(HttpResponse::text("Bad Request", 400));
        return;
    }
    // Applied before either branch, so webapp files and route answers both get range handling.
    answerRanges(incoming);
    // rfind from position 0 can only match at the start, making this a prefix test.
    if (request.path.rfind(kWebappBasePath, 0) == 0) {
        incoming.responder->send(webappResponse(request));
        return;
    }
    auto route = routeWordOf(request.path);
    auto handler = route ? callback(route->first) : nullptr;
    if (!handler) {
        // No route: nullopt leaves the answer to the server's default.
        incoming.responder->send(std::nullopt);
        return;
    }
    auto responder = incoming.responder;
    auto responseHandler = std::make_shared<ResponseHandler>(
        [responder](std::optional<HttpResponse> response) { responder->send(std::move(response)); });
    // Taken before the request is moved into the closure, since `request` refers to the object
    // being moved from.
    auto remainingPath = request.path.substr(route->second);
    // The closure owns its copy of the request, so the handler can run on the main queue after
    // this thread has moved on; the headers come from that same copy.
    MainQueue::async([handler, request = std::move(incoming.request), remainingPath = std::move(remainingPath),
                      responseHandler] { (*handler)(request, remainingPath, request.headers, responseHandler); });
}

// Every route answers a byte range of its whole response itself: the HTTP library's own
// range handling cuts numbers too large for it and answers them with an empty part.
void RequestProxy::answerRanges(LocalHttpServer::IncomingRequest& incoming) {
    auto range = incoming.request.headers.find("range");
    // Only a GET with exactly one Range value is wrapped; any other request keeps its responder.
    if (incoming.request.method != "GET" || range == incoming.request.headers.end() || range->second.size() != 1) {
        return;
    }
    // The wrapper forwards to the earlier responder, so every later send through
    // incoming.responder is trimmed first.
    incoming.responder = std::make_shared<RangeResponder>(range->second.front(), incoming.responder);
}

std::optional<HttpResponse> RequestProxy::webappResponse(const HttpRequest& request) const {
    if (request.method != "GET") {
        return HttpResponse::text("Method Not Allowed", 405);
    }
    // The part after "/_webapp/" is resolved inside the start folder, so "/_webapp/js/app.js"
    // gives "js/app.js"; a refused path yields the default answer.
    auto file = ConfinedPath::resolve(webappFolder_, request.path.substr(std::string(kWebappBasePath).size()));
    if (!file) {
        return std::nullopt;
    }
    auto response = HttpResponse::file(*file);
    if (response) {
        // no-cache makes web views revalidate, so a changed file in the folder is not served from
        // their cache.
        response->setHeader("Cache-Control", "no-cache");
    }
    return response;
}

} // namespace zeb
