// Reads a database result row into a record by column name: the record codec's row interface over
// the pool's row (columns are found by name, values come in the server's text form).
#pragma once

#include <string>
#include <vector>

#include "core/record_row.hpp"
#include "db/pool.hpp"

namespace halvo::graph::detail {

class DbRecordRow : public rec::Row {
  public:
    explicit DbRecordRow(const db::Row& row) : row_(row) {}
    int column_index(std::string_view name) const override {
        if (!row_.has_column(name)) return -1;
        names_.emplace_back(name);
        return static_cast<int>(names_.size() - 1);
    }
    bool is_null(int c) const override { return row_.is_null(names_[static_cast<std::size_t>(c)]); }
    std::string_view text(int c) const override {
        return *row_.raw(names_[static_cast<std::size_t>(c)]);
    }

  private:
    const db::Row& row_;
    mutable std::vector<std::string> names_;
};

template <class T, class Rows>
std::vector<T> read_rows(const Rows& rows) {
    std::vector<T> out;
    for (const auto& r : rows) out.push_back(rec::read_row<T>(DbRecordRow(r)));
    return out;
}

}  // namespace halvo::graph::detail
