/*
 * Checks how values become the text sent back to the page. WebRequest turns fulfilled, rejected
 * and additional values into JSON payloads, and CallbackScripts wraps an id and a payload into
 * page scripts. RecordedAnswers captures each answer as an id and a payload before any script is
 * built, so encoding is checked apart from dispatch. The last two tests check the script shapes
 * and that every id, however odd, stays one JSON string literal.
 */
#include "bridge/CallbackScripts.h"
#include "bridge/GeneralError.h"
#include "bridge/LocalURL.h"
#include "bridge/WebRequest.h"
#include "core/LocalServerAddress.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zeb {
namespace {

using nlohmann::json;

// A request whose answers are recorded as (callback id, payload) instead of becoming scripts.
class RecordedAnswers {
public:
    struct Answer {
        std::string id;
        std::optional<std::string> payload;
        // Equality compares both id and payload, so a whole answer can be checked in one
        // expression.
        bool operator==(const Answer&) const = default;
    };

    // The handler and this object share one vector through the pointer copied into the lambda, so
    // answers given through request() land in answers_.
    RecordedAnswers()
        : answers_(std::make_shared<std::vector<Answer>>()),
          request_(std::nullopt, "s", "f", "e",
                   std::make_shared<const WebRequest::CallbackHandler>(
                       [answers = answers_](const std::string& id, const std::optional<std::string>& payload) {
                           answers->push_back({id, payload});
                       })) {}

    const WebRequest& request() const { return request_; }
    // The one answer given since the last call; fails the test otherwise.
    Answer take() {
        // Exactly one answer is expected per take; a second, unchecked answer would otherwise hide
        // behind the last one.
        EXPECT_EQ(answers_->size(), 1u);
        // Calling back() on an empty vector is undefined, so a placeholder is returned after the
        // expectation above has already failed.
        Answer last = answers_->empty() ? Answer{"none", std::nullopt} : answers_->back();
        answers_->clear();
        return last;
    }

private:
    std::shared_ptr<std::vector<Answer>> answers_;
    WebRequest request_;
};

// A record with text, number and flag fields, used to check that additional values are encoded
// through their JSON mapping.
struct Tile {
    std::string name;
    int width = 0;
    bool visible = false;
    NLOHMANN_DEFINE_TYPE_INTRUSIVE(Tile, name, width, visible)
};

// A failure record whose GeneralError field is encoded as its raw number.
struct FailureRecord {
    std::string message;
    GeneralError code = GeneralError::noError;
    NLOHMANN_DEFINE_TYPE_INTRUSIVE(FailureRecord, message, code)
};

TEST(ValueEncoding, ScalarsAndRecordsAreTheirJSONText) {
    RecordedAnswers answers;
    const auto& request = answers.request();

    request.fulfill(std::string("hi"));
    EXPECT_EQ(answers.take(), (RecordedAnswers::Answer{"s", "\"hi\""}));
    request.fulfill(std::string("a\"b\\c\n"));
    EXPECT_EQ(answers.take().payload, R"("a\"b\\c\n")");
    request.fulfill(42);
    EXPECT_EQ(answers.take().payload, "42");
    // This value lies beyond the integers a double holds exactly, so matching digits show that
    // 64-bit integers are written as integers.
    request.fulfill(std::int64_t{-9007199254740993});
    EXPECT_EQ(answers.take().payload, "-9007199254740993");
    request.fulfill(true);
    EXPECT_EQ(answers.take().payload, "true");
    request.fulfill(false);
    EXPECT_EQ(answers.take().payload, "false");
    request.fulfill(1.5);
    EXPECT_EQ(answers.take().payload, "1.5");

    // Additional values go to the extra id e, successes to s and failures to f.
    request.handleAdditional(Tile{"front", 640, true});
    auto tile = answers.take();
    EXPECT_EQ(tile.id, "e");
    ASSERT_TRUE(tile.payload);
    EXPECT_EQ(json::parse(*tile.payload), (json{{"name", "front"}, {"width", 640}, {"visible", true}}));
    // None of the values contains a space, so any space would mean pretty printing.
    EXPECT_EQ(tile.payload->find(' '), std::string::npos) << "no pretty printing";

    // With no value the payload is absent, not empty text.
    request.fulfill();
    EXPECT_EQ(answers.take(), (RecordedAnswers::Answer{"s", std::nullopt}));
    request.handleAdditional();
    EXPECT_EQ(answers.take(), (RecordedAnswers::Answer{"e", std::nullopt}));
}

TEST(ValueEncoding, AFileLocalURLBecomesItsAddressOnTheLocalFileRoute) {
    // The port is set before encoding because it goes into the address of every file URL.
    LocalServerAddress::setPort(52731);
    RecordedAnswers answers;

    auto file = LocalURL::forFile("/home/user/Pictures/a b/c.jpg");
    EXPECT_EQ(file.url, "file:///home/user/Pictures/a%20b/c.jpg");
    answers.request().fulfill(file);
    EXPECT_EQ(answers.take().payload, "\"http://localhost:52731/_file/home/user/Pictures/a%20b/c.jpg\"");

    // A LocalURL that is not a file URL keeps its record form.
    answers.request().fulfill(LocalURL{"https://example.com/x.png"});
    EXPECT_EQ(answers.take().payload, R"({"url":"https://example.com/x.png"})");
}

TEST(ErrorEncoding, GeneralErrorsAndIntegersAreDecimalRecordsAreJSON) {
    RecordedAnswers answers;
    const auto& request = answers.request();

    // Rejections go to the failure id and carry the enum's raw number, here 100 for fileNotFound
    // and 12 for inputInvalid.
    request.reject(GeneralError::fileNotFound);
    EXPECT_EQ(answers.take(), (RecordedAnswers::Answer{"f", "100"}));
    request.reject(GeneralError::inputInvalid);
    EXPECT_EQ(answers.take().payload, "12");
    request.reject(GeneralError::noError);
    EXPECT_EQ(answers.take().payload, "0");
    // Plain integers are sent as they are, even values like 11 or -4 that no GeneralError has.
    request.reject(11);
    EXPECT_EQ(answers.take().payload, "11");
    request.reject(-4);
    EXPECT_EQ(answers.take().payload, "-4");

    request.reject(FailureRecord{"Cancelled", GeneralError::noError});
    auto record = answers.take();
    ASSERT_TRUE(record.payload);
    EXPECT_EQ(json::parse(*record.payload), (json{{"message", "Cancelled"}, {"code", 0}}));
}

TEST(CallbackScripts, HaveTheirFixedShape) {
    EXPECT_EQ(CallbackScripts::answer("f3", "100"), R"(__bridge.callBackWithID("f3", 100))");
    // The payload is inserted as written after a comma and a space. With no payload the comma is
    // left out, while an empty payload keeps it.
    EXPECT_EQ(CallbackScripts::answer("s1", std::nullopt), R"(__bridge.callBackWithID("s1"))");
    EXPECT_EQ(CallbackScripts::answer("s1", ""), R"(__bridge.callBackWithID("s1", ))");
    EXPECT_EQ(CallbackScripts::answer("s1", "\"\xff\""), R"(__bridge.callBackWithID("s1", ))")
        << "a payload that is not UTF-8 is inserted as empty text";
    EXPECT_EQ(CallbackScripts::removal("s1"), R"(__bridge.removeCallBackWithID("s1"))");
}

TEST(CallbackScripts, IdsStayInsideOneStringLiteral) {
    const std::string ids[] = {
        "a\"b", "a\\", "\\\"", "\"); alert(1); (\"", "line\nbreak", "tab\there", "\xc3\xa9", "",
    };
    const std::string answerPrefix = "__bridge.callBackWithID(";
    const std::string removalPrefix = "__bridge.removeCallBackWithID(";
    for (const auto& id : ids) {
        // What sits between the fixed parts must be exactly one JSON string holding the id.
        auto answer = CallbackScripts::answer(id, "7");
        ASSERT_EQ(answer.rfind(answerPrefix, 0), 0u) << answer;
        // The four characters ", 7)" close the answer, and a single ")" closes the removal. What
        // lies between must parse as JSON.
        ASSERT_GE(answer.size(), answerPrefix.size() + 4);
        ASSERT_EQ(answer.substr(answer.size() - 4), ", 7)") << answer;
        // Parsing without exceptions yields a discarded value on bad input, which fails the
        // comparison instead of aborting the test.
        auto literal = json::parse(answer.substr(answerPrefix.size(), answer.size() - answerPrefix.size() - 4),
                                   nullptr, false);
        EXPECT_EQ(literal, json(id)) << answer;

        auto removal = CallbackScripts::removal(id);
        ASSERT_EQ(removal.rfind(removalPrefix, 0), 0u) << removal;
        ASSERT_EQ(removal.back(), ')');
        literal = json::parse(removal.substr(removalPrefix.size(), removal.size() - removalPrefix.size() - 1),
                              nullptr, false);
        EXPECT_EQ(literal, json(id)) << removal;
    }
}

} // namespace
} // namespace zeb
