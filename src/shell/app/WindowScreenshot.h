#pragma once

#include "core/NotificationCenter.h"

#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace zeb {

// Saves a picture of a window once its page is ready: when the page reports that it is
// (general.webViewDidInit), or, for a page that never does (an author's first page), once it
// has loaded, painted and stayed silent a few seconds. Says which of the two happened.
class WindowScreenshot {
public:
    WindowScreenshot(GtkWidget* window, WebKitWebView* view, std::string path);
    ~WindowScreenshot();
    WindowScreenshot(const WindowScreenshot&) = delete;
    WindowScreenshot& operator=(const WindowScreenshot&) = delete;

    // How long a loaded page has to report before the picture is taken without it.
    static constexpr double kReportSeconds = 5.0;
    // The web process paints after the page reports; on a loaded machine that takes a while.
    static constexpr double kPaintSeconds = 3.0;

private:
    void pageReported();
    void pageLoaded();
    void pagePainted();
    void take(const std::string& occasion);

    GtkWidget* window_;
    WebKitWebView* view_;
    std::string path_;
    ScopedObservation reportObservation_;
    unsigned long loadHandler_ = 0;
    unsigned long drawHandler_ = 0;
    bool reported_ = false;
    bool scheduled_ = false;
    bool taken_ = false;
    // Tells a timer of an earlier load from the current one's.
    unsigned loads_ = 0;
};

} // namespace zeb
