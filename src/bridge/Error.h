/*
 * Carries failures as values. Error holds a description, Status is success or one Error, and
 * Result<T> holds either a value or an Error.
 */
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace zeb {

// A failure travelling as a value; `description` is its printed form, as logged.
class Error {
public:
    explicit Error(std::string description) : description_(std::move(description)) {}
    const std::string& description() const { return description_; }

private:
    std::string description_;
};

// Success, or the error a function failed with.
class Status {
public:
    Status() = default;
    Status(Error error) : error_(std::move(error)) {}
    static Status ok() { return {}; }
    bool isOk() const { return !error_; }
    // Precondition: isOk() is false. Otherwise the empty optional is dereferenced.
    const Error& error() const { return *error_; }

private:
    std::optional<Error> error_;
};

template <typename T>
class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Error error) : value_(std::move(error)) {}

    // True only when a value is held. Check it before dereferencing.
    explicit operator bool() const { return std::holds_alternative<T>(value_); }
    // std::get throws std::bad_variant_access when the result holds an Error.
    T& operator*() { return std::get<T>(value_); }
    const T& operator*() const { return std::get<T>(value_); }
    T* operator->() { return &std::get<T>(value_); }
    const T* operator->() const { return &std::get<T>(value_); }
    // Throws std::bad_variant_access when the result holds a value.
    const Error& error() const { return std::get<Error>(value_); }

private:
    std::variant<T, Error> value_;
};

} // namespace zeb
