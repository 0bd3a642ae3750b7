/*
 * Computes GLib MD5 digests of text and random UUID strings; both are copied out of GLib-allocated
 * buffers, which are freed here.
 */
#include "core/Hashing.h"

#include <glib.h>

namespace zeb {

std::string hashedKey(std::string_view text) {
    gchar* digest = g_compute_checksum_for_data(
        G_CHECKSUM_MD5, reinterpret_cast<const guchar*>(text.data()), text.size());
    std::string result(digest);
    g_free(digest);
    return result;
}

std::string newUUID() {
    gchar* uuid = g_uuid_string_random();
    std::string result(uuid);
    g_free(uuid);
    // GLib gives lower-case hexadecimal, so this makes every UUID from here upper-case.
    for (auto& c : result) {
        c = static_cast<char>(g_ascii_toupper(c));
    }
    return result;
}

} // namespace zeb
