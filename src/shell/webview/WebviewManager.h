#pragma once

#include "bridge/MessageHandler.h"
#include "bridge/ScriptEvaluationTarget.h"
#include "core/JSScriptHandler.h"
#include "core/NotificationCenter.h"

#include <memory>
#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace zeb {

class FileSystemImageSource;

class AjaxProxy;
class LocalStorageController;
class ValueInjecter;
class WebAppReloader;
class WebProcessWatcher;

// Owns the main web view in which the editor runs: its user scripts and bridge channel, the
// start page, script evaluation for the rest of the system, and the page's panels.
class WebviewManager : public JSScriptHandler,
                       public ScriptEvaluationTarget,
                       public std::enable_shared_from_this<WebviewManager> {
public:
    static std::shared_ptr<WebviewManager> shared();
    ~WebviewManager() override;

    WebKitWebView* webview();
    MessageHandler& messageHandler();
    ValueInjecter& valueInjecter();
    void loadStartPage();
    static std::string startPageURL();

    void evaluateScript(const std::string& script, Completion completion) override;
    void evaluateBridgeScript(const std::string& script) override;
    void evaluateBridgeScripts(const std::vector<std::string>& scripts) override;
    void evaluateScriptWithCompletion(const std::string& script, Completion completion) override;
    void setLocalStorageItem(const std::string& key, const std::string& value);
    // The folder source that folders dropped onto the web view are added to.
    void setDroppedFolderSource(std::shared_ptr<FileSystemImageSource> source) {
        droppedFolderSource_ = std::move(source);
    }

private:
    WebviewManager();
    void createWebview();
    std::string proxyUserScript() const;

    std::unique_ptr<MessageHandler> messageHandler_;
    std::shared_ptr<ValueInjecter> valueInjecter_;
    WebKitUserContentManager* userContentController_ = nullptr;
    WebKitWebView* webview_ = nullptr;
    ScopedObservation consentObservation_;
    std::shared_ptr<AjaxProxy> ajaxProxy_;
    std::unique_ptr<LocalStorageController> localStorageController_;
    std::unique_ptr<WebProcessWatcher> processWatcher_;
    std::shared_ptr<FileSystemImageSource> droppedFolderSource_;
    std::unique_ptr<WebAppReloader> reloader_;
};

} // namespace zeb
