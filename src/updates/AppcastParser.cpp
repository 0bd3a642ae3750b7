/*
 * Parses an update feed with GLib's GMarkup, a streaming parser whose callbacks share one
 * ParseState. startElement opens an item or adds an enclosure built from its attributes, and
 * textOf gathers character data. endElement stores the trimmed text in the open item and, at the
 * item's end tag, keeps the item only if isComplete accepts it. Element and attribute names are
 * compared as written, prefix included, since GMarkup does no namespace handling.
 */
#include "updates/AppcastParser.h"

#include "core/Log.h"
#include "updates/DottedVersion.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace zeb {

namespace {

struct ParseState {
    std::vector<AppcastItem> items;
    // Empty outside an item, where enclosures and text elements are ignored.
    std::optional<AppcastItem> item; // the <item> being read
    std::string element;             // the innermost element inside it
    // Character data since the last tag of any kind, so for a leaf element it holds that element's
    // content.
    std::string text;
};

// Only lower-case letters pass, which is why enclosureOf lowercases the digest first.
bool isHex64(const std::string& text) {
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(c) || (c >= 'a' && c <= 'f'); });
}

// Checks only the character set, not the length or padding.
bool isBase64(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=';
    });
}

// At most 15 digits, so stoull always fits and never throws; a missing, empty or signed value
// gives none.
std::optional<std::uint64_t> parseLength(const char* text) {
    if (!text || !*text || !std::all_of(text, text + std::strlen(text), [](char c) { return std::isdigit(c); }) ||
        std::strlen(text) > 15) {
        return std::nullopt;
    }
    return std::stoull(text);
}

AppcastEnclosure enclosureOf(const char** names, const char** values) {
    AppcastEnclosure enclosure;
    bool lengthValid = false;
    // GMarkup passes attributes as two parallel arrays that end with a null name; unknown
    // attributes are ignored.
    for (int i = 0; names[i]; ++i) {
        std::string name = names[i];
        if (name == "url") {
            enclosure.url = values[i];
        } else if (name == "length") {
            auto length = parseLength(values[i]);
            lengthValid = length.has_value();
            enclosure.length = length.value_or(0);
        } else if (name == "type") {
            enclosure.type = values[i];
        } else if (name == "zeb:sha256") {
            enclosure.sha256 = values[i];
            std::transform(enclosure.sha256.begin(), enclosure.sha256.end(), enclosure.sha256.begin(),
                           [](unsigned char c) { return std::tolower(c); });
        } else if (name == "zeb:signature") {
            enclosure.signature = values[i];
        }
    }
    // A missing or unparsable length ends as 0, just like an explicit 0, and isComplete rejects
    // both.
    if (!lengthValid) {
        enclosure.length = 0; // marks the enclosure incomplete
    }
    return enclosure;
}

void startElement(GMarkupParseContext*, const char* name, const char** names, const char** values, gpointer data,
                  GError**) {
    auto& state = *static_cast<ParseState*>(data);
    if (std::strcmp(name, "item") == 0) {
        // A new item tag replaces one that is still open, discarding it.
        state.item = AppcastItem{};
    } else if (state.item && std::strcmp(name, "enclosure") == 0) {
        state.item->enclosures.push_back(enclosureOf(names, values));
    }
    state.element = name;
    state.text.clear();
}

void endElement(GMarkupParseContext*, const char* name, gpointer data, GError**) {
    auto& state = *static_cast<ParseState*>(data);
    if (!state.item) {
        return;
    }
    // Leading and trailing spaces, tabs and line breaks are dropped; text that is all blank
    // becomes empty.
    auto first = state.text.find_first_not_of(" \t\r\n");
    auto last = state.text.find_last_not_of(" \t\r\n");
    std::string text = first == std::string::npos ? "" : state.text.substr(first, last - first + 1);
    if (std::strcmp(name, "zeb:build") == 0) {
        state.item->build = text;
    } else if (std::strcmp(name, "zeb:version") == 0) {
        state.item->version = text;
    } else if (std::strcmp(name, "title") == 0) {
        state.item->title = text;
    } else if (std::strcmp(name, "item") == 0) {
        // For example, a build of "1.2.x" fails DottedVersion::parse, so that item is logged and
        // dropped while the rest of the feed is kept.
        if (AppcastParser::isComplete(*state.item)) {
            state.items.push_back(std::move(*state.item));
        } else {
            ZLOG_WARNING("Update feed: an item with a missing or malformed value is left out");
        }
        state.item.reset();
    }
    state.text.clear();
}

void textOf(GMarkupParseContext*, const char* text, gsize length, gpointer data, GError**) {
    static_cast<ParseState*>(data)->text.append(text, length);
}

} // namespace

bool AppcastParser::isComplete(const AppcastItem& item) {
    if (!DottedVersion::parse(item.build) || item.version.empty() || item.enclosures.empty()) {
        return false;
    }
    return std::all_of(item.enclosures.begin(), item.enclosures.end(), [](const AppcastEnclosure& enclosure) {
        return !enclosure.url.empty() && enclosure.length > 0 && !enclosure.type.empty() &&
               isHex64(enclosure.sha256) && isBase64(enclosure.signature);
    });
}

std::optional<std::vector<AppcastItem>> AppcastParser::parse(std::string_view xml) {
    // Only the element and text callbacks are set; the passthrough and error handlers are null.
    static const GMarkupParser parser = {startElement, endElement, textOf, nullptr, nullptr};
    ParseState state;
    GMarkupParseContext* context =
        g_markup_parse_context_new(&parser, G_MARKUP_PREFIX_ERROR_POSITION, &state, nullptr);
    GError* error = nullptr;
    // end_parse is needed to catch a feed that is cut off before its last closing tag.
    bool parsed = g_markup_parse_context_parse(context, xml.data(), static_cast<gssize>(xml.size()), &error) &&
                  g_markup_parse_context_end_parse(context, &error);
    g_markup_parse_context_free(context);
    if (!parsed) {
        ZLOG_WARNING("The update feed is not well-formed: {}", error ? error->message : "");
        g_clear_error(&error);
        return std::nullopt;
    }
    // A well-formed feed with no complete items gives an empty list, not none.
    return std::move(state.items);
}

} // namespace zeb
