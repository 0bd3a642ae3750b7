#pragma once

#include "core/FatalError.h"

#include <atomic>

namespace zeb {

// The one live instance of a class that may exist at most once; creating a second one is a
// programming error that stops the program.
template <typename T>
class SingleInstance {
public:
    static void claim(T* instance, const char* secondInstanceMessage) {
        T* expected = nullptr;
        if (!slot().compare_exchange_strong(expected, instance)) {
            fatalError(secondInstanceMessage);
        }
    }
    static void release(T* instance) { slot().compare_exchange_strong(instance, nullptr); }
    static T& get(const char* missingMessage) {
        T* instance = slot().load();
        if (!instance) {
            fatalError(missingMessage);
        }
        return *instance;
    }

private:
    static std::atomic<T*>& slot() {
        static std::atomic<T*> instance{nullptr};
        return instance;
    }
};

} // namespace zeb
