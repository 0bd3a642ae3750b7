#pragma once

#include "bridge/WebObject.h"

namespace zeb {

// "general": logging, platform facts, the close protocol and the editor's other small needs.
class GeneralWebObject : public WebObject {
public:
    GeneralWebObject();
    std::string name() const override { return "general"; }
    const FunctionTable& functions() const override { return functions_; }

private:
    static Status addCloseRequestHandler(const WebRequest& request);
    static Status removeCloseRequestHandler(const WebRequest& request);
    static Status closeApplication(const WebRequest& request);

    FunctionTable functions_;
};

} // namespace zeb
