#pragma once

#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace zeb {

class WebviewManager;

// Lays out markup in an off-screen web view, based at the shipped editor's start page so that
// relative addresses resolve, and runs the print dialog on it. With ZEB_PRINT_TO_FILE set, it
// prints to that PDF file without a dialog (for tests).
class PrintHandler {
public:
    static PrintHandler& shared();

    WebviewManager* webViewController() const { return webViewController_; }
    void setWebViewController(WebviewManager* controller) { webViewController_ = controller; }
    void print(const std::string& markup);

private:
    void frameDidFinishLoading();
    void runPrintOperation();

    WebviewManager* webViewController_ = nullptr;
    GtkWidget* offscreenWindow_ = nullptr;
    WebKitWebView* printView_ = nullptr;
    unsigned long loadHandler_ = 0;
};

} // namespace zeb
