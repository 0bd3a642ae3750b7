#pragma once

#include "HttpsTestServer.h"

#include "core/queues/MainQueue.h"
#include "server/HTTPCookieStorage.h"
#include "support/LogLines.h"
#include "support/TestProfile.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

namespace zeb::test {

// A fresh profile, an empty cookie jar and a loopback HTTPS server that the program's HTTP
// clients trust.
class TransferTest : public testing::Test {
protected:
    TransferTest() {
        HttpsTestServer::trustTestAuthority();
        SoupCookieJar* jar = HTTPCookieStorage::shared().jar();
        GSList* cookies = soup_cookie_jar_all_cookies(jar);
        for (GSList* item = cookies; item; item = item->next) {
            soup_cookie_jar_delete_cookie(jar, static_cast<SoupCookie*>(item->data));
        }
        soup_cookies_free(cookies);
    }

    static bool waitFor(const std::function<bool()>& done, double seconds = 20) {
        return MainQueue::runUntil(done, seconds);
    }
    // Runs the main queue for a while, for answers that must not come.
    static void settle(double seconds = 0.3) {
        MainQueue::runUntil([] { return false; }, seconds);
    }
    static bool logged(const LogLines& log, const std::string& text) {
        auto lines = log.at(spdlog::level::err);
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    TestProfile profile;
    HttpsTestServer server;
};

} // namespace zeb::test
