#pragma once

#include <glib-object.h>

#include <memory>

typedef struct _VipsImage VipsImage;

namespace zeb {

// Releases a libvips image that its owner holds.
struct VipsImageUnref {
    void operator()(VipsImage* image) const { g_object_unref(image); }
};

// A libvips image owned by one holder.
using VipsImageRef = std::unique_ptr<VipsImage, VipsImageUnref>;

} // namespace zeb
