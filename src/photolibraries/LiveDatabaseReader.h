#pragma once

#include "pictures/model/PictureError.h"
#include "storage/DatabaseConnection.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace zeb {

// Reads another program's live SQLite database without ever making that program's writers
// wait. A database with a rollback journal is opened without any locking; a read counts only
// when no journal was active and the header's change counter stayed the same around it, and is
// otherwise repeated. A write-ahead-log database is read normally, since its readers never
// block writers. Nothing is ever written. Safe from any thread; reads run one at a time.
class LiveDatabaseReader {
public:
    // Fills the caller's results from the connection; false (with `error`) on a failed query.
    // It may run several times, so it must start its results afresh each time.
    using Body = std::function<bool(DatabaseConnection&, std::string& error)>;

    static constexpr int attempts = 8;

    explicit LiveDatabaseReader(std::string path);

    const std::string& path() const { return path_; }
    // `pictureAuthorizationDenied` when the file exists but cannot be read, `io` when it is no
    // database or no consistent read succeeded.
    std::optional<PictureError> read(const Body& body);
    // The header's change counter; none when the header cannot be read.
    std::optional<std::uint32_t> changeCounter() const { return changeCounterOf(path_); }
    static std::optional<std::uint32_t> changeCounterOf(const std::string& path);
    // The change counter of a database with a rollback journal, which every commit moves; none
    // for a write-ahead-log database, whose commits leave the header alone.
    static std::optional<std::uint32_t> stableVersionOf(const std::string& path);
    // The stable version together with the local day of `now`, for answers that also depend on
    // the date ("the last 30 days"); none for a write-ahead-log database.
    static std::optional<std::uint64_t> versionOnDay(const std::string& path, std::int64_t now);

private:
    struct Header {
        std::uint32_t changeCounter = 0;
        bool writeAheadLog = false;
    };
    enum class Attempt { done, retry, failed };

    static std::optional<Header> readHeader(const std::string& path, std::string& error);
    bool journalActive() const;
    Attempt attempt(const Body& body, std::string& error);
    std::optional<PictureError> connect(bool writeAheadLog);

    std::string path_;
    std::mutex mutex_;
    std::optional<DatabaseConnection> connection_;
    bool connectedToWriteAheadLog_ = false;
};

} // namespace zeb
