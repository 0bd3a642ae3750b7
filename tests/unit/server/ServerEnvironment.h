#pragma once

#include "server/RequestProxy.h"
#include "support/HttpTestClient.h"
#include "support/TestProfile.h"

#include <gtest/gtest.h>

#include <string>

namespace zeb::test {

// The local server is a process-wide object that keeps its port and session cookie, so the
// whole test program shares one profile and one running server.
class ServerEnvironment : public testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
    static TestProfile& profile();
};

// Requests to the shared server; by default addressed and authorised as the web view's are.
class ServerTest : public testing::Test {
protected:
    RequestProxy& proxy = RequestProxy::shared();
    HttpTestClient client{proxy.port()};

    std::string sessionCookie() const {
        return std::string(RequestProxy::sessionCookieName) + "=" + proxy.sessionCookieValue();
    }
    HttpTestRequest request(const std::string& target) const {
        HttpTestRequest request;
        request.target = target;
        request.cookie = sessionCookie();
        return request;
    }
    HttpTestResponse get(const std::string& target) const { return client.send(request(target)); }
    static TestProfile& profile() { return ServerEnvironment::profile(); }
};

} // namespace zeb::test
