// A database row for record tests: named columns holding text or NULL, in the order given.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/record.hpp"

namespace halvo::test {

class ColumnRow : public rec::Row {
  public:
    std::vector<std::pair<std::string, std::optional<std::string>>> cols;
    int column_index(std::string_view name) const override {
        for (std::size_t i = 0; i < cols.size(); ++i)
            if (cols[i].first == name) return static_cast<int>(i);
        return -1;
    }
    bool is_null(int c) const override { return !cols[static_cast<std::size_t>(c)].second; }
    std::string_view text(int c) const override { return *cols[static_cast<std::size_t>(c)].second; }
};

}  // namespace halvo::test
