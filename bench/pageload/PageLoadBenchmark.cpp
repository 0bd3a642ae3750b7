// Page load as users feel it: an editor-sized web application loaded in the program's real web
// view from the "_data" route (files in the bundle database), and, in the same run, from nginx
// serving the same files to the same web view. Time from the navigation to the page's load
// event, cold (first load after the program started, empty caches) and warm (reload).
#include "../Report.h"
#include "../../tests/e2e/E2eSession.h"
#include "../../tests/e2e/TestWebServer.h"
#include "../serving/NginxServer.h"
#include "BundlePacker.h"
#include "WebAppGenerator.h"

#include "core/files/FileContents.h"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

using zeb::bench::median;
using zeb::bench::seconds;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zeb::bench::NginxServer;
using zeb::bench::WebAppGenerator;


// The start page replaces its own location with the target, adding a fragment "report=" followed
// by the encoded report address, so the target page knows where to send its reports. {{TARGET}}
// and {{REPORT}} are filled in for each session.
const char* kStartPage = R"(<!DOCTYPE html>
<html><body><script>location.replace("{{TARGET}}#report=" + encodeURIComponent("{{REPORT}}"));</script></body></html>
)";

// The data of the page's report with that name, sent to the benchmark's report server.
std::optional<nlohmann::json> reportNamed(zeb::e2e::TestWebServer& reports, const std::string& name) {
    // The marker is the URL-encoded text "name":"NAME" (%22 is a quote, %3A a colon), searched in
    // the raw query strings. The first matching query is decoded and parsed without exceptions.
    // Only an object is used, and its "data" is returned.
    auto marker = "%22name%22%3A%22" + name + "%22";
    if (!reports.waitForReport(marker, 180)) {
        return std::nullopt;
    }
    for (const auto& query : reports.reports()) {
        if (query.find(marker) == std::string::npos) {
            continue;
        }
        gchar* text = g_uri_unescape_string(query.c_str(), nullptr);
        auto report = nlohmann::json::parse(text ? text : "", nullptr, false);
        g_free(text);
        if (report.is_object()) {
            return report["data"];
        }
    }
    return std::nullopt;
}

struct Load {
    nlohmann::json cold;
    nlohmann::json warm;
};

// One program start: the start page sends the web view to `target`, whose page reports.
std::optional<Load> loadOnce(const std::string& startPage, const std::string& target,
                             const std::optional<std::string>& bundleDatabase) {
    // Every load gets its own report server and its own program session, so no report can be taken
    // from an earlier start.
    zeb::e2e::TestWebServer reports;
    zeb::e2e::E2eSession session(startPage);
    session.replaceInPage("{{TARGET}}", target);
    session.replaceInPage("{{REPORT}}", reports.origin() + "/report");
    if (bundleDatabase) {
        // Only the "_data" side carries the bundle database; the nginx side reads the files from
        // its own folder.
        session.addResource("sync/bundleStorage/bundle.db", *bundleDatabase);
    }
    session.start();
    auto cold = reportNamed(reports, "cold");
    // The warm report is awaited only when the cold one came.
    auto warm = cold ? reportNamed(reports, "warm") : std::nullopt;
    if (!cold || !warm) {
        std::fprintf(stderr, "no report from %s\n%s\n", target.c_str(), session.output().c_str());
        return std::nullopt;
    }
    return Load{*cold, *warm};
}

void printDetails(const char* label, const std::vector<Load>& loads) {
    for (const char* kind : {"cold", "warm"}) {
        std::vector<double> waiting, receiving, documentEnd, transferred;
        int resources = 0;
        for (const auto& load : loads) {
            const auto& data = std::string(kind) == "cold" ? load.cold : load.warm;
            waiting.push_back(data.value("waiting", 0.0));
            receiving.push_back(data.value("receiving", 0.0));
            documentEnd.push_back(data.value("responseEnd", 0.0));
            // Bytes become megabytes, for example 3500000 becomes 3.5.
            transferred.push_back(data.value("transferred", 0.0) / 1e6);
            // The resource count is taken from the last load, not from a median.
            resources = data.value("resources", 0);
        }
        std::printf("  %-6s %s: %d resources, %.1f MB transferred, document in %.0f ms, per resource %.1f ms "
                    "waiting and %.1f ms receiving\n",
                    label, kind, resources, median(transferred), median(documentEnd), median(waiting),
                    median(receiving));
    }
}

} // namespace

int main(int argc, char** argv) {
    bool quick = zeb::bench::quickMode(argc, argv);
    gchar* folder = g_dir_make_tmp("zeb-pageload-XXXXXX", nullptr);
    fs::path root(folder);
    g_free(folder);
    // nginx's worker, started by root, reads the files as another user.
    const auto readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read;
    const auto searchable = fs::perms::group_exec | fs::perms::others_exec;
    fs::permissions(root, readable | searchable);
    auto app = root / "webapp";
    auto summary = WebAppGenerator::write(app.string());
    for (const auto& entry : fs::recursive_directory_iterator(app)) {
        fs::permissions(entry.path(), entry.is_directory() ? readable | searchable : readable);
    }
    fs::permissions(app, readable | searchable);
    std::printf("web app: %d files, %.1f MB, of which %.1f MB JavaScript\n", summary.files, summary.bytes / 1e6,
                summary.scriptBytes / 1e6);

    auto schema = zeb::FileContents::read(ZEB_SCHEMA_PATH);
    // Packing is skipped when the schema cannot be read, because the check on schema comes first;
    // the empty string passed in its place is then never used.
    zeb::BundlePacker::Options options{app.string(), (root / "bundle.db").string(), schema.value_or(""), 1};
    if (!schema || !zeb::BundlePacker::pack(options).isOk()) {
        std::printf("could not pack the web app into a bundle database\n");
        return 1;
    }
    // The packed database is read into memory and added to each "_data" session as a resource.
    auto bundleDatabase = zeb::FileContents::read((root / "bundle.db").string());

    auto nginxBinary = NginxServer::locateBinary(ZEB_NGINX_CACHE);
    if (!nginxBinary) {
        std::printf("nginx is not available: no comparison\n");
        return 1;
    }
    NginxServer nginx(*nginxBinary, app.string(), (root / "nginx").string());
    // A missing port means nginx did not start.
    if (!nginx.port()) {
        std::printf("nginx did not start\n");
        return 1;
    }
    auto startPage = root / "start.html";
    zeb::FileContents::writeAtomically(startPage.string(), kStartPage);

    std::map<std::string, std::vector<Load>> loads;
    const std::string nginxURL = "http://127.0.0.1:" + std::to_string(*nginx.port()) + "/index.html";
    bool failed = false;
    // alternate needs figures, so this lambda returns 0.0. The real timings come from the page's
    // reports stored in loads.
    auto start = [&](const std::string& server, const std::string& target,
                     const std::optional<std::string>& database) {
        auto load = loadOnce(startPage.string(), target, database);
        failed = failed || !load;
        if (load) {
            loads[server].push_back(*load);
        }
        return 0.0;
    };
    // Alternating, so that a slower stretch of the machine hits both alike.
    zeb::bench::alternate(
        zeb::bench::pairCount(quick), [&] { return start("_data", "/_data/index.html", bundleDatabase); },
        [&] { return start("nginx", nginxURL, std::nullopt); });
    // The temporary folder is removed before the report, whether or not a load failed.
    fs::remove_all(root);
    if (failed) {
        std::printf("a page load did not report\n");
        return 1;
    }

    zeb::bench::Report report("page load of the web app, medians of alternating pairs of program starts");
    for (const char* kind : {"cold", "warm"}) {
        // Each load's "ms" is taken from its cold or warm report, with 0 when the field is
        // missing.
        auto times = [&](const std::string& server) {
            std::vector<double> ms;
            for (const auto& load : loads[server]) {
                ms.push_back((std::string(kind) == "cold" ? load.cold : load.warm).value("ms", 0.0));
            }
            return ms;
        };
        // "_data" is compared with nginx, first for cold loads and then for warm ones; each goal
        // is met when "_data"'s median is at most 1.1 times nginx's.
        report.compare(std::string(kind) + " load of \"_data\"", "ms", "nginx", {times("_data"), times("nginx")},
                       zeb::bench::atMost(1.1));
    }
    printDetails("_data", loads["_data"]);
    printDetails("nginx", loads["nginx"]);
    return 0;
}
