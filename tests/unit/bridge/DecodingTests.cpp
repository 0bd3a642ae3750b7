/*
 * Pins down how WebRequest::decodeParameters turns a request's raw parameter text into a value.
 * Strings, 64-bit integers and doubles follow fixed text rules, and in every case here they decode
 * successfully, falling back to empty text or zero instead of failing. Records go through their
 * JSON mappings and fail on any mismatch. Absent parameters fail with parametersMissing for every
 * type, and generalErrorFromRawValue accepts only listed raw values.
 */
#include "bridge/GeneralError.h"
#include "bridge/LocalURL.h"
#include "bridge/WebRequest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace zeb {
namespace {

// Only the parameters vary. The ids are fixed and the handler is null, so these requests can be
// decoded, but an answer from them would have nowhere to go.
WebRequest withParameters(std::optional<std::string> parameters) {
    return WebRequest(std::move(parameters), "s", "f", std::nullopt, nullptr);
}

TEST(ScalarParameters, StringsLoseTheirFirstAndLastCharacterAndKeepEscapes) {
    // The first and last characters are cut whatever they are, and nothing between them is
    // unescaped. For example, hello becomes ell. Anything under two characters, or text that is
    // not valid UTF-8, gives the empty string.
    const std::pair<std::string, std::string> cases[] = {
        {R"("hi")", "hi"},
        {R"("a\"b")", R"(a\"b)"},          // escapes are not resolved
        {R"("line\nbreak")", R"(line\nbreak)"},
        {"\"\xc3\xa9t\xc3\xa9\"", "\xc3\xa9t\xc3\xa9"},
        {"\xc2\xabx\xc2\xbb", "x"},       // characters, not bytes, are removed
        {"\xe2\x82\xac\xe2\x82\xac", ""},
        {"''", ""},
        {"x", ""},                          // too short: empty
        {"", ""},
        {"\"\xff\xfe\"", ""},               // not UTF-8: empty
        {"hello", "ell"},                   // no quotes needed
    };
    for (const auto& [raw, expected] : cases) {
        auto decoded = withParameters(raw).decodeParameters<std::string>();
        ASSERT_TRUE(decoded) << raw;
        EXPECT_EQ(*decoded, expected) << raw;
    }
}

TEST(ScalarParameters, IntegersAreDecimalWithAnOptionalSignElseZero) {
    // Only plain decimal with at most one leading sign converts, so 007 gives 7. Whitespace, a
    // second sign, a fraction, an exponent, hex, quotes, or a value one past either 64-bit limit
    // all give 0 rather than an error.
    const std::pair<std::string, std::int64_t> cases[] = {
        {"abc", 0},
        {"+7", 7},
        {"-3", -3},
        {"42", 42},
        {"007", 7},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", 0},  // out of the 64-bit range
        {"-9223372036854775809", 0},
        {"", 0},
        {"+", 0},
        {"-", 0},
        {"+-5", 0},
        {"--5", 0},
        {" 5", 0},
        {"5 ", 0},
        {"1.5", 0},
        {"1e3", 0},
        {"0x10", 0},
        {"\"7\"", 0},
        {"\xff", 0},
    };
    for (const auto& [raw, expected] : cases) {
        auto decoded = withParameters(raw).decodeParameters<std::int64_t>();
        ASSERT_TRUE(decoded) << raw;
        EXPECT_EQ(*decoded, expected) << "'" << raw << "'";
    }
}

TEST(ScalarParameters, DoublesAreFloatingPointNumbersElseZero) {
    // Unlike integers, a fraction, an exponent and a leading dot are accepted, so -2.5E-2 gives
    // -0.025. The whole text must still be consumed, so surrounding spaces, a trailing letter or a
    // decimal comma give 0.
    const std::pair<std::string, double> cases[] = {
        {"1.5", 1.5},
        {"-2.25", -2.25},
        {"+7", 7},
        {"3", 3},
        {"1e3", 1000},
        {"-2.5E-2", -0.025},
        {".5", 0.5},
        {"abc", 0},
        {"", 0},
        {"1.5x", 0},
        {" 1.5", 0},
        {"1.5 ", 0},
        {"1,5", 0},
        {"\xff", 0},
    };
    for (const auto& [raw, expected] : cases) {
        auto decoded = withParameters(raw).decodeParameters<double>();
        ASSERT_TRUE(decoded) << raw;
        EXPECT_DOUBLE_EQ(*decoded, expected) << "'" << raw << "'";
    }
}

// A record with a GeneralError field, used to show that the enum decodes from its raw number and
// rejects numbers outside it.
struct Selection {
    std::string identifier;
    GeneralError code = GeneralError::noError;
    NLOHMANN_DEFINE_TYPE_INTRUSIVE(Selection, identifier, code)
};

TEST(RecordParameters, AreDecodedAsJSONWithTheirExactKeys) {
    auto url = withParameters(R"({"url": "https://example.com/a"})").decodeParameters<LocalURL>();
    ASSERT_TRUE(url);
    EXPECT_EQ(url->url, "https://example.com/a");

    auto selection = withParameters(R"({"identifier": "folder+a", "code": 12})").decodeParameters<Selection>();
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->identifier, "folder+a");
    // The raw value 12 maps to inputInvalid, the same mapping generalErrorFromRawValue is checked
    // for further down.
    EXPECT_EQ(selection->code, GeneralError::inputInvalid);

    // The first case targets LocalURL, whose key is url in lower case. The rest target Selection
    // and fail on an unknown enum value, a number where text is due, text that is no JSON, and
    // empty text.
    const char* failing[] = {
        R"({"URL": "https://example.com/a"})",              // keys are not converted
        R"({"identifier": "a", "code": 11})",               // 11 is no GeneralError
        R"({"identifier": 5, "code": 0})",
        "not json",
        "",
    };
    EXPECT_FALSE(withParameters(failing[0]).decodeParameters<LocalURL>());
    for (const char* raw : {failing[1], failing[2], failing[3], failing[4]}) {
        EXPECT_FALSE(withParameters(raw).decodeParameters<Selection>()) << raw;
    }
    // Any type with a JSON mapping decodes the same way, a bare bool included.
    EXPECT_TRUE(withParameters("true").decodeParameters<bool>());
}

TEST(RecordParameters, AbsentParametersFailWithParametersMissingForEveryType) {
    // Absence differs from empty text: empty text decoded to an empty string or zero above, while
    // an absent value fails for scalars and records alike.
    auto request = withParameters(std::nullopt);
    EXPECT_EQ(request.decodeParameters<std::string>().error().description(), "parametersMissing");
    EXPECT_EQ(request.decodeParameters<std::int64_t>().error().description(), "parametersMissing");
    EXPECT_EQ(request.decodeParameters<double>().error().description(), "parametersMissing");
    EXPECT_EQ(request.decodeParameters<LocalURL>().error().description(), "parametersMissing");
}

TEST(GeneralErrors, OnlyTheListedRawValuesConvert) {
    EXPECT_EQ(generalErrorFromRawValue(12), GeneralError::inputInvalid);
    EXPECT_EQ(generalErrorFromRawValue(305), GeneralError::httpStatusError);
    EXPECT_EQ(generalErrorFromRawValue(231), GeneralError::pictureReservationError);
    // Neighbours of accepted values, such as 11 beside 12 and 306 beside 305, are rejected, so the
    // mapping is a fixed list rather than a range.
    for (long long raw : {-1LL, 2LL, 11LL, 102LL, 306LL}) {
        EXPECT_EQ(generalErrorFromRawValue(raw), std::nullopt) << raw;
    }
}

} // namespace
} // namespace zeb
