#pragma once

#include "bridge/GeneralError.h"

#include <string>
#include <utility>
#include <variant>

namespace zeb {

// A failure of a picture operation: the code the page sees (anything that is not a picture or
// input error travels as `io`) and a description for the log.
struct PictureError {
    GeneralError code = GeneralError::io;
    std::string description;
};

// A value or the PictureError an operation failed with.
template <typename T>
class PictureResult {
public:
    PictureResult(T value) : value_(std::move(value)) {}
    PictureResult(PictureError error) : value_(std::move(error)) {}

    explicit operator bool() const { return std::holds_alternative<T>(value_); }
    T& operator*() { return std::get<T>(value_); }
    const T& operator*() const { return std::get<T>(value_); }
    const T* operator->() const { return &std::get<T>(value_); }
    const PictureError& error() const { return std::get<PictureError>(value_); }

private:
    std::variant<T, PictureError> value_;
};

} // namespace zeb
