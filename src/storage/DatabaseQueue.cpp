/*
 * Puts one connection behind a mutex so that blocks run one at a time on the caller's thread.
 * Transaction blocks are wrapped in BEGIN IMMEDIATE, then COMMIT, or ROLLBACK.
 */
#include "storage/DatabaseQueue.h"

#include "core/Log.h"

namespace zeb {

std::unique_ptr<DatabaseQueue> DatabaseQueue::open(const std::string& path,
                                                   DatabaseConnection::Mode mode,
                                                   std::string& errorMessage) {
    // On failure the connection has already written the reason into `errorMessage`.
    auto connection = DatabaseConnection::open(path, mode, errorMessage);
    if (!connection) {
        return nullptr;
    }
    return std::unique_ptr<DatabaseQueue>(new DatabaseQueue(std::move(*connection)));
}

DatabaseQueue::DatabaseQueue(DatabaseConnection connection) : connection_(std::move(connection)) {}

void DatabaseQueue::inDatabase(const Block& block) {
    // The mutex is not recursive, so a block that calls back into this queue would try to lock it
    // a second time.
    std::lock_guard hold(mutex_);
    block(connection_);
}

bool DatabaseQueue::inTransaction(const TransactionBlock& block) {
    std::lock_guard hold(mutex_);
    std::string error;
    // IMMEDIATE takes the write lock now, so a competing writer waits here instead of failing at
    // its first write.
    if (!connection_.execute("BEGIN IMMEDIATE;", &error)) {
        ZLOG_ERROR("Could not begin a transaction: {}", error);
        return false;
    }
    bool rollback = false;
    block(connection_, rollback);
    // A failed commit is also rolled back. The caller gets false either way, but only the failed
    // commit is logged.
    if (!rollback && connection_.execute("COMMIT;", &error)) {
        return true;
    }
    if (!rollback) {
        ZLOG_ERROR("Could not commit a transaction: {}", error);
    }
    connection_.execute("ROLLBACK;");
    return false;
}

} // namespace zeb
