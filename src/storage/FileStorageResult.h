#pragma once

#include "storage/FileStorageError.h"

#include <optional>
#include <utility>
#include <variant>

namespace zeb {

// The value a storage operation produced, or the storage error it failed with.
template <typename T>
class FileStorageResult {
public:
    FileStorageResult(T value) : value_(std::move(value)) {}
    FileStorageResult(FileStorageError error) : value_(error) {}

    explicit operator bool() const { return std::holds_alternative<T>(value_); }
    T& operator*() { return std::get<T>(value_); }
    const T& operator*() const { return std::get<T>(value_); }
    T* operator->() { return &std::get<T>(value_); }
    const T* operator->() const { return &std::get<T>(value_); }
    FileStorageError error() const { return std::get<FileStorageError>(value_); }

private:
    std::variant<T, FileStorageError> value_;
};

// Success, or the storage error an operation without a value failed with.
template <>
class FileStorageResult<void> {
public:
    FileStorageResult() = default;
    FileStorageResult(FileStorageError error) : error_(error) {}

    explicit operator bool() const { return !error_; }
    FileStorageError error() const { return *error_; }

private:
    std::optional<FileStorageError> error_;
};

using FileStorageStatus = FileStorageResult<void>;

} // namespace zeb
