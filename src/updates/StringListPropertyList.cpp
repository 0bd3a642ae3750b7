/*
 * Writes and reads an XML property list that holds one array of strings. encode escapes each
 * string with GLib's markup escaping and puts the strings inside a fixed plist header. decode runs
 * GLib's event-driven markup parser with callbacks that share a ParseState: startElement admits
 * plist only at the root, one array directly inside it and strings directly inside the array,
 * while characters appends text to the open string.
 */
#include "updates/StringListPropertyList.h"

#include <glib.h>

#include <cstring>
#include <memory>

namespace zeb {
namespace {

// What the parser has seen so far: plist > array > string*.
struct ParseState {
    // The stack of open element names; its top is the parent of the next start tag.
    std::vector<std::string> elements;
    std::vector<std::string> strings;
    bool sawArray = false;
};

void startElement(GMarkupParseContext*, const gchar* name, const gchar**, const gchar**, gpointer data, GError** error) {
    auto& state = *static_cast<ParseState*>(data);
    // Example: <plist><array><string> passes, since the top of the stack is "", then "plist", then
    // "array"; <dict> has no expected parent and fails, as does <string> placed directly under
    // <plist>.
    const char* expectedParent = std::strcmp(name, "plist") == 0   ? ""
                                 : std::strcmp(name, "array") == 0 ? "plist"
                                 : std::strcmp(name, "string") == 0 ? "array"
                                                                    : nullptr;
    std::string parent = state.elements.empty() ? "" : state.elements.back();
    // A second array is refused even where an array would fit, so the result never merges two
    // arrays.
    bool secondArray = std::strcmp(name, "array") == 0 && state.sawArray;
    if (!expectedParent || parent != expectedParent || secondArray) {
        g_set_error(error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT, "unexpected element %s", name);
        return;
    }
    state.sawArray = state.sawArray || std::strcmp(name, "array") == 0;
    if (std::strcmp(name, "string") == 0) {
        // The entry is added at the start tag, so <string/> or <string></string> gives an empty
        // string rather than no entry.
        state.strings.emplace_back();
    }
    state.elements.emplace_back(name);
}

void endElement(GMarkupParseContext*, const gchar*, gpointer data, GError**) {
    static_cast<ParseState*>(data)->elements.pop_back();
}

void characters(GMarkupParseContext*, const gchar* text, gsize length, gpointer data, GError**) {
    auto& state = *static_cast<ParseState*>(data);
    if (!state.elements.empty() && state.elements.back() == "string") {
        // Text can arrive in several chunks and append joins them; text outside a string element
        // is ignored.
        state.strings.back().append(text, length);
    }
}

} // namespace

std::string StringListPropertyList::encode(const std::vector<std::string>& strings) {
    std::string plist =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<array>\n";
    for (const auto& string : strings) {
        std::unique_ptr<gchar, decltype(&g_free)> escaped(g_markup_escape_text(string.c_str(), -1), g_free);
        plist += "\t<string>" + std::string(escaped.get()) + "</string>\n";
    }
    return plist + "</array>\n</plist>\n";
}

std::optional<std::vector<std::string>> StringListPropertyList::decode(const std::string& text) {
    static const GMarkupParser parser{startElement, endElement, characters, nullptr, nullptr};
    ParseState state;
    GMarkupParseContext* context = g_markup_parse_context_new(&parser, G_MARKUP_PREFIX_ERROR_POSITION, &state, nullptr);
    // An error set in a callback makes parse return false; end_parse also fails when elements are
    // left open, for example on text that ends inside <array>.
    bool parsed = g_markup_parse_context_parse(context, text.data(), static_cast<gssize>(text.size()), nullptr) &&
                  g_markup_parse_context_end_parse(context, nullptr);
    g_markup_parse_context_free(context);
    // A lone <plist/> parses but has no array, and so gives no list.
    if (!parsed || !state.sawArray) {
        return std::nullopt;
    }
    return state.strings;
}

} // namespace zeb
