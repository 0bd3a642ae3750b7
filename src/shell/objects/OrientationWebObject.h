#pragma once

#include "bridge/WebObject.h"

namespace zeb {

// "orientation": a desktop window has no orientation to lock, so these calls fail in a
// defined way.
class OrientationWebObject : public WebObject {
public:
    OrientationWebObject();
    std::string name() const override { return "orientation"; }
    const FunctionTable& functions() const override { return functions_; }

private:
    FunctionTable functions_;
};

} // namespace zeb
