/*
 * Builds zip archives on disk for the transfer tests. makeZip goes through the project's
 * ZipWriter, and a failed add or close becomes a test failure. makeZipWithLink uses libzip
 * directly to write one entry whose Unix mode marks it as a symbolic link. Both return the path
 * they were given.
 */
#pragma once

#include "transfer/ZipWriter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <string>
#include <utility>
#include <vector>

namespace zeb::test {

using ZipEntries = std::vector<std::pair<std::string, std::string>>;

// An archive of the entries (name to bytes) in order, deflated.
inline std::string makeZip(const std::string& path, const ZipEntries& entries) {
    ZipWriter writer(path);
    for (const auto& [name, bytes] : entries) {
        // Streaming the name makes a failure point at the entry that could not be added.
        EXPECT_TRUE(writer.addData(name, bytes, ZipWriter::Compression::deflated).isOk()) << name;
    }
    EXPECT_TRUE(writer.close().isOk()) << path;
    return path;
}

// An archive holding one symbolic link entry pointing at `target`.
inline std::string makeZipWithLink(const std::string& path, const std::string& name, const std::string& target) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    zip_source_t* source = zip_source_buffer(archive, target.data(), target.size(), 0);
    zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    // The Unix mode sits in the upper 16 bits of the external attributes, so S_IFLNK with 0777 is
    // shifted left by 16; the entry's bytes, the target text, are the link's destination.
    zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                     static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
    EXPECT_EQ(zip_close(archive), 0);
    return path;
}

} // namespace zeb::test
