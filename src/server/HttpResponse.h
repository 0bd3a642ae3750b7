#pragma once

#include <glib.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zeb {

// A response of the local HTTP server, built on any thread and sent by the server's thread.
// The body is shared, immutable bytes: a file response maps the file instead of copying it.
struct HttpResponse {
    int status = 200;
    std::string contentType;
    std::shared_ptr<GBytes> body;
    std::vector<std::pair<std::string, std::string>> headers; // appended; names may repeat

    static HttpResponse text(const std::string& text, int status);
    static HttpResponse data(std::string bytes, const std::string& contentType, int status = 200);
    // The file's bytes with a content type guessed from its name; none when it cannot be opened
    // as a regular file.
    static std::optional<HttpResponse> file(const std::string& path);
    static std::string contentTypeForPath(const std::string& path);

    void addHeader(const std::string& name, const std::string& value) { headers.emplace_back(name, value); }
    // Replaces every value of the header (names compare case-insensitively).
    void setHeader(const std::string& name, const std::string& value);
    // The header's values joined by ", "; none when absent. Names compare case-insensitively.
    std::optional<std::string> header(const std::string& name) const;
    std::string bodyText() const;
};

} // namespace zeb
