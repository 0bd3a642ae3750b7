/*
 * Opens web pages in modal windows for the page's "webview" calls and reports the outcome back to
 * the request. "open" decodes the URL, pattern and size and checks the URL. It then replaces the
 * controller remembered in current() with a new one whose callback forwards to answer(). "close"
 * takes that controller out and closes it. The start-up page uses the same controller type but is
 * never remembered, so "close" cannot reach it.
 */
#include "shell/objects/WebviewWebObject.h"

#include "core/Bundle.h"
#include "core/Log.h"
#include "shell/webview/ModalWebViewController.h"

#include <glib.h>

namespace zeb {
namespace {

struct WebViewRequest {
    std::string url;
    std::string regex;
    double height = 0;
    double width = 0;
};

// All four keys are required: at() throws on a missing key, and get_to throws on a value of the
// wrong type.
void from_json(const nlohmann::json& json, WebViewRequest& request) {
    json.at("url").get_to(request.url);
    json.at("regex").get_to(request.regex);
    json.at("height").get_to(request.height);
    json.at("width").get_to(request.width);
}

// There are four outcomes. A URL with no error fulfils with that URL. An error equal to noError
// fulfils with no value. Any other error rejects with it. Neither a URL nor an error leaves the
// request unanswered.
void answer(const WebRequest& request, const std::optional<std::string>& url, std::optional<GeneralError> error) {
    if (url && !error) {
        ZLOG_DEBUG("Success response: {}", *url);
        request.fulfill(*url);
        return;
    }
    if (!error) {
        return;
    }
    ZLOG_ERROR("Error in open WebViewRequest: {}", caseName(*error));
    if (*error == GeneralError::noError) {
        request.fulfill();
    } else {
        request.reject(*error);
    }
}

} // namespace

WebviewWebObject::WebviewWebObject() {
    functions_ = {
        {"open", open},
        {"close",
         [](const WebRequest&) {
             // Exchanging with nullptr clears the slot before closing, so a second "close" finds
             // nothing and does nothing.
             if (auto controller = std::exchange(current(), nullptr)) {
                 controller->close();
             }
             return Status::ok();
         }},
    };
}

// This function-local static is shared by all instances and holds only the most recent controller
// from open().
std::shared_ptr<ModalWebViewController>& WebviewWebObject::current() {
    static std::shared_ptr<ModalWebViewController> controller;
    return controller;
}

Status WebviewWebObject::open(const WebRequest& request) {
    auto parameters = request.decodeParameters<WebViewRequest>();
    if (!parameters) {
        return parameters.error();
    }
    if (!g_uri_is_valid(parameters->url.c_str(), G_URI_FLAGS_NONE, nullptr)) {
        answer(request, std::nullopt, GeneralError::inputInvalid);
        return Status::ok();
    }
    // The earlier window is only forgotten; it stays open until it finishes.
    current() = ModalWebViewController::create(
        parameters->url, parameters->regex, static_cast<int>(parameters->width), static_cast<int>(parameters->height),
        [request](std::optional<std::string> url, std::optional<GeneralError> error) { answer(request, url, error); });
    if (current()) {
        current()->show();
    }
    return Status::ok();
}

void WebviewWebObject::openStartupPage() {
    auto page = Bundle::main().pathForResource("index", "html", "sync/modalWebView/");
    if (!page) {
        return;
    }
    gchar* url = g_filename_to_uri(page->c_str(), nullptr, nullptr);
    auto controller = ModalWebViewController::create(std::string(url), std::nullopt, 1380, 800,
                                                     [](std::optional<std::string>, std::optional<GeneralError>) {});
    g_free(url);
    if (controller) {
        controller->show();
    }
}

} // namespace zeb
