#include "QuillbeamPlatform/Properties.hpp"

#include "QuillbeamPlatform/VariantLookup.hpp"

namespace quillbeam {

std::optional<std::int64_t> integerProperty(const PropertyMap& properties, std::string_view key) {
    return alternativeAt<std::int64_t>(properties, key);
}

std::optional<std::string> textProperty(const PropertyMap& properties, std::string_view key) {
    return alternativeAt<std::string>(properties, key);
}

}  // namespace quillbeam
