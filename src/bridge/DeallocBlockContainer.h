#pragma once

#include <functional>

namespace zeb {

// Runs its block exactly once, when it is destroyed.
class DeallocBlockContainer {
public:
    explicit DeallocBlockContainer(std::function<void()> deallocBlock)
        : deallocBlock_(std::move(deallocBlock)) {}
    ~DeallocBlockContainer() {
        if (deallocBlock_) {
            deallocBlock_();
        }
    }
    DeallocBlockContainer(const DeallocBlockContainer&) = delete;
    DeallocBlockContainer& operator=(const DeallocBlockContainer&) = delete;

private:
    std::function<void()> deallocBlock_;
};

} // namespace zeb
