#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

namespace zeb {

class FileSystemImageSource;

// Folders dragged from a file manager onto the web view join the picture library; every
// other drag (files, text, links) goes on to the page. The web view asks for the drag's data
// itself; the folders are read from its "text/uri-list" as it arrives, and from then on the
// drag is ours: "link" while it moves, added folders when dropped.
class DragDestinationView {
public:
    static void attach(GtkWidget* webView, std::shared_ptr<FileSystemImageSource> source);

private:
    explicit DragDestinationView(std::shared_ptr<FileSystemImageSource> source) : source_(std::move(source)) {}
    ~DragDestinationView() {
        if (context_) {
            g_object_unref(context_);
        }
    }

    static void dataReceived(GtkWidget* widget, GdkDragContext* context, int x, int y, GtkSelectionData* data,
                             guint info, guint time, gpointer self);
    static gboolean motion(GtkWidget* widget, GdkDragContext* context, int x, int y, guint time, gpointer self);
    static gboolean drop(GtkWidget* widget, GdkDragContext* context, int x, int y, guint time, gpointer self);

    std::shared_ptr<FileSystemImageSource> source_;
    GdkDragContext* context_ = nullptr; // the drag the folders belong to (a reference is held)
    std::vector<std::string> folders_;
};

} // namespace zeb
