/*
 * Intercepts drags on a web view. When the drag's URI list names acceptable folders, the matching
 * drag context and folders are remembered; motion then answers with a link action, and the drop
 * adds the folders through FolderDrop. A drag with a different context, or one that brings no
 * folders, falls through to the web view.
 */
#include "shell/webview/DragDestinationView.h"

#include "pictures/folders/FolderDrop.h"

namespace zeb {

void DragDestinationView::attach(GtkWidget* webView, std::shared_ptr<FileSystemImageSource> source) {
    auto* view = new DragDestinationView(std::move(source));
    // Connected before the web view's own handlers run, which a handled motion or drop stops.
    g_signal_connect(webView, "drag-data-received", G_CALLBACK(dataReceived), view);
    g_signal_connect(webView, "drag-motion", G_CALLBACK(motion), view);
    g_signal_connect(webView, "drag-drop", G_CALLBACK(drop), view);
    // The handler object lives as long as the widget: the data slot deletes it when the widget is
    // finalized.
    g_object_set_data_full(G_OBJECT(webView), "zeb-drag-destination", view,
                           [](gpointer data) { delete static_cast<DragDestinationView*>(data); });
}

void DragDestinationView::dataReceived(GtkWidget*, GdkDragContext* context, int, int, GtkSelectionData* data, guint,
                                       guint, gpointer self) {
    auto* view = static_cast<DragDestinationView*>(self);
    if (gtk_selection_data_get_length(data) < 0 ||
        gtk_selection_data_get_target(data) != gdk_atom_intern_static_string("text/uri-list")) {
        return;
    }
    auto* bytes = reinterpret_cast<const char*>(gtk_selection_data_get_data(data));
    // Held, so that a later drag never has the address of this one.
    g_object_ref(context);
    if (view->context_) {
        g_object_unref(view->context_);
    }
    view->context_ = context;
    // The folders come from exactly the bytes received; a list with no acceptable folder leaves
    // the drag to the page.
    view->folders_ = FolderDrop::acceptableFolders(std::string(bytes, gtk_selection_data_get_length(data)));
}

gboolean DragDestinationView::motion(GtkWidget*, GdkDragContext* context, int, int, guint time, gpointer self) {
    auto* view = static_cast<DragDestinationView*>(self);
    if (view->context_ != context || view->folders_.empty()) {
        return FALSE;
    }
    gdk_drag_status(context, GDK_ACTION_LINK, time);
    return TRUE;
}

gboolean DragDestinationView::drop(GtkWidget*, GdkDragContext* context, int, int, guint time, gpointer self) {
    auto* view = static_cast<DragDestinationView*>(self);
    if (view->context_ != context || view->folders_.empty()) {
        return FALSE;
    }
    // Moving the folders out and clearing them makes a second drop of the same drag fall through
    // to the page.
    auto folders = std::move(view->folders_);
    view->folders_.clear();
    // Ends the drag with perform's success, without deleting the source data.
    gtk_drag_finish(context, FolderDrop::perform(*view->source_, folders), FALSE, time);
    return TRUE;
}

} // namespace zeb
