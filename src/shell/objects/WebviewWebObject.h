#pragma once

#include "bridge/WebObject.h"

#include <memory>

namespace zeb {

class ModalWebViewController;

// "webview": opens a page in a modal window and answers with the first address that matches
// the page's pattern.
class WebviewWebObject : public WebObject {
public:
    WebviewWebObject();
    std::string name() const override { return "webview"; }
    const FunctionTable& functions() const override { return functions_; }

    // The start-up page of the bundle, opened one second after launch, if there is one.
    static void openStartupPage();

private:
    static Status open(const WebRequest& request);
    static std::shared_ptr<ModalWebViewController>& current();

    FunctionTable functions_;
};

} // namespace zeb
