#pragma once

#include "bridge/Error.h"
#include "bridge/WebRequest.h"

#include <functional>
#include <map>
#include <string>

namespace zeb {

// A native object callable from the page: its name in call messages and its functions.
// A function answers only through the request; a failure it returns reaches the page as 12.
class WebObject {
public:
    using Function = std::function<Status(const WebRequest&)>;
    using FunctionTable = std::map<std::string, Function>;

    virtual ~WebObject() = default;
    virtual std::string name() const = 0;
    virtual const FunctionTable& functions() const = 0;
};

} // namespace zeb
