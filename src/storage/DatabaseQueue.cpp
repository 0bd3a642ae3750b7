#include "storage/DatabaseQueue.h"

#include "core/Log.h"

#include <filesystem>

namespace zeb {

std::unique_ptr<DatabaseQueue> DatabaseQueue::open(const std::string& path,
                                                   DatabaseConnection::Mode mode,
                                                   std::string& errorMessage) {
    auto connection = DatabaseConnection::open(path, mode, errorMessage);
    if (!connection) {
        return nullptr;
    }
    auto label = "zeb.database." + std::filesystem::path(path).filename().string();
    return std::unique_ptr<DatabaseQueue>(new DatabaseQueue(label, std::move(*connection)));
}

DatabaseQueue::DatabaseQueue(const std::string& label, DatabaseConnection connection)
    : queue_(label), connection_(std::move(connection)) {}

DatabaseQueue::~DatabaseQueue() {
    // Queued blocks run first; the connection closes on the queue that used it.
    queue_.sync([this] { connection_.reset(); });
}

void DatabaseQueue::inDatabase(const Block& block) {
    queue_.sync([&] { block(*connection_); });
}

bool DatabaseQueue::inTransaction(const TransactionBlock& block) {
    bool committed = false;
    queue_.sync([&] {
        std::string error;
        if (!connection_->execute("BEGIN IMMEDIATE;", &error)) {
            ZLOG_ERROR("Could not begin a transaction: {}", error);
            return;
        }
        bool rollback = false;
        block(*connection_, rollback);
        if (!rollback && connection_->execute("COMMIT;", &error)) {
            committed = true;
            return;
        }
        if (!rollback) {
            ZLOG_ERROR("Could not commit a transaction: {}", error);
        }
        connection_->execute("ROLLBACK;");
    });
    return committed;
}

void DatabaseQueue::async(Block block) {
    queue_.async([this, block = std::move(block)] { block(*connection_); });
}

} // namespace zeb
