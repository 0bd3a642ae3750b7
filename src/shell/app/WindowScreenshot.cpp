/*
 * Saves a PNG of a window once its web page is ready, at most once. There are two paths. A page
 * notification schedules the picture kPaintSeconds later. Otherwise, a finished load arms a
 * one-shot draw handler whose first paint starts a kReportSeconds wait; that wait is dropped if
 * the page reports or loads again. Both paths end in take, which the taken_ flag lets run only
 * once. The timers capture this pointer, so the object must outlive them.
 */
#include "shell/app/WindowScreenshot.h"

#include "core/Log.h"
#include "core/queues/MainQueue.h"
#include "core/NotificationNames.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <utility>

namespace zeb {

WindowScreenshot::WindowScreenshot(GtkWidget* window, WebKitWebView* view, std::string path)
    : window_(window), view_(view), path_(std::move(path)) {
    auto& center = NotificationCenter::defaultCenter();
    reportObservation_ = ScopedObservation(
        center, center.addObserver(notification_names::webViewDidCompleteInitialization,
                                   NotificationCenter::Delivery::mainQueue, [this](const Notification&) { pageReported(); }));
    loadHandler_ = g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                                        // Only the finished stage of a load counts; the earlier
                                        // load events are ignored.
                                        if (event == WEBKIT_LOAD_FINISHED) {
                                            static_cast<WindowScreenshot*>(self)->pageLoaded();
                                        }
                                    }),
                                    this);
}

WindowScreenshot::~WindowScreenshot() {
    // A zero id means the handler is not connected, as after pagePainted clears drawHandler_.
    for (unsigned long* handler : {&loadHandler_, &drawHandler_}) {
        if (*handler) {
            g_signal_handler_disconnect(view_, *handler);
        }
    }
}

void WindowScreenshot::pageReported() {
    // Only the first report schedules a picture.
    if (reported_) {
        return;
    }
    reported_ = true;
    MainQueue::asyncAfter(kPaintSeconds, [this] { take("the page reported that it is ready"); });
}

// A page that reports later still gets its picture then; one that never does gets it here.
void WindowScreenshot::pageLoaded() {
    // Counted even when returning early, so a pending silence timer from an earlier paint sees the
    // change and gives up.
    ++loads_;
    // Only one draw handler exists at a time; once the page has reported, the report path takes
    // the picture.
    if (drawHandler_ || reported_) {
        return;
    }
    drawHandler_ = g_signal_connect_after(view_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer self) -> gboolean {
                                              static_cast<WindowScreenshot*>(self)->pagePainted();
                                              return FALSE;
                                          }),
                                          this);
    // Forces a paint even if the view would not redraw on its own.
    gtk_widget_queue_draw(GTK_WIDGET(view_));
}

void WindowScreenshot::pagePainted() {
    // Disconnects itself, so only the first paint after a load starts a timer.
    g_signal_handler_disconnect(view_, drawHandler_);
    drawHandler_ = 0;
    // For example, if loads_ is 1 here and a reload comes before the 5 s pass, loads_ becomes 2
    // and this timer returns.
    unsigned load = loads_;
    MainQueue::asyncAfter(kReportSeconds, [this, load] {
        // A report takes its own picture; a reload waits for its own paint.
        if (reported_ || load != loads_) {
            return;
        }
        take("the page loaded and painted but did not report within " + std::to_string(static_cast<int>(kReportSeconds)) + " s");
    });
}

void WindowScreenshot::take(const std::string& occasion) {
    if (taken_) {
        return;
    }
    taken_ = true;
    GdkWindow* surface = gtk_widget_get_window(window_);
    // Without a realized GDK window there is no image, and the error path runs.
    GdkPixbuf* image = surface ? gdk_pixbuf_get_from_window(surface, 0, 0, gdk_window_get_width(surface),
                                                            gdk_window_get_height(surface))
                               : nullptr;
    if (image && gdk_pixbuf_save(image, path_.c_str(), "png", nullptr, nullptr)) {
        // Also printed to stdout and flushed, so a process reading the output sees the path at
        // once.
        std::printf("Screenshot of the main window: %s (%s)\n", path_.c_str(), occasion.c_str());
        std::fflush(stdout);
        ZLOG_INFO("Saved the screenshot {}: {}", path_, occasion);
    } else {
        ZLOG_ERROR("Could not save the screenshot to {}", path_);
    }
    if (image) {
        g_object_unref(image);
    }
}

} // namespace zeb
