#include "server/WebContentTypes.h"

#include <gio/gio.h>

#include <map>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace zeb {
namespace {

constexpr std::size_t kLargestCache = 4096; // names; the cache starts over beyond this

// The tables are never destroyed: the server's threads may still answer while the process exits.
const std::map<std::string, std::string, std::less<>>& webTypes() {
    static const auto& types = *new std::map<std::string, std::string, std::less<>>{
        {"html", "text/html; charset=utf-8"},
        {"htm", "text/html; charset=utf-8"},
        {"xhtml", "application/xhtml+xml; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"},
        {"cjs", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"json", "application/json; charset=utf-8"},
        {"map", "application/json; charset=utf-8"},
        {"webmanifest", "application/manifest+json; charset=utf-8"},
        {"txt", "text/plain; charset=utf-8"},
        {"xml", "application/xml; charset=utf-8"},
        {"wasm", "application/wasm"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"apng", "image/apng"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"avif", "image/avif"},
        {"ico", "image/x-icon"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},
        {"otf", "font/otf"},
        {"mp3", "audio/mpeg"},
        {"mp4", "video/mp4"},
        {"webm", "video/webm"},
        {"pdf", "application/pdf"},
        {"zip", "application/zip"},
    };
    return types;
}

std::string lowerCase(std::string_view text) {
    gchar* lower = g_ascii_strdown(text.data(), static_cast<gssize>(text.size()));
    std::string result(lower);
    g_free(lower);
    return result;
}

// GLib calls every guess from a name alone uncertain, but the name is all a static file server
// has to go on.
std::string guessed(const std::string& name) {
    gchar* type = g_content_type_guess(name.c_str(), nullptr, 0, nullptr);
    gchar* mime = type ? g_content_type_get_mime_type(type) : nullptr;
    std::string result = mime ? mime : "application/octet-stream";
    g_free(mime);
    g_free(type);
    if (result.rfind("text/", 0) == 0) {
        result += "; charset=utf-8";
    }
    return result;
}

} // namespace

std::string WebContentTypes::forPath(const std::string& path) {
    auto slash = path.find_last_of('/');
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (auto dot = name.find_last_of('.'); dot != std::string::npos) {
        auto extension = lowerCase(std::string_view(name).substr(dot + 1));
        if (auto found = webTypes().find(extension); found != webTypes().end()) {
            return found->second;
        }
    }
    // The MIME database is behind a lock of its own; remembering answers saves taking it.
    static auto& mutex = *new std::mutex;
    static auto& byName = *new std::unordered_map<std::string, std::string>;
    std::lock_guard lock(mutex);
    if (auto found = byName.find(name); found != byName.end()) {
        return found->second;
    }
    if (byName.size() >= kLargestCache) {
        byName.clear();
    }
    return byName.emplace(name, guessed(name)).first->second;
}

} // namespace zeb
