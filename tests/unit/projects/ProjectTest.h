/*
 * Shared fixture for the project tests. It builds a TestProfile, a FixtureResolver, a
 * RetainedImageSource at "Retained Images" and a ProjectManager over them, with "Pictures/Zeb" as
 * load/save folder and "cache/tmp" as temporary folder. The export and import helpers start the
 * manager's call and run the main queue until one of its two callbacks fills an optional or
 * runUntil gives up; they then return the result or a ProjectError "no answer". FilelessPicture
 * and FixtureResolver answer on the BackgroundQueue, so waitForExport also checks that the
 * manager's answers still arrive on the main thread. Static helpers list files below a folder and
 * read an archive through Python's zipfile.
 */
#pragma once

#include "ZipFixtures.h"

#include "core/queues/BackgroundQueue.h"
#include "core/files/FileContents.h"
#include "core/queues/MainQueue.h"
#include "pictures/retained/RetainedImage.h"
#include "pictures/retained/RetainedImageSource.h"
#include "projects/PictureResolver.h"
#include "projects/ProjectManager.h"
#include "support/TestProfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

namespace zeb::test {

// Writes each byte as two lowercase hex digits, high nibble first, matching Python's bytes.hex().
// For example 'A' (65 = 4 * 16 + 1) becomes "41".
inline std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

// A picture without a file of its own: its bytes come only through a copy, which reports from
// another thread.
class FilelessPicture : public Image {
public:
    // With copies false the copy reports failure without writing, which the export tests use for a
    // broken picture.
    FilelessPicture(std::string identifier, std::string bytes, bool copies = true)
        : identifier_(std::move(identifier)), bytes_(std::move(bytes)), copies_(copies) {}
    std::string identifier() const override { return identifier_; }
    void copyRetainableImage(const std::string& destination, std::function<void(bool)> completion) override {
        // Captures this, so the picture must outlive the task; the resolver's map holds it through
        // a shared_ptr. Because && stops early, nothing is written when copies_ is false.
        BackgroundQueue::shared().async([=, this] {
            completion(copies_ && FileContents::writeAtomically(destination, bytes_));
        });
    }

private:
    std::string identifier_;
    std::string bytes_;
    bool copies_;
};

// Answers from another thread with the pictures it was given, leaving out the others.
class FixtureResolver : public PictureResolver {
public:
    // Records every requested set and keeps only the known pictures, in the set's sorted order. It
    // completes on the BackgroundQueue, even when nothing was found.
    void images(const std::set<std::string>& identifiers, Completion completion) override {
        std::vector<std::shared_ptr<Image>> found;
        {
            // The lock covers both the recording and the lookup. The tests read asked and pictures
            // without it, but only after the answer has arrived.
            std::lock_guard lock(mutex);
            asked.push_back(identifiers);
            for (const auto& identifier : identifiers) {
                if (auto it = pictures.find(identifier); it != pictures.end()) {
                    found.push_back(it->second);
                }
            }
        }
        BackgroundQueue::shared().async([completion, found] { completion(found); });
    }

    std::mutex mutex;
    std::map<std::string, std::shared_ptr<Image>> pictures;
    std::vector<std::set<std::string>> asked;
};

// A profile with a retained store, a load/save folder and a manager over a fixture resolver.
class ProjectTest : public testing::Test {
protected:
    using ExportOutcome = std::variant<std::string, ProjectError>;
    using ImportOutcome = std::variant<ProjectImportResponse, ProjectError>;

    std::string path(const std::string& relative) const { return profile.root() + "/" + relative; }

    // A picture file under the profile, known to the resolver.
    std::string addPicture(const std::string& identifier, const std::string& bytes) {
        // Files are named after the resolver's current picture count ("originals/0",
        // "originals/1", ...), so each new identifier gets its own file.
        auto file = profile.writeFile("originals/" + std::to_string(resolver->pictures.size()), bytes);
        resolver->pictures[identifier] = std::make_shared<RetainedImage>(identifier, file);
        return file;
    }

    ExportOutcome exportProject(const ProjectExportRequest& request, const std::string& destination) {
        return waitForExport([&](auto done, auto failed) { manager.exportProject(request, destination, done, failed); });
    }
    ExportOutcome exportKelvo(const std::string& projectId, const std::string& destination) {
        return waitForExport([&](auto done, auto failed) {
            manager.exportKelvoProject({"Title", projectId}, destination, done, failed);
        });
    }
    // The default owner "owner" is the context whose folder the import tests treat as an allowed
    // target.
    ImportOutcome importArchive(const std::string& archive, const std::string& owner = "owner") {
        std::optional<ImportOutcome> outcome;
        manager.importProject(
            archive, owner, [&](ProjectImportResponse response) { outcome = std::move(response); },
            [&](ProjectError error) { outcome = std::move(error); });
        // A missing answer is reported as a failure but does not stop the test, which then gets
        // the "no answer" error.
        EXPECT_TRUE(MainQueue::runUntil([&] { return outcome.has_value(); }, 20)) << archive;
        return outcome.value_or(ProjectError{"no answer", GeneralError::unknown});
    }

    // Every file below a folder, by relative path.
    static std::set<std::string> filesBelow(const std::string& folder) {
        std::set<std::string> files;
        std::error_code error;
        // The error_code overloads turn a missing folder into an empty set instead of a throw, and
        // iteration stops at the first error. Links to folders are listed as single entries and
        // not followed, which is how the default options iterate.
        for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            files.insert(std::filesystem::relative(it->path(), folder).string());
        }
        return files;
    }

    // Regular files below a folder, by relative path.
    static std::set<std::string> regularFilesBelow(const std::string& folder) {
        std::set<std::string> files;
        for (const auto& file : filesBelow(folder)) {
            if (std::filesystem::is_regular_file(folder + "/" + file)) {
                files.insert(file);
            }
        }
        return files;
    }
    // Name, compression method and bytes (hex) of each entry in order, as Python's zipfile reads them.
    static std::string pythonListing(const std::string& archive) {
        // Prints one JSON array with a [filename, compress_type, hex of the read bytes] triple for
        // each infolist entry. The archive path becomes argv[1] inside single quotes. If popen
        // fails, the output stays empty.
        std::string command = "python3 -c 'import sys, zipfile, json\n"
                              "z = zipfile.ZipFile(sys.argv[1])\n"
                              "print(json.dumps([[i.filename, i.compress_type, z.read(i).hex()] "
                              "for i in z.infolist()]))' '" + archive + "'";
        std::string output;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[4096];
            for (size_t count; (count = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
                output.append(buffer, count);
            }
            pclose(pipe);
        }
        return output;
    }

    // Declared first so path(), which uses profile.root(), works in the initialisers below.
    TestProfile profile;
    std::shared_ptr<FixtureResolver> resolver = std::make_shared<FixtureResolver>();
    std::shared_ptr<RetainedImageSource> store = std::make_shared<RetainedImageSource>(path("Retained Images"));
    std::string loadSaveFolder = path("Pictures/Zeb");
    // The manager asks for the load/save folder through this lambda, which returns loadSaveFolder
    // each time.
    ProjectManager manager{resolver, store, [this] { return std::optional<std::string>(loadSaveFolder); },
                           path("cache/tmp")};

private:
    template <typename Start>
    ExportOutcome waitForExport(const Start& start) {
        std::optional<ExportOutcome> outcome;
        // Stays true once either callback has run off the main thread.
        bool offMain = false;
        start(
            [&](std::string archive) {
                offMain = offMain || !MainQueue::isMainThread();
                outcome = std::move(archive);
            },
            [&](ProjectError error) {
                offMain = offMain || !MainQueue::isMainThread();
                outcome = std::move(error);
            });
        EXPECT_TRUE(MainQueue::runUntil([&] { return outcome.has_value(); }, 20));
        EXPECT_FALSE(offMain) << "answers come on the main thread";
        return outcome.value_or(ProjectError{"no answer", GeneralError::unknown});
    }
};

} // namespace zeb::test
