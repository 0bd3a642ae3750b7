#include "shell/webview/PageFirstKeys.h"

#include "core/Log.h"
#include "core/queues/MainQueue.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <utility>

namespace zeb {
namespace {

constexpr const char* kDataKey = "zeb-page-first-keys";
// Enough for a burst of typing; WebKit answers in order and much sooner.
constexpr size_t kRememberedKeys = 32;

struct Answer {
    std::weak_ptr<PageFirstKeys> keys;
    std::uint64_t serial;
};

bool sameKey(const GdkEventKey& a, const GdkEventKey& b) {
    return a.type == b.type && a.time == b.time && a.hardware_keycode == b.hardware_keycode &&
           a.keyval == b.keyval && a.state == b.state && a.window == b.window;
}

// The presses that can be shortcuts: those the page must answer before the window gets them.
bool mayBeShortcut(const GdkEventKey& event) {
    bool modified = event.state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK);
    bool functionKey = event.keyval >= GDK_KEY_F1 && event.keyval <= GDK_KEY_F35;
    return modified || functionKey;
}

} // namespace

void PageFirstKeys::attach(GtkWidget* window) {
    auto* holder = new std::shared_ptr<PageFirstKeys>(new PageFirstKeys(window));
    g_object_set_data_full(G_OBJECT(window), kDataKey, holder,
                           [](gpointer data) { delete static_cast<std::shared_ptr<PageFirstKeys>*>(data); });
}

PageFirstKeys::PageFirstKeys(GtkWidget* window) : window_(window) {
    // Before the window's own handler, which runs its accelerators first.
    g_signal_connect(window, "key-press-event", G_CALLBACK(keyPressed), this);
}

PageFirstKeys::~PageFirstKeys() {
    for (auto& offered : offered_) {
        forget(offered);
    }
}

int PageFirstKeys::keyPressed(GtkWidget*, GdkEventKey* event, void* self) {
    return static_cast<PageFirstKeys*>(self)->route(event) ? GDK_EVENT_STOP : GDK_EVENT_PROPAGATE;
}

bool PageFirstKeys::route(GdkEventKey* event) {
    if (OfferedKey* offered = find(event)) {
        return takeBack(*offered, event);
    }
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window_));
    // Without a page to ask, or with one that does not answer, the window's usual order holds.
    if (!focus || !WEBKIT_IS_WEB_VIEW(focus) || pageStuck_) {
        return false;
    }
    return offer(WEBKIT_WEB_VIEW(focus), event);
}

bool PageFirstKeys::offer(WebKitWebView* view, GdkEventKey* event) {
    OfferedKey offered;
    offered.event = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
    offered.view = WEBKIT_WEB_VIEW(g_object_ref(view));
    offered.serial = nextSerial_++;
    auto serial = offered.serial;
    remember(offered);
    if (!gtk_widget_event(GTK_WIDGET(view), reinterpret_cast<GdkEvent*>(event))) {
        // The view passed it on at once (a dialog of its own is open): no answer will come.
        if (OfferedKey* kept = find(serial)) {
            drop(*kept);
        }
        runShortcut(event);
        return true;
    }
    if (mayBeShortcut(*event)) {
        awaitAnswer(view, serial);
    }
    return true;
}

// WebKit sends the press the page left unhandled through the toolkit again, marked for the
// view to pass on: the view takes its mark, then the window's shortcuts get the press.
bool PageFirstKeys::takeBack(OfferedKey& offered, GdkEventKey* event) {
    bool shortcutRan = offered.shortcutRan;
    gtk_widget_event(GTK_WIDGET(offered.view), reinterpret_cast<GdkEvent*>(event));
    drop(offered);
    if (!shortcutRan) {
        runShortcut(event);
    }
    return true;
}

// What the window does with a press after its focus widget left it: mnemonics and
// accelerators (the menu's and the application's), then the window's key bindings.
bool PageFirstKeys::runShortcut(GdkEventKey* event) {
    GtkWindow* window = GTK_WINDOW(window_);
    return gtk_window_activate_key(window, event) || gtk_bindings_activate_event(G_OBJECT(window), event);
}

// Scripts and key presses reach the page in order: when a script's answer is back, the page
// has dealt with the press before it. No answer within a moment means the page is stuck.
void PageFirstKeys::awaitAnswer(WebKitWebView* view, std::uint64_t serial) {
    awaiting_.insert(serial);
    webkit_web_view_evaluate_javascript(
        view, "0", -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Answer> answer(static_cast<Answer*>(data));
            GError* error = nullptr;
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error)) {
                g_object_unref(value);
            }
            g_clear_error(&error);
            if (auto keys = answer->keys.lock()) {
                keys->awaiting_.erase(answer->serial);
                if (keys->pageStuck_) {
                    ZLOG_INFO("The page answers again; key presses go to it first");
                }
                keys->pageStuck_ = false;
            }
        },
        new Answer{weak_from_this(), serial});
    std::weak_ptr<PageFirstKeys> weak = weak_from_this();
    MainQueue::asyncAfter(kAnswerSeconds, [weak, serial] {
        if (auto keys = weak.lock()) {
            keys->answerOverdue(serial);
        }
    });
}

void PageFirstKeys::answerOverdue(std::uint64_t serial) {
    OfferedKey* offered = find(serial);
    // A press the page answered, or handed back, needs nothing more.
    if (!awaiting_.count(serial) || !offered || offered->shortcutRan) {
        return;
    }
    if (!pageStuck_) {
        ZLOG_WARNING("The page has not answered a key press for {} s; shortcuts no longer wait for it",
                     kAnswerSeconds);
    }
    pageStuck_ = true;
    offered->shortcutRan = true;
    runShortcut(&offered->event->key);
}

PageFirstKeys::OfferedKey* PageFirstKeys::find(GdkEventKey* event) {
    for (auto& offered : offered_) {
        if (offered.event && sameKey(offered.event->key, *event)) {
            return &offered;
        }
    }
    return nullptr;
}

PageFirstKeys::OfferedKey* PageFirstKeys::find(std::uint64_t serial) {
    for (auto& offered : offered_) {
        if (offered.event && offered.serial == serial) {
            return &offered;
        }
    }
    return nullptr;
}

void PageFirstKeys::remember(const OfferedKey& offered) {
    if (offered_.size() >= kRememberedKeys) {
        forget(offered_.front());
        offered_.pop_front();
    }
    offered_.push_back(offered);
}

void PageFirstKeys::drop(OfferedKey& offered) {
    forget(offered);
    std::erase_if(offered_, [](const OfferedKey& key) { return key.event == nullptr; });
}

void PageFirstKeys::forget(OfferedKey& offered) {
    if (offered.view) {
        g_object_unref(offered.view);
        offered.view = nullptr;
    }
    if (offered.event) {
        gdk_event_free(offered.event);
        offered.event = nullptr;
    }
}

} // namespace zeb
