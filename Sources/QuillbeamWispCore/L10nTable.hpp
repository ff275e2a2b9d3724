#pragma once

// The rows of the text table, one per key in case order. Internal to the text table.

#include "QuillbeamWispCore/L10n.hpp"

#include <span>
#include <string_view>

namespace quillbeam::l10n_table {

struct Row {
    L10n::Key key;
    std::string_view name;
    std::string_view english;
    std::string_view chinese;
};

std::span<const Row> rows() noexcept;

}  // namespace quillbeam::l10n_table
