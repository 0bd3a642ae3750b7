#pragma once

#include "core/LocalSessionHeader.h"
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

    // The session header line as the program's web views send it.
    std::string sessionHeaderLine() const {
        return std::string(localSessionHeader) + ": " + proxy.sessionToken() + "\r\n";
    }
    HttpTestRequest request(const std::string& target) const {
        HttpTestRequest request;
        request.target = target;
        request.session = proxy.sessionToken();
        return request;
    }
    HttpTestResponse get(const std::string& target) const { return client.send(request(target)); }
    static TestProfile& profile() { return ServerEnvironment::profile(); }
};

} // namespace zeb::test
