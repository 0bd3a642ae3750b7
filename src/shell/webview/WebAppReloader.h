#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _GFileMonitor GFileMonitor;
typedef struct _GFile GFile;

namespace zeb {

// Watches the author's working folder and its subfolders in development mode and runs the
// reload once a burst of changes has settled, so that saving several files reloads the page
// once. Folders created later are watched as they appear; hidden folders and node_modules are
// not. Lives on the main thread.
class WebAppReloader {
public:
    static constexpr unsigned settleMilliseconds = 250;

    WebAppReloader(std::string folder, std::function<void()> reload);
    ~WebAppReloader();
    WebAppReloader(const WebAppReloader&) = delete;
    WebAppReloader& operator=(const WebAppReloader&) = delete;

private:
    void watchTree(const std::string& folder);
    void changed(GFile* file, int event);
    void scheduleReload();
    static void onChanged(GFileMonitor*, GFile* file, GFile*, int event, void* self);

    std::function<void()> reload_;
    std::vector<GFileMonitor*> monitors_;
    unsigned timer_ = 0;
};

} // namespace zeb
