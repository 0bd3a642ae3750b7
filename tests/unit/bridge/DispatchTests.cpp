/*
 * Drives message handling end to end through the BridgeTest fixture. A message body goes in
 * through call, the functions registered in object->table run, and the test reads back the logged
 * errors and the scripts evaluated on the page. The cases follow one message's path. Malformed
 * bodies and names are rejected before any id is taken over, and unknown targets only release the
 * ids. A found function answers on the success, failure or extra id before every given id is
 * removed. Answers are checked in strict order and removals through multisets, since removals may
 * come in any order.
 */
#include "support/BridgeFakes.h"

#include "bridge/GeneralError.h"

#include <optional>
#include <set>

namespace zeb::test {
namespace {

using nlohmann::json;

// A multiset keeps duplicates, so a removal sent twice still fails the comparison while the order
// is ignored.
std::multiset<std::string> asSet(const std::vector<std::string>& scripts) {
    return {scripts.begin(), scripts.end()};
}

TEST_F(BridgeTest, BodiesWithoutAStringNameAreLoggedAndIgnored) {
    int calls = 0;
    // The counter shows the function is never reached for any of the malformed bodies.
    object->table["fn"] = [&](const WebRequest&) { ++calls; return Status::ok(); };
    struct Case {
        json body;
        const char* logged;
    } cases[] = {
        {json::array({1, 2}), "Invalid input format for message: [1,2]"},
        {json("obj.fn"), "Invalid input format for message: \"obj.fn\""},
        {json::object(), "Invalid input format for message: {}"},
        {json{{"name", 5}, {"success", "s1"}}, "Invalid input format for message: {\"name\":5,\"success\":\"s1\"}"},
        {json(nullptr), "Invalid input format for message: null"},
    };
    // The log is cleared for each case, so every body must produce exactly its own message, which
    // carries the body as compact JSON.
    for (const auto& c : cases) {
        log.clear();
        call(c.body);
        EXPECT_EQ(errors(), std::vector<std::string>{c.logged});
    }
    EXPECT_TRUE(evaluated().empty());
    EXPECT_EQ(calls, 0);
}

TEST_F(BridgeTest, NamesNotOfTwoPartsAreRejectedWithoutTouchingThePage) {
    int calls = 0;
    object->table["fn"] = [&](const WebRequest&) { ++calls; return Status::ok(); };
    // One part, three parts and the empty name all fail the same check on the number of
    // dot-separated parts.
    for (const char* name : {"general", "a.b.c", "obj.fn.x", ""}) {
        log.clear();
        call({{"name", name}, {"success", "s1"}, {"failure", "f1"}});
        EXPECT_EQ(errors(), std::vector<std::string>{std::string("Invalid number of components in call ") + name});
    }
    // Not even the ids are removed: they were never taken over.
    EXPECT_TRUE(evaluated().empty());
    EXPECT_EQ(calls, 0);
}

TEST_F(BridgeTest, UnknownObjectsAndFunctionsRemoveTheIdsWithoutAnAnswer) {
    struct Case {
        const char* name;
        const char* logged;
    } cases[] = {
        {"nosuch.fn", "WebObject not found for name: nosuch.fn"},
        {"obj.nosuch", "Function not found for name obj.nosuch"},
    };
    for (const auto& c : cases) {
        log.clear();
        // Scripts from the previous case are cleared so the set comparison sees only this call's
        // removals.
        page->record()->scripts.clear();
        // Once the name is well formed the ids count as taken over. Even with no target, every
        // given id, the extra one included, is removed, but no answer is sent.
        call({{"name", c.name}, {"success", "s1"}, {"failure", "f1"}, {"extraCallback", "e1"}});
        EXPECT_EQ(errors(), std::vector<std::string>{c.logged});
        EXPECT_EQ(asSet(page->scripts()), asSet({removal("s1"), removal("f1"), removal("e1")})) << c.name;
    }
}

TEST_F(BridgeTest, AFailingFunctionAnswersTwelveOnTheFailureIdThenRemovesTheIds) {
    // The function's own error text is logged with the call's name, yet the page receives only the
    // number checked below.
    object->table["fail"] = [](const WebRequest&) -> Status { return Error("pictureNotExists"); };
    call({{"name", "obj.fail"}, {"success", "s1"}, {"failure", "f1"}});

    EXPECT_EQ(errors(), std::vector<std::string>{"Error when calling webobject obj.fail: pictureNotExists"});
    auto scripts = evaluated();
    ASSERT_EQ(scripts.size(), 3u);
    // Whatever error the function returns, the page gets 12 on the failure id, and that answer
    // comes before both removals.
    EXPECT_EQ(scripts[0], answer("f1", "12"));
    EXPECT_EQ(asSet({scripts[1], scripts[2]}), asSet({removal("s1"), removal("f1")}));
}

TEST_F(BridgeTest, MissingParametersThatEscapeAFunctionReachThePageAsTwelve) {
    object->table["echo"] = [](const WebRequest& request) -> Status {
        auto text = request.decodeParameters<std::string>();
        if (!text) {
            return text.error();
        }
        request.fulfill(*text);
        return Status::ok();
    };
    // A "parameters" value that is not text counts as absent.
    for (const json& body : {json{{"name", "obj.echo"}, {"failure", "f1"}},
                             json{{"name", "obj.echo"}, {"failure", "f1"}, {"parameters", 5}}}) {
        log.clear();
        page->record()->scripts.clear();
        call(body);
        // The decode error returned from the function is handled like any other failure. Since no
        // success id was given, only f1 is removed.
        EXPECT_EQ(errors(), std::vector<std::string>{"Error when calling webobject obj.echo: parametersMissing"});
        EXPECT_EQ(evaluated(), (std::vector<std::string>{answer("f1", "12"), removal("f1")}));
    }
}

TEST_F(BridgeTest, AStringParameterReachesTheFunctionAndItsAnswerComesBackOnTheSuccessId) {
    std::string received;
    object->table["log"] = [&](const WebRequest& request) -> Status {
        auto text = request.decodeParameters<std::string>();
        if (!text) {
            return text.error();
        }
        received = *text;
        request.fulfill(*text);
        return Status::ok();
    };
    // Parameters arrive as JSON text, so the quoted value decodes to hi and gets its quotes back
    // when it is fulfilled.
    call({{"name", "obj.log"}, {"parameters", "\"hi\""}, {"success", "s1"}, {"failure", "f1"}});

    EXPECT_EQ(received, "hi");
    EXPECT_TRUE(errors().empty());
    auto scripts = evaluated();
    ASSERT_EQ(scripts.size(), 3u);
    EXPECT_EQ(scripts[0], answer("s1", "\"hi\""));
    EXPECT_EQ(asSet({scripts[1], scripts[2]}), asSet({removal("s1"), removal("f1")}));
}

// Answers go to the page as the call returns, not a turn of the main loop later, yet never
// while the function still runs; the page's round trip is shorter by that turn.
TEST_F(BridgeTest, AnswersLeaveWhenTheFunctionReturnsOnTheMainThreadInTheOrderGiven) {
    // 99 can never be the expected count, so the check after the call fails if the function never
    // records its reading.
    size_t evaluatedInsideFunction = 99;
    object->table["twice"] = [&](const WebRequest& request) {
        request.fulfill(1);
        request.handleAdditional();
        request.fulfill(2);
        // Read while the function is still running, this must be zero, because answers are held
        // until it returns.
        evaluatedInsideFunction = page->scripts().size();
        return Status::ok();
    };
    // No failure id is given, so only s1 and e1 are removed afterwards, making five scripts in
    // all.
    call({{"name", "obj.twice"}, {"success", "s1"}, {"extraCallback", "e1"}});
    EXPECT_EQ(evaluatedInsideFunction, 0u);

    auto scripts = page->scripts();
    ASSERT_EQ(scripts.size(), 5u);
    // handleAdditional with no value answers the extra id without a payload, and that answer stays
    // between the two success answers, as given.
    EXPECT_EQ(std::vector<std::string>(scripts.begin(), scripts.begin() + 3),
              (std::vector<std::string>{answer("s1", "1"), answer("e1"), answer("s1", "2")}));
    EXPECT_EQ(asSet({scripts[3], scripts[4]}), asSet({removal("s1"), removal("e1")}));
    EXPECT_FALSE(page->record()->evaluatedOffMainThread);
}

TEST_F(BridgeTest, AnswersWithoutTheirIdAreLoggedAndSendNothing) {
    struct Case {
        const char* function;
        std::function<void(const WebRequest&)> answerWith;
    } cases[] = {
        {"fulfillTrue", [](const WebRequest& r) { r.fulfill(true); }},
        {"fulfillEmpty", [](const WebRequest& r) { r.fulfill(); }},
        {"reject", [](const WebRequest& r) { r.reject(GeneralError::io); }},
        {"additional", [](const WebRequest& r) { r.handleAdditional(3); }},
    };
    for (const auto& c : cases) {
        object->table[c.function] = [&](const WebRequest& request) {
            c.answerWith(request);
            return Status::ok();
        };
    }
    for (const auto& c : cases) {
        log.clear();
        page->record()->scripts.clear();
        // Each call lacks the id its answer needs: success and extra are missing, failure present
        // only for the calls that do not reject.
        json body{{"name", std::string("obj.") + c.function}};
        if (std::string(c.function) != "reject") {
            body["failure"] = "f1";
        }
        call(body);
        // Every kind of answer fails the same way when its id is missing, and whatever scripts
        // remain may only be removals.
        EXPECT_EQ(errors(), std::vector<std::string>{"Callback Error: noCallbackRegistered"}) << c.function;
        auto scripts = evaluated();
        for (const auto& script : scripts) {
            EXPECT_EQ(script.rfind("__bridge.removeCallBackWithID(", 0), 0u) << script;
        }
    }

    // A request that no message handler made has no way to answer.
    log.clear();
    // All three ids are present here, so the logged error comes from the null handler alone.
    WebRequest({}, "s1", "f1", "e1", nullptr).fulfill(std::string("x"));
    EXPECT_EQ(errors(), std::vector<std::string>{"Callback Error: noCallbackRegistered"});
}

TEST_F(BridgeTest, AnAnswerThatCannotBeEncodedIsLoggedAndSendsNothing) {
    object->table["bad"] = [](const WebRequest& request) {
        // These two bytes are not valid UTF-8, so the string cannot become JSON text.
        request.fulfill(std::string("\xff\xfe"));
        return Status::ok();
    };
    call({{"name", "obj.bad"}, {"success", "s1"}});

    auto logged = errors();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind("Callback Error: ", 0), 0u) << logged[0];
    // The message names the encoding failure itself, not a missing id, and the success id is still
    // removed.
    EXPECT_NE(logged[0], "Callback Error: noCallbackRegistered");
    EXPECT_EQ(evaluated(), std::vector<std::string>{removal("s1")});
}

TEST_F(BridgeTest, ScriptsDueAfterTheWebViewIsGoneAreDropped) {
    std::optional<WebRequest> kept;
    object->table["fn"] = [&](const WebRequest& request) {
        // Copying the request keeps it usable after the call, so it can still answer once the page
        // is gone.
        kept = request;
        return Status::ok();
    };
    // The record is held separately so its scripts can still be inspected after the page is
    // released.
    auto record = page->record();
    call({{"name", "obj.fn"}, {"success", "s1"}});
    page.reset();
    kept->fulfill(1);
    kept.reset();
    // The answer became due only after the page was reset. Draining runs whatever is pending, and
    // nothing may arrive or be logged.
    MainQueue::drain();
    EXPECT_TRUE(record->scripts.empty());
    EXPECT_TRUE(errors().empty());
}

TEST_F(BridgeTest, AnIdHoldingAQuoteStaysInsideItsStringLiteral) {
    object->table["fn"] = [](const WebRequest& request) {
        request.fulfill(7);
        return Status::ok();
    };
    // The id is written as a JSON string literal. Its quote is escaped, and the text after it
    // stays data inside the script's first argument.
    call({{"name", "obj.fn"}, {"success", "s\"); alert(1); (\""}});
    EXPECT_EQ(evaluated(), (std::vector<std::string>{
                               R"(__bridge.callBackWithID("s\"); alert(1); (\"", 7))",
                               R"(__bridge.removeCallBackWithID("s\"); alert(1); (\""))",
                           }));
}

} // namespace
} // namespace zeb::test
