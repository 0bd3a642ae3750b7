/*
 * Drives TextWebObject through its table of named functions. call wraps the parameters in a
 * WebRequest whose success id is "s1" and failure id "f1", runs the function, and pumps the main
 * queue until the first answer arrives. A synchronous refusal comes back as a non-ok Status and no
 * answer. Rendering uses the fixture's box fonts, and a fake font manager supplies an unsorted
 * list for getFonts. The screen scale is a member read through a lambda, so a test can change it
 * between calls.
 */
#include "TextFixture.h"
#include "core/AppDirectories.h"
#include "core/LocalServerAddress.h"
#include "core/queues/MainQueue.h"
#include "text/RenderTextResponse.h"
#include "text/TextWebObject.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zeb {
namespace {

// callbackId shows which of the request's two ids was answered.
struct Answer {
    std::string callbackId;
    std::optional<std::string> payload;
};

class FakeFontManager : public FontManagerProtocol {
public:
    std::vector<FontDescriptor> availableFonts() override {
        auto face = [](const char* name, bool bold, bool italic) {
            return FontDescriptor{bold, {name}, italic, name, ""};
        };
        // Five faces, deliberately unsorted, so the sorted result must come from getFonts itself.
        return {face("Sans", true, true), face("Sans", false, false), face("Mono", false, false),
                face("Sans", true, false), face("Sans", false, true)};
    }
};

class TextWebObjectTest : public test::TextFixture {
protected:
    // The port reappears in the URLs the tests expect.
    TextWebObjectTest() { LocalServerAddress::setPort(4321); }

    // Runs the function and waits for its first answer.
    std::optional<Answer> call(const std::string& function, std::optional<std::string> parameters,
                               Status* status = nullptr) {
        // The handler holds the answers through a shared pointer, so an answer arriving after call
        // has returned still writes to live storage.
        auto answers = std::make_shared<std::vector<Answer>>();
        auto handler = std::make_shared<const WebRequest::CallbackHandler>(
            [answers](const std::string& id, const std::optional<std::string>& payload) {
                answers->push_back({id, payload});
            });
        WebRequest request(std::move(parameters), "s1", "f1", std::nullopt, handler);
        Status result = object.functions().at(function)(request);
        if (status) {
            *status = result;
        }
        // A refused request never answers, so there is nothing to wait for.
        if (!result.isOk()) {
            return std::nullopt;
        }
        // Stops at the first answer or at the limit of 20, whichever comes first.
        MainQueue::runUntil([&] { return !answers->empty(); }, 20);
        return answers->empty() ? std::nullopt : std::optional(answers->front());
    }

    static std::string renderParameters(const std::string& html, double width, double height,
                                        double dpi) {
        return nlohmann::json{{"html", html},
                              {"width", width},
                              {"height", height},
                              {"dpi", dpi},
                              {"forceCenter", false}}
            .dump();
    }

    double scaleFactor = 2;
    // Declared after scaleFactor, which is therefore initialised before the object is built and
    // its lambda can read it.
    TextWebObject object{[this] { return scaleFactor; }, std::make_unique<FakeFontManager>()};
};

const std::string boxText = "<span style=\"font-family: ZebTest; font-size: 10mm;\">X</span>";

TEST_F(TextWebObjectTest, RenderHTMLAnswersWithTheFileAndWhatItHolds) {
    // 254 dpi is 10 dots per millimetre, so 30 × 12 mm gives 300 × 120 pixels.
    auto answer = call("renderHTML", renderParameters(boxText, 30, 12, 254));
    ASSERT_TRUE(answer && answer->payload);
    EXPECT_EQ(answer->callbackId, "s1");
    // ordered_json keeps the payload's key order, so the order itself is checked.
    auto response = nlohmann::ordered_json::parse(*answer->payload);
    std::vector<std::string> keys;
    for (const auto& item : response.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"url", "isClipped", "checksum", "width", "height",
                                              "sizeInBytes"}));
    // The file is named by the renderer's key for the same HTML, size and resolution. Its URL is
    // the local server's file route followed by the absolute path.
    auto file = AppDirectories::temporary() + "/" +
                ZETextRenderer::keyFromHTML(boxText, {30, 12}, 254) + ".png";
    EXPECT_EQ(response["url"], "http://localhost:4321/_file" + file);
    EXPECT_EQ(response["isClipped"], false);
    EXPECT_EQ(response["checksum"], RenderTextResponse::checksumOfFile(file));
    EXPECT_EQ(response["width"], 300);
    EXPECT_EQ(response["height"], 120);
    EXPECT_EQ(response["sizeInBytes"], std::filesystem::file_size(file));

    // An identical request yields the same key and therefore the same URL.
    auto again = call("renderHTML", renderParameters(boxText, 30, 12, 254));
    ASSERT_TRUE(again && again->payload);
    EXPECT_EQ(nlohmann::json::parse(*again->payload)["url"], response["url"]);
}

TEST_F(TextWebObjectTest, ChecksumIsBase64OfTheMD5OfTheBytes) {
    std::ofstream(profile.root() + "/abc") << "abc";
    std::string large;
    // 80 repeats of every byte value, 20480 bytes, so the checksum must span many 64-byte MD5
    // blocks.
    for (int i = 0; i < 80 * 256; ++i) {
        large += static_cast<char>(i % 256);
    }
    std::ofstream(profile.root() + "/large", std::ios::binary) << large;
    EXPECT_EQ(RenderTextResponse::checksumOfFile(profile.root() + "/abc"),
              "kAFQmDzST7DWlj99KOF/cg==");
    EXPECT_EQ(RenderTextResponse::checksumOfFile(profile.root() + "/large"),
              "68v5s6KVUImN5xvv1jCTFA==");
    EXPECT_EQ(RenderTextResponse::checksumOfFile(profile.root() + "/missing"), "");
}

TEST_F(TextWebObjectTest, PreviewResolutionFollowsTheScreenScale) {
    auto html = "<p>" + boxText + "</p>";
    // Scale 2 doubles the target width of 200 to 400 pixels across 50 mm, or 8 per millimetre,
    // which is 203.2 dpi. The 10 mm height then gives 80.
    auto preview = nlohmann::json{
        {"html", html},
        {"width", 50},
        {"height", 10},
        {"targetWidth", 200},
        {"forceCenter",
         true}}.dump();
    auto answer = call("renderPreviewHTML", preview);
    ASSERT_TRUE(answer && answer->payload);
    auto response = nlohmann::json::parse(*answer->payload);
    EXPECT_EQ(response["width"], 400); // 203.2 dpi
    EXPECT_EQ(response["height"], 80);
    auto file = AppDirectories::temporary() + "/" +
                ZETextRenderer::keyFromHTML(html, {50, 10}, 203.2) + ".png";
    EXPECT_TRUE(std::filesystem::exists(file));

    // With scale 0 the target width is used as given: 200 pixels.
    scaleFactor = 0; // no screen
    answer = call("renderPreviewHTML", preview);
    ASSERT_TRUE(answer && answer->payload);
    EXPECT_EQ(nlohmann::json::parse(*answer->payload)["width"], 200);
}

TEST_F(TextWebObjectTest, BadRequestsAreRefused) {
    // A zero width or a negative height reaches the failure id with payload 12, and no file is
    // written.
    for (const auto& [width, height] : std::vector<std::pair<double, double>>{{0, 10}, {10, -1}}) {
        auto answer = call("renderHTML", renderParameters(boxText, width, height, 300));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->callbackId, "f1");
        EXPECT_EQ(answer->payload, "12");
    }
    EXPECT_TRUE(std::filesystem::is_empty(AppDirectories::temporary()));

    // Missing parameters, or JSON lacking height and dpi, are refused synchronously.
    for (const std::optional<std::string>& parameters :
         {std::optional<std::string>(), std::optional<std::string>(R"({"html":"x","width":1})")}) {
        Status status;
        EXPECT_FALSE(call("renderHTML", parameters, &status));
        EXPECT_FALSE(status.isOk());
    }
}

TEST_F(TextWebObjectTest, FailedRenderIsAnIOError) {
    // 5000 mm at 254 dpi asks for 50000 pixels across. The render fails, and the answer is failure
    // 110.
    auto answer = call("renderHTML", renderParameters(boxText, 5000, 1, 254));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->callbackId, "f1");
    EXPECT_EQ(answer->payload, "110");
}

TEST_F(TextWebObjectTest, ZeroResolutionAnswersWithAFileThatDoesNotExist) {
    // At 0 dpi the answer still succeeds, but it names no file on disk, so the checksum is empty
    // and every size is 0.
    auto answer = call("renderHTML", renderParameters(boxText, 30, 12, 0));
    ASSERT_TRUE(answer && answer->payload);
    auto response = nlohmann::json::parse(*answer->payload);
    EXPECT_EQ(response["checksum"], "");
    EXPECT_EQ(response["width"], 0);
    EXPECT_EQ(response["height"], 0);
    EXPECT_EQ(response["sizeInBytes"], 0);
}

TEST_F(TextWebObjectTest, GetFontsAnswersTheSortedList) {
    // The parameters are not read.
    auto answer = call("getFonts", "ignored");
    ASSERT_TRUE(answer && answer->payload);
    std::vector<std::string> order;
    for (const auto& font : nlohmann::json::parse(*answer->payload)) {
        order.push_back(font["name"].get<std::string>() + (font["bold"] ? " bold" : "") +
                        (font["italic"] ? " italic" : ""));
    }
    // Sorted by name; within a name, non-bold comes before bold, and non-italic before italic.
    EXPECT_EQ(order, (std::vector<std::string>{"Mono", "Sans", "Sans italic", "Sans bold",
                                               "Sans bold italic"}));
}

} // namespace
} // namespace zeb
