#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

typedef struct _GBytes GBytes;
typedef struct _SoupMessage SoupMessage;

namespace zeb {

// The multipart form body of an upload: one part per parameter, in order, then the file as the
// part "file". A body up to the memory limit is held in memory; a larger one is streamed from
// the file itself between its framing texts, without a copy.
class MultipartBody {
public:
    using Parameters = std::vector<std::pair<std::string, std::string>>;

    // None, with the reason in `error`, when the file cannot be read.
    static std::shared_ptr<MultipartBody> make(const std::string& filePath, const Parameters& parameters,
                                               std::uint64_t memoryLimit, std::string* error);
    ~MultipartBody();
    MultipartBody(const MultipartBody&) = delete;
    MultipartBody& operator=(const MultipartBody&) = delete;

    const std::string& contentType() const { return contentType_; }
    std::uint64_t size() const { return size_; }
    bool isInMemory() const { return bytes_ != nullptr; }
    // Sets the message's request body; false when the file cannot be opened.
    bool attachTo(SoupMessage* message) const;

private:
    MultipartBody() = default;

    std::string contentType_;
    std::uint64_t size_ = 0;
    GBytes* bytes_ = nullptr;
    // A streamed body: the file between its framing texts.
    std::string prefix_;
    std::string filePath_;
    std::uint64_t fileSize_ = 0;
    std::string suffix_;
};

} // namespace zeb
