#include "TransferTest.h"

#include "core/files/FileContents.h"
#include "server/LoadSaveModuleWebObject.h"

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <filesystem>

namespace zeb::test {
namespace {

namespace fs = std::filesystem;

class LoadSaveModuleTest : public testing::Test {
protected:
    LoadSaveModuleTest() {
        // sub is an empty subfolder, used by the listing and delete cases.
        fs::create_directories(folder + "/projects/sub");
        profile.writeFile("pictures/Zeb/projects/a.json", "A");
        profile.writeFile("pictures/Zeb/projects/b.json", "B");
        profile.writeFile("pictures/Zeb/projects/c.txt", "C");
        profile.writeFile("pictures/Zeb/projects/.hidden.json", "H");
        // outside.json sits in the profile root, above the served folder, and its "secret" text
        // must never come back.
        profile.writeFile("outside.json", "secret");
    }

    CustomURLResponse request(const std::string& method, const std::string& pathAndQuery,
                              const std::optional<std::string>& body = std::nullopt) {
        std::optional<CustomURLResponse> answer;
        module.handle("https://container.projects" + pathAndQuery, method, body,
                      [&](CustomURLResponse response) { answer = std::move(response); });
        // The callback must have run by the time handle returns. If it has not, a default response
        // is returned so the checks fail instead of reading an empty optional.
        EXPECT_TRUE(answer) << method << " " << pathAndQuery;
        EXPECT_EQ(answer->contentType, "application/octet-stream");
        return answer.value_or(CustomURLResponse{});
    }

    // Declaration order matters here: folder is built from profile, and module reads folder
    // through the captured this.
    TestProfile profile;
    std::string folder = profile.root() + "/pictures/Zeb";
    LoadSaveModuleWebObject module{[this] { return std::optional<std::string>(folder); }};
};

TEST_F(LoadSaveModuleTest, AnswersEveryOperationWithItsStatusAndBody) {
    struct Case {
        std::string method;
        std::string target;
        std::optional<std::string> body;
        int status;
        std::string answer;
    };
    // The cases run in order against one folder, so each one sees what the earlier ones wrote,
    // renamed or deleted. Listing needs a trailing slash: "/projects" answers 404 to GET but 200
    // to HEAD. Listings leave out the hidden file and the subfolder, and ?ext=JSON matching
    // nothing shows the extension filter is case-sensitive. Error bodies echo the decoded path, so
    // "/projects/a%20b.json" answers "/projects/a b.json".
    for (const auto& [method, target, body, status, answer] : std::vector<Case>{
             {"HEAD", "/projects/a.json", std::nullopt, 200, ""},
             {"HEAD", "/projects", std::nullopt, 200, ""},
             {"HEAD", "/projects/none.json", std::nullopt, 404, "/projects/none.json"},
             {"GET", "/projects/", std::nullopt, 200, R"({"files":["a.json","b.json","c.txt"]})"},
             {"GET", "/projects/?ext=json", std::nullopt, 200, R"({"files":["a.json","b.json"]})"},
             {"GET", "/projects/?ext=JSON", std::nullopt, 200, R"({"files":[]})"},
             {"GET", "/nothing/", std::nullopt, 404, "/nothing/"},
             {"GET", "/projects/a.json/", std::nullopt, 404, "/projects/a.json/"},
             {"GET", "/projects/a.json", std::nullopt, 200, "A"},
             {"GET", "/projects/a%20b.json", std::nullopt, 404, "/projects/a b.json"},
             {"GET", "/projects", std::nullopt, 404, "/projects"},
             {"POST", "/a/b/c.json", "{}", 200, "/a/b/c.json"},
             {"POST", "/a/b/c.json", "{\"second\":1}", 422, "/a/b/c.json"},
             {"POST", "/a/b/c.json?overwrite=yes", "{\"second\":1}", 422, "/a/b/c.json"},
             {"POST", "/a/b/c.json?overwrite=false&overwrite=true", "{\"second\":2}", 200, "/a/b/c.json"},
             {"POST", "/a/b/d.json", std::nullopt, 500, "Body empty"},
             {"POST", "/a/b/d.json", "", 500, "Body empty"},
             {"POST", "/projects/a.json?overwrite=true", "", 500, "Body empty"},
             {"GET", "/projects/a.json", std::nullopt, 200, "A"},
             {"POST", "/projects/a.json?rename=projects/moved.json", std::nullopt, 200, "/projects/a.json"},
             {"POST", "/projects/b.json?rename=projects/moved.json", std::nullopt, 500, "/projects/b.json"},
             {"POST", "/projects/gone.json?rename=x.json", std::nullopt, 404, "/projects/gone.json"},
             {"DELETE", "/projects/c.txt", std::nullopt, 200, "/projects/c.txt"},
             {"DELETE", "/projects/c.txt", std::nullopt, 200, "/projects/c.txt"},
             {"DELETE", "/projects/sub", std::nullopt, 200, "/projects/sub"},
             {"PUT", "/projects/b.json", "x", 404, "Not implemented"},
             {"get", "/projects/b.json", std::nullopt, 404, "Not implemented"},
         }) {
        // Saving again without overwrite=true answers 422, and overwrite=yes does not count; with
        // both false and true given, the save goes through. An empty or missing body answers 500
        // "Body empty" even with overwrite, which leaves a.json as "A". Renaming onto an existing
        // name answers 500, a missing source answers 404, and deleting an already deleted file
        // still answers 200.
        auto response = request(method, target, body);
        EXPECT_EQ(response.status, status) << method << " " << target;
        EXPECT_EQ(response.body, answer) << method << " " << target;
    }
    // The save with both overwrite values replaced the first content, and the refused rename left
    // b.json in place.
    EXPECT_EQ(FileContents::read(folder + "/a/b/c.json"), "{\"second\":2}");
    EXPECT_EQ(FileContents::read(folder + "/projects/moved.json"), "A");
    EXPECT_EQ(FileContents::read(folder + "/projects/b.json"), "B");
    EXPECT_FALSE(fs::exists(folder + "/projects/c.txt"));
    EXPECT_FALSE(fs::exists(folder + "/projects/sub"));
}

TEST_F(LoadSaveModuleTest, SavingLeavesNoTemporaryFilesAndReportsMissingPermission) {
    // 100000 bytes are saved and must be read back whole.
    EXPECT_EQ(request("POST", "/projects/a.json?overwrite=true", std::string(100000, 'n')).status, 200);
    EXPECT_EQ(FileContents::read(folder + "/projects/a.json"), std::string(100000, 'n'));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder + "/projects")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    // The listing must hold exactly the starting entries, so the save left no temporary file
    // behind in the folder.
    EXPECT_EQ(names, (std::vector<std::string>{".hidden.json", "a.json", "b.json", "c.txt", "sub"}));

    // Nobody, root included, may create folders in /sys.
    LoadSaveModuleWebObject readOnly([] { return std::optional<std::string>("/sys/zeb-load-save"); });
    // The failed save is expected to log an error, which is read back through log.
    LogLines log;
    std::optional<CustomURLResponse> answer;
    readOnly.handle("https://container.projects/projects/new.json", "POST", std::string("x"),
                    [&](CustomURLResponse response) { answer = response; });
    ASSERT_TRUE(answer);
    // A folder that cannot be created answers 405, with the requested path as the body.
    EXPECT_EQ(answer->status, 405);
    EXPECT_EQ(answer->body, "/projects/new.json");
    auto errors = log.at(spdlog::level::err);
    ASSERT_FALSE(errors.empty());
    EXPECT_TRUE(errors.back().starts_with("LSM Error saving file: "));
}

TEST_F(LoadSaveModuleTest, PathsThatLeaveTheFolderAreRefused) {
    // escape and link.json point outside the served folder, while inner points back into it.
    fs::create_symlink(profile.root(), folder + "/escape");
    fs::create_symlink(profile.root() + "/outside.json", folder + "/link.json");
    fs::create_symlink(folder + "/projects", folder + "/inner");
    // Unlike a plain dot segment, "..%2F" is not removed by URL normalisation, so the module
    // itself must refuse it, just as it refuses the links.
    for (const std::string target : {"/escape/outside.json", "/link.json", "/escape/", "/..%2Foutside.json"}) {
        for (const char* method : {"HEAD", "GET"}) {
            auto response = request(method, target);
            EXPECT_EQ(response.status, 404) << method << " " << target;
            EXPECT_EQ(response.body.find("secret"), std::string::npos) << method << " " << target;
        }
        // Writes and deletes through the same paths answer 403, while reads answer 404.
        EXPECT_EQ(request("POST", target + "?overwrite=true", "overwritten").status, 403) << target;
        EXPECT_EQ(request("DELETE", target).status, 403) << target;
    }
    // A rename target is checked as well, whether it climbs with ".." or passes through the
    // outgoing link.
    EXPECT_EQ(request("POST", "/projects/a.json?rename=../stolen.json").status, 403);
    EXPECT_EQ(request("POST", "/projects/a.json?rename=escape/stolen.json").status, 403);
    // Dot segments of the URL itself end at the folder, as in any URL.
    for (const std::string target : {"/../outside.json", "/projects/../../outside.json", "/%2E%2E/outside.json"}) {
        EXPECT_NE(request("GET", target).body, "secret") << target;
        // These writes succeed because each URL resolves to folder/outside.json, a file inside the
        // folder, which every loop pass overwrites.
        EXPECT_EQ(request("POST", target + "?overwrite=true", "inside").status, 200) << target;
        EXPECT_EQ(FileContents::read(folder + "/outside.json"), "inside") << target;
    }
    // The folder itself is never replaced or removed.
    EXPECT_EQ(request("DELETE", "/").status, 403);
    EXPECT_EQ(request("POST", "/?overwrite=true", "x").status, 403);
    // The profile's own outside.json still holds "secret", and no rename created stolen.json
    // beside it.
    EXPECT_EQ(FileContents::read(profile.root() + "/outside.json"), "secret");
    EXPECT_FALSE(fs::exists(profile.root() + "/stolen.json"));
    // Links that stay inside the folder are followed.
    EXPECT_EQ(request("GET", "/inner/a.json").body, "A");
}

TEST_F(LoadSaveModuleTest, WithoutAFolderReadsAnswer404AndChanges500) {
    // The folder callback yields no value.
    LoadSaveModuleWebObject homeless([] { return std::optional<std::string>(); });
    struct Case {
        std::string method;
        std::string target;
        int status;
        std::string body;
    };
    for (const auto& [method, target, status, body] : std::vector<Case>{
             {"HEAD", "/a.json", 404, "/a.json"},
             {"GET", "/a.json", 404, "/a.json"},
             {"GET", "/projects/", 404, "/projects/"},
             {"POST", "/a.json", 500, "No write access to folder"},
             {"POST", "/a.json?rename=b.json", 500, "No write access to folder"},
             {"DELETE", "/a.json", 500, "No write access to folder"},
         }) {
        std::optional<CustomURLResponse> answer;
        // Each case carries the body "x", so the 500 answers come from the missing folder and not
        // from an empty body.
        homeless.handle("https://container.projects" + target, method, std::string("x"),
                        [&](CustomURLResponse response) { answer = response; });
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, status) << method << " " << target;
        EXPECT_EQ(answer->body, body) << method << " " << target;
    }
}

} // namespace
} // namespace zeb::test
