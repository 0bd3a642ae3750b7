#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <set>

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkEventKey GdkEventKey;
typedef union _GdkEvent GdkEvent;
typedef struct _WebKitWebView WebKitWebView;

namespace zeb {

// Gives the focused web view a key press before the window's shortcuts, menus and mnemonics:
// a GTK window runs its accelerators first, which would take Ctrl+Z or Ctrl+S from an editor
// that handles them itself. WebKit hands a key press the page left unhandled back to the
// toolkit; only then do the window's shortcuts see it, once. A page that does not answer
// within a moment is passed over until it answers again, so Ctrl+Q still quits.
class PageFirstKeys : public std::enable_shared_from_this<PageFirstKeys> {
public:
    // Routes the key presses of that window for as long as it exists.
    static void attach(GtkWidget* window);
    ~PageFirstKeys();
    PageFirstKeys(const PageFirstKeys&) = delete;
    PageFirstKeys& operator=(const PageFirstKeys&) = delete;

    // How long the page has to answer before its shortcut runs without it.
    static constexpr double kAnswerSeconds = 1.0;

private:
    struct OfferedKey {
        GdkEvent* event = nullptr;
        WebKitWebView* view = nullptr; // held until the press is answered or forgotten
        std::uint64_t serial = 0;
        bool shortcutRan = false;
    };

    explicit PageFirstKeys(GtkWidget* window);
    static int keyPressed(GtkWidget* window, GdkEventKey* event, void* self);
    bool route(GdkEventKey* event);
    bool offer(WebKitWebView* view, GdkEventKey* event);
    bool takeBack(OfferedKey& offered, GdkEventKey* event);
    bool runShortcut(GdkEventKey* event);
    void awaitAnswer(WebKitWebView* view, std::uint64_t serial);
    void answerOverdue(std::uint64_t serial);
    OfferedKey* find(GdkEventKey* event);
    OfferedKey* find(std::uint64_t serial);
    void remember(const OfferedKey& offered);
    // Takes the press out of the list.
    void drop(OfferedKey& offered);
    // Releases what the entry holds; it stays in the list, empty.
    void forget(OfferedKey& offered);

    GtkWidget* window_;
    std::deque<OfferedKey> offered_;
    std::uint64_t nextSerial_ = 1;
    // Presses whose answer from the page is still awaited.
    std::set<std::uint64_t> awaiting_;
    bool pageStuck_ = false;
};

} // namespace zeb
