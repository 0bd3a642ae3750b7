#pragma once

#include "storage/DatabaseConnection.h"
#include "storage/DatabaseQueue.h"
#include "storage/FileStorageProtocol.h"
#include "storage/StoredFileRecord.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zeb {

// A storage layer kept in an SQLite database: one tbl_file row per file (JSON compressed) and
// one tbl_dir row per known folder. Its locators are the normalized key paths. Every statement
// runs on the database's own queue. Writes through the storage interface are for the updated
// bundle's installation and the bundle packer; the multi-level storage never writes here.
class DatabaseStorage : public FileStorageProtocol {
public:
    // Stops the program when the database cannot be opened.
    DatabaseStorage(std::string dbURL, DatabaseConnection::Mode mode, bool isProtected = true);

    bool isProtected() const override { return isProtected_; }
    bool canModifyFiles() const override { return false; }
    const std::string& dbURL() const { return dbURL_; }
    DatabaseQueue& queue() { return *queue_; }

    // Every stored folder whose path starts with the given text (LIKE, so letters compare
    // without case and "%" or "_" match anything), as full stored paths.
    std::optional<StoredItem> item(const std::string& path) override;
    std::vector<std::string> directoryNames(const std::string& path) override;
    // The full stored paths of the files whose folder is exactly the given text.
    std::vector<std::string> fileNames(const std::string& path) override;
    bool fileExists(const std::string& path) override;
    bool directoryExists(const std::string& path) override;
    FileStorageStatus createFile(const std::string& data, const std::string& path,
                                 bool isProtected) override;
    FileStorageStatus createFileFrom(const std::string& sourcePath, const std::string& path,
                                     bool isProtected) override;
    FileStorageStatus createDirectory(const std::string& path, bool isProtected) override;
    // Removes nothing: rows go only through an update's installation.
    FileStorageStatus removeItem(const std::string& path) override;
    void respondWithContent(const std::string& url, std::shared_ptr<ResponseHandler> responseHandler,
                            const HttpHeaders& headers) override;

    // The key of a path: one leading and then one trailing "/" removed, percent escapes decoded;
    // none for an empty result or text that is no relative URL.
    static std::optional<std::string> normalizedURL(const std::string& path);
    StoredFileRecord fileRecord(const std::optional<std::string>& url);
    bool itemExists(const std::string& path);
    // The file's bytes, inflated when stored compressed (as stored when they do not inflate).
    FileStorageResult<std::string> data(const std::optional<std::string>& url);
    FileStorageStatus clearFiles();
    FileStorageStatus clearFolders();

protected:
    // A file's row as stored: JSON files deflated.
    struct StoredRow {
        std::string path;
        std::string parentDir;
        bool compressed = false;
        std::string bytes;
    };
    static StoredRow storedRow(const std::string& key, const std::string& data);
    static constexpr const char* fileWriteSQL =
        "REPLACE INTO tbl_file (path, parent_dir, compressed, size, data) VALUES (?, ?, ?, ?, ?)";
    // Binds the row to a statement of `fileWriteSQL`'s form and runs it.
    static bool writeRow(DatabaseStatement& statement, const StoredRow& row);

    static std::string keyPath(const std::optional<std::string>& url);
    static std::string parentKeyPath(const std::optional<std::string>& url);
    bool folderLookup(const std::string& keyPath);
    struct ItemKinds {
        bool isFile = false;
        bool isDirectory = false;
    };
    // Whether a file (with bytes) and whether a folder is stored under the key, in one statement.
    ItemKinds itemKinds(const std::string& keyPath);
    std::vector<std::string> listPaths(const std::string& sql, const std::string& path,
                                       const char* failureContext);

private:
    // The bytes of a row with data, inflated when stored compressed; none when the compressed
    // bytes do not inflate.
    static std::optional<std::string> inflatedData(StoredFileRecord record);

    bool isProtected_;
    std::string dbURL_;
    std::unique_ptr<DatabaseQueue> queue_;
};

} // namespace zeb
