// Managed state registered by type: each type at most once, looked up by any thread.
#pragma once

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

#include "core/error.hpp"

namespace halvo::shell {

class StateRegistry {
public:
    // Registers the value of type T; false (and nothing changed) when T is already registered.
    template <class T>
    bool manage(std::shared_ptr<T> value) {
        std::lock_guard lk(mu_);
        return map_.emplace(std::type_index(typeid(T)), std::static_pointer_cast<void>(std::move(value))).second;
    }
    template <class T>
    std::shared_ptr<T> try_get() const {
        std::lock_guard lk(mu_);
        auto it = map_.find(std::type_index(typeid(T)));
        return it == map_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
    }
    // Throws when T was never registered.
    template <class T>
    std::shared_ptr<T> get() const {
        auto v = try_get<T>();
        if (!v) throw Error(std::string("state not managed: ") + typeid(T).name());
        return v;
    }

private:
    mutable std::mutex mu_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> map_;
};

}  // namespace halvo::shell
