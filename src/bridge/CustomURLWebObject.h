#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace zeb {

// A local HTTP response built by a custom URL object.
struct CustomURLResponse {
    int status = 200;
    std::string contentType;
    std::string body;
    std::map<std::string, std::string> headers;
};

// An object that answers HTTP requests for one proxied host instead of the remote server.
class CustomURLWebObject {
public:
    using Completion = std::function<void(CustomURLResponse)>;
    virtual ~CustomURLWebObject() = default;
    virtual void handle(const std::string& url, const std::string& method,
                        const std::optional<std::string>& body, Completion completion) = 0;
};

// Maps host names to the custom URL objects that answer for them.
class CustomURLHandler {
public:
    void setHandler(const std::string& host, std::shared_ptr<CustomURLWebObject> object);
    // Hands the request to the object of the URL's host; false when no object answers for it.
    bool handle(const std::string& url, const std::string& method,
                const std::optional<std::string>& body, CustomURLWebObject::Completion completion);

private:
    std::map<std::string, std::shared_ptr<CustomURLWebObject>> handlers_;
};

} // namespace zeb
