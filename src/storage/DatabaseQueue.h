#pragma once

#include "core/SerialQueue.h"
#include "storage/DatabaseConnection.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zeb {

// The one serial queue of a database: every statement on that database runs here, so
// statements never overlap. Both operations block the caller until the block has run; a block
// must not call back into the queue.
class DatabaseQueue {
public:
    using Block = std::function<void(DatabaseConnection& database)>;
    using TransactionBlock = std::function<void(DatabaseConnection& database, bool& rollback)>;

    // None, with the reason in `errorMessage`, when the database cannot be opened.
    static std::unique_ptr<DatabaseQueue> open(const std::string& path, DatabaseConnection::Mode mode,
                                               std::string& errorMessage);
    ~DatabaseQueue();
    DatabaseQueue(const DatabaseQueue&) = delete;
    DatabaseQueue& operator=(const DatabaseQueue&) = delete;

    void inDatabase(const Block& block);
    // Commits unless the block sets `rollback`; false when the work was rolled back.
    bool inTransaction(const TransactionBlock& block);
    // Runs the block later, in order with every other block of this queue.
    void async(Block block);

private:
    DatabaseQueue(const std::string& label, DatabaseConnection connection);

    SerialQueue queue_;
    std::optional<DatabaseConnection> connection_;
};

} // namespace zeb
