#pragma once

#include "storage/DatabaseConnection.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zeb {

// The one serial queue of a database: every statement on that database runs through it, one
// block at a time, so statements never overlap. Like a serial queue's synchronous dispatch, a
// block runs on the calling thread while it holds the queue; the caller waits until then.
// A block must not call back into the queue.
class DatabaseQueue {
public:
    using Block = std::function<void(DatabaseConnection& database)>;
    using TransactionBlock = std::function<void(DatabaseConnection& database, bool& rollback)>;

    // None, with the reason in `errorMessage`, when the database cannot be opened.
    static std::unique_ptr<DatabaseQueue> open(const std::string& path, DatabaseConnection::Mode mode,
                                               std::string& errorMessage);
    DatabaseQueue(const DatabaseQueue&) = delete;
    DatabaseQueue& operator=(const DatabaseQueue&) = delete;

    void inDatabase(const Block& block);
    // Commits unless the block sets `rollback`; false when the work was rolled back.
    bool inTransaction(const TransactionBlock& block);

private:
    explicit DatabaseQueue(DatabaseConnection connection);

    std::mutex mutex_;
    DatabaseConnection connection_;
};

} // namespace zeb
