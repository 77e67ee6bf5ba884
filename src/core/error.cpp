// The error chain and its display text.
#include "core/error.hpp"

namespace halvo {

Error::Error(std::string message)
    : chain_{std::move(message)},
      payloads_(std::make_shared<std::vector<std::pair<std::type_index, std::any>>>()),
      what_(chain_.front()) {}

Error& Error::context(std::string outer) & {
    chain_.insert(chain_.begin(), std::move(outer));
    what_ = display();
    return *this;
}

Error&& Error::context(std::string outer) && {
    chain_.insert(chain_.begin(), std::move(outer));
    what_ = display();
    return std::move(*this);
}

std::string Error::display() const {
    std::string out;
    for (std::size_t i = 0; i < chain_.size(); ++i) {
        if (i) out += ": ";
        out += chain_[i];
    }
    return out;
}

const char* Error::what() const noexcept {
    return what_.c_str();
}

std::string display_chain(const std::exception& e) {
    if (auto* he = dynamic_cast<const Error*>(&e)) return he->display();
    return e.what();
}

std::string display_chain(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return display_chain(ex);
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace halvo
