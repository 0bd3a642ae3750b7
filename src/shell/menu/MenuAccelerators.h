#pragma once

#include "menu/MenuItem.h"

typedef struct _GtkAccelGroup GtkAccelGroup;
typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWidget GtkWidget;

namespace zeb {

// Gives menu items the shortcuts of their descriptions: shown on every item, bound only when
// they hold Ctrl, Alt or Super and the application has not bound them already.
class MenuAccelerators {
public:
    MenuAccelerators(GtkAccelGroup* group, GtkApplication* application);

    void install(GtkWidget* menuItem, const MenuItem& descriptor);

private:
    GtkAccelGroup* group_;
    GtkApplication* application_;
};

} // namespace zeb
