// halvo::Error: the one exception family of the code base, carrying a chain of context texts
// (outermost first) and optional typed payloads such as a cloud error record.
#pragma once

#include <any>
#include <exception>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

namespace halvo {

class Error : public std::exception {
  public:
    explicit Error(std::string message);

    // Adds an outer context text; the display text becomes "outer: inner".
    Error& context(std::string outer) &;
    Error&& context(std::string outer) &&;

    // Outermost first.
    const std::vector<std::string>& chain() const { return chain_; }
    const std::string& outermost() const { return chain_.front(); }
    const std::string& root_cause() const { return chain_.back(); }
    // The whole chain joined by ": ".
    std::string display() const;
    const char* what() const noexcept override;

    template <class T>
    Error& with_payload(T value) & {
        payloads_->emplace_back(std::type_index(typeid(T)), std::any(std::move(value)));
        return *this;
    }
    template <class T>
    Error&& with_payload(T value) && {
        payloads_->emplace_back(std::type_index(typeid(T)), std::any(std::move(value)));
        return std::move(*this);
    }
    template <class T>
    const T* payload() const {
        for (const auto& [type, value] : *payloads_)
            if (type == std::type_index(typeid(T))) return std::any_cast<T>(&value);
        return nullptr;
    }

  private:
    std::vector<std::string> chain_;
    std::shared_ptr<std::vector<std::pair<std::type_index, std::any>>> payloads_;
    // The display text, rebuilt whenever the chain changes: what() only reads it, so one
    // exception can be read on several threads at once.
    std::string what_;
};

// The display text of any exception: the chain of a halvo::Error, what() of anything else.
std::string display_chain(const std::exception& e);
std::string display_chain(const std::exception_ptr& e);

// Runs fn; an exception leaving it is rethrown as a halvo::Error with `ctx` as its outer context.
template <class F>
auto with_context(std::string ctx, F&& fn) -> decltype(fn()) {
    try {
        return fn();
    } catch (Error& e) {
        e.context(std::move(ctx));
        throw;
    } catch (const std::exception& e) {
        throw Error(e.what()).context(std::move(ctx));
    }
}

}  // namespace halvo
