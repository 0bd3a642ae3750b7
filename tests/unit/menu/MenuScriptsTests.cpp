/*
 * Checks the JavaScript that MenuScripts builds for the menu code and how it reads the results
 * back, and how MenuUpdateDescriptor decodes the text of one answer. Identifiers are embedded as
 * quoted string literals, so no input can end the call early. One script asks for the properties
 * of every item at once. Its result is split into one optional text per item, and each text
 * decodes into an optional title and an optional enabled flag, or into nothing.
 */
#include "menu/MenuScripts.h"
#include "menu/MenuUpdateDescriptor.h"

#include <gtest/gtest.h>

namespace zeb {
namespace {

TEST(MenuScripts, IdentifiersTravelAsStringLiterals) {
    EXPECT_EQ(MenuScripts::action("file.save"), R"(rdw.osx.menu.action("file.save"))");
    EXPECT_EQ(MenuScripts::action(""), R"(rdw.osx.menu.action(""))");
    // A quote, a backslash, a line break, a line separator and a closing tag cannot end the
    // literal or the script early.
    EXPECT_EQ(MenuScripts::action("a\"); alert(1); (\"\\\n\xe2\x80\xa8</script>"),
              R"(rdw.osx.menu.action("a\"); alert(1); (\"\\\n\u2028</script>"))");
    // The byte \xff is not valid UTF-8 on its own, so literal must still produce a quoted string,
    // here holding the U+FFFD escape.
    EXPECT_EQ(MenuScripts::literal("\xff"), "\"\\ufffd\"") << "invalid UTF-8 is replaced, not thrown";
}

TEST(MenuScripts, OneScriptAsksForEveryItem) {
    // The second identifier mixes a single and a double quote; in the expected JSON array only the
    // double quote is escaped.
    auto script = MenuScripts::itemProperties({"file.save", "it's \"x\""});
    EXPECT_NE(script.find(R"(["file.save","it's \"x\""])"), std::string::npos) << script;
    // The script applies itemProperties to each id of that array within one evaluation, rather
    // than sending one script per item.
    EXPECT_NE(script.find("rdw.osx.menu.itemProperties(id)"), std::string::npos) << script;
}

TEST(MenuScripts, AnswersAreTheTextsInOrder) {
    // Three items are asked for and the array has three entries; only the first, a string, yields
    // an answer, while null and the number 3 both give none.
    auto answers = MenuScripts::answers(nlohmann::json::array({R"({"title":"Save"})", nullptr, 3}), 3);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0], R"({"title":"Save"})");
    EXPECT_FALSE(answers[1]);
    EXPECT_FALSE(answers[2]) << "not a text";
    // A failed evaluation or a list of another length answers nothing for anyone.
    for (const auto& result : {std::optional<nlohmann::json>(), std::optional<nlohmann::json>(nlohmann::json::array({"{}"})),
                               std::optional<nlohmann::json>(nlohmann::json("{}"))}) {
        // The three results are no result at all, a one-entry array for two items, and a lone
        // string instead of an array; each must still give a vector of exactly the asked length.
        auto none = MenuScripts::answers(result, 2);
        ASSERT_EQ(none.size(), 2u);
        EXPECT_FALSE(none[0]);
        EXPECT_FALSE(none[1]);
    }
}

} // namespace
} // namespace zeb

namespace zeb {
namespace {

TEST(MenuUpdateDescriptor, DecodesTheAnswerText) {
    struct Case {
        const char* text;
        bool decodes;
        std::optional<std::string> title;
        std::optional<bool> enabled;
    };
    // Title and enabled are each optional, null counts as absent and unknown keys are ignored,
    // while a present field of the wrong type, a non-object or unparsable text fails the whole
    // decode.
    const Case cases[] = {
        {R"({"title":"Save Project","enabled":false})", true, "Save Project", false},
        {R"({"enabled":true})", true, std::nullopt, true},
        {R"({"title":null,"other":1})", true, std::nullopt, std::nullopt},
        {"{}", true, std::nullopt, std::nullopt},
        {R"({"enabled":"yes"})", false, std::nullopt, std::nullopt},
        {R"({"title":5})", false, std::nullopt, std::nullopt},
        {R"(["title"])", false, std::nullopt, std::nullopt},
        {"not json", false, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto descriptor = MenuUpdateDescriptor::decode(c.text);
        // ASSERT ends the test at the first case whose decode outcome differs, so the field checks
        // below run only on descriptors that decoded.
        ASSERT_EQ(static_cast<bool>(descriptor), c.decodes) << c.text;
        if (descriptor) {
            EXPECT_EQ(descriptor->title, c.title) << c.text;
            EXPECT_EQ(descriptor->enabled, c.enabled) << c.text;
        }
    }
}

} // namespace
} // namespace zeb
