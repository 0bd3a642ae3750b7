#include "photolibraries/LiveDatabaseReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <thread>

namespace zeb {
namespace {

constexpr std::array<char, 16> sqliteMagic = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                              'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

std::optional<std::array<unsigned char, 100>> readBytes(const std::string& path, std::size_t count,
                                                        std::string& error) {
    std::array<unsigned char, 100> bytes{};
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    auto got = ::pread(descriptor, bytes.data(), count, 0);
    ::close(descriptor);
    if (got != static_cast<ssize_t>(count)) {
        error = "short header";
        return std::nullopt;
    }
    return bytes;
}

} // namespace

LiveDatabaseReader::LiveDatabaseReader(std::string path) : path_(std::move(path)) {}

std::optional<PictureError> LiveDatabaseReader::read(const Body& body) {
    std::lock_guard lock(mutex_);
    if (::access(path_.c_str(), F_OK) == 0 && ::access(path_.c_str(), R_OK) != 0) {
        return PictureError{GeneralError::pictureAuthorizationDenied, path_ + " cannot be read"};
    }
    std::string error;
    for (int round = 0; round < attempts; ++round) {
        switch (attempt(body, error)) {
        case Attempt::done:
            return std::nullopt;
        case Attempt::failed:
            connection_.reset();
            return PictureError{GeneralError::io, path_ + ": " + error};
        case Attempt::retry:
            // The writer's commit is short; give it the time to finish.
            std::this_thread::sleep_for(std::chrono::milliseconds(5 << round));
            break;
        }
    }
    return PictureError{GeneralError::io, path_ + ": no consistent read: " + error};
}

LiveDatabaseReader::Attempt LiveDatabaseReader::attempt(const Body& body, std::string& error) {
    auto before = readHeader(path_, error);
    if (!before) {
        return Attempt::failed;
    }
    if (!before->writeAheadLog && journalActive()) {
        error = "a write is in progress";
        return Attempt::retry;
    }
    if (auto failure = connect(before->writeAheadLog)) {
        error = failure->description;
        return Attempt::failed;
    }
    bool succeeded = body(*connection_, error);
    if (before->writeAheadLog) {
        return succeeded ? Attempt::done : Attempt::failed;
    }
    // The journal first: a writer that had started has either still its journal now or has
    // already moved the counter by the time the counter is read.
    bool journal = journalActive();
    auto after = readHeader(path_, error);
    if (!journal && after && after->changeCounter == before->changeCounter && !after->writeAheadLog) {
        if (succeeded) {
            return Attempt::done;
        }
        // A failed query over a stable file is a real failure, not a torn read.
        return Attempt::failed;
    }
    // A torn read may show as any failure, including a corrupt page: start from a new connection.
    connection_.reset();
    if (error.empty()) {
        error = "the database changed while it was read";
    }
    return Attempt::retry;
}

std::optional<PictureError> LiveDatabaseReader::connect(bool writeAheadLog) {
    if (connection_ && connectedToWriteAheadLog_ == writeAheadLog) {
        return std::nullopt;
    }
    connection_.reset();
    std::string error;
    auto mode = writeAheadLog ? DatabaseConnection::Mode::readOnlyShared : DatabaseConnection::Mode::readOnlyUnlocked;
    auto opened = DatabaseConnection::open(path_, mode, error);
    if (!opened) {
        return PictureError{GeneralError::io, error};
    }
    connection_.emplace(std::move(*opened));
    connectedToWriteAheadLog_ = writeAheadLog;
    return std::nullopt;
}

std::optional<LiveDatabaseReader::Header> LiveDatabaseReader::readHeader(const std::string& path,
                                                                        std::string& error) {
    auto bytes = readBytes(path, 100, error);
    if (!bytes) {
        return std::nullopt;
    }
    if (std::memcmp(bytes->data(), sqliteMagic.data(), sqliteMagic.size()) != 0) {
        error = "not an SQLite database";
        return std::nullopt;
    }
    Header header;
    const auto* counter = bytes->data() + 24;
    header.changeCounter = (std::uint32_t(counter[0]) << 24) | (std::uint32_t(counter[1]) << 16) |
                           (std::uint32_t(counter[2]) << 8) | std::uint32_t(counter[3]);
    // Read and write format versions 2 mean write-ahead logging.
    header.writeAheadLog = (*bytes)[18] == 2 || (*bytes)[19] == 2;
    return header;
}

std::optional<std::uint32_t> LiveDatabaseReader::changeCounterOf(const std::string& path) {
    std::string error;
    auto header = readHeader(path, error);
    return header ? std::optional<std::uint32_t>(header->changeCounter) : std::nullopt;
}

std::optional<std::uint32_t> LiveDatabaseReader::stableVersionOf(const std::string& path) {
    std::string error;
    auto header = readHeader(path, error);
    return header && !header->writeAheadLog ? std::optional<std::uint32_t>(header->changeCounter) : std::nullopt;
}

std::optional<std::uint64_t> LiveDatabaseReader::versionOnDay(const std::string& path, std::int64_t now) {
    auto version = stableVersionOf(path);
    if (!version) {
        return std::nullopt;
    }
    std::tm local{};
    auto seconds = static_cast<std::time_t>(now);
    localtime_r(&seconds, &local);
    auto day = static_cast<std::uint64_t>(local.tm_year + 1900) * 400 + static_cast<std::uint64_t>(local.tm_yday);
    return (day << 32) | *version;
}

bool LiveDatabaseReader::journalActive() const {
    // A persisted or truncated journal stays on disk between writes with an empty or zeroed
    // header; only a journal that starts with a header is in use.
    auto journal = path_ + "-journal";
    if (::access(journal.c_str(), F_OK) != 0) {
        return false;
    }
    std::string error;
    auto head = readBytes(journal, 8, error);
    if (!head) {
        // Shorter than a header is an emptied journal; one that cannot be opened counts as busy.
        return error != "short header";
    }
    for (int i = 0; i < 8; ++i) {
        if ((*head)[i] != 0) {
            return true;
        }
    }
    return false;
}

} // namespace zeb
