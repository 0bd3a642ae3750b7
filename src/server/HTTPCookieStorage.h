#pragma once

#include <string>

typedef struct _SoupCookieJar SoupCookieJar;

namespace zeb {

// The process-wide cookie store of the program's HTTP client (not the web views' store).
class HTTPCookieStorage {
public:
    static HTTPCookieStorage& shared();
    SoupCookieJar* jar() const { return jar_; }
    // Deletes the cookies that apply to the URL and carry exactly that name. False when the
    // text is not an absolute URL.
    bool deleteCookies(const std::string& url, const std::string& name);

private:
    HTTPCookieStorage();
    SoupCookieJar* jar_;
};

} // namespace zeb
