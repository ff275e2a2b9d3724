#include "QuillbeamWispViewModels/KeyboardLayout.hpp"

#include "QuillbeamWispCore/CGKeycodeMap.hpp"

#include <optional>

namespace quillbeam {

KeyDef::Role KeyDef::Role::base(Key key) { return Role(Base{std::move(key)}); }
KeyDef::Role KeyDef::Role::modifier(Modifier modifier) { return Role(ModifierKey{modifier}); }
KeyDef::Role KeyDef::Role::spacer() { return Role(Spacer{}); }

namespace {

using Row = std::vector<KeyDef>;

KeyDef baseKey(std::string name, std::string label, double width = 1.0) {
    Key key(name);
    return KeyDef{std::move(name), std::move(label), width, KeyDef::Role::base(std::move(key))};
}

KeyDef modifierKey(Modifier modifier, double width) {
    return KeyDef{"mod-" + std::string(rawValue(modifier)), std::string(symbol(modifier)), width,
                  KeyDef::Role::modifier(modifier)};
}

KeyDef spacerKey(std::string suffix, double width) {
    return KeyDef{"spacer-" + std::move(suffix), "", width, KeyDef::Role::spacer()};
}

// Keys whose name is one lower-case letter or digit, labelled with it in upper case.
void appendCharacterKeys(Row& row, std::string_view characters) {
    for (const char c : characters) {
        const std::string name(1, c);
        const std::string label(1, (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c);
        row.push_back(baseKey(name, label));
    }
}

std::vector<Row> buildRows() {
    Row function{baseKey("escape", "Esc"), spacerKey("f0", 0.5)};
    for (int n = 1; n <= 12; ++n) {
        function.push_back(baseKey("f" + std::to_string(n), "F" + std::to_string(n)));
    }

    Row number{baseKey("grave_accent_and_tilde", "`")};
    appendCharacterKeys(number, "1234567890");
    number.push_back(baseKey("hyphen", "-"));
    number.push_back(baseKey("equal_sign", "="));
    number.push_back(baseKey("delete_or_backspace", "Delete", 1.5));

    Row upper{baseKey("tab", "Tab", 1.5)};
    appendCharacterKeys(upper, "qwertyuiop");
    upper.push_back(baseKey("open_bracket", "["));
    upper.push_back(baseKey("close_bracket", "]"));
    upper.push_back(baseKey("backslash", "\\"));

    Row home{spacerKey("h0", 1.75)};
    appendCharacterKeys(home, "asdfghjkl");
    home.push_back(baseKey("semicolon", ";"));
    home.push_back(baseKey("quote", "'"));
    home.push_back(baseKey("return_or_enter", "Return", 1.75));

    Row lower{modifierKey(Modifier::shift, 2.25)};
    appendCharacterKeys(lower, "zxcvbnm");
    lower.push_back(baseKey("comma", ","));
    lower.push_back(baseKey("period", "."));
    lower.push_back(baseKey("slash", "/"));
    lower.push_back(spacerKey("b0", 2.25));

    Row bottom{modifierKey(Modifier::control, 1.25),
               modifierKey(Modifier::option, 1.25),
               modifierKey(Modifier::command, 1.5),
               baseKey("spacebar", "Space", 5.0),
               baseKey("left_arrow", "\u2190"),
               baseKey("up_arrow", "\u2191"),
               baseKey("down_arrow", "\u2193"),
               baseKey("right_arrow", "\u2192")};

    return {function, number, upper, home, lower, bottom};
}

const NameTable<std::string>& labelTable() {
    static const NameTable<std::string> table = [] {
        NameTable<std::string> built;
        for (const Row& row : KeyboardLayout::rows()) {
            for (const KeyDef& def : row) {
                if (const auto* base = def.role.asBase()) {
                    built.insert_or_assign(base->key.keyCode, def.label);
                }
            }
        }
        return built;
    }();
    return table;
}

// UTF-8 to code points; absent for malformed text.
std::optional<std::vector<char32_t>> decodeUtf8(std::string_view text) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t point = 0;
        if (lead < 0x80) {
            length = 1;
            point = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            point = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            point = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            point = lead & 0x07;
        } else {
            return std::nullopt;
        }
        if (i + length > text.size()) {
            return std::nullopt;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return std::nullopt;
            }
            point = (point << 6) | (next & 0x3F);
        }
        static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return std::nullopt;
        }
        points.push_back(point);
        i += length;
    }
    return points;
}

void appendUtf8(std::string& out, char32_t point) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

bool inRange(char32_t point, char32_t first, char32_t last) { return point >= first && point <= last; }

// Code points that attach to the one before them instead of starting a character of their own.
bool extendsPrevious(char32_t point) {
    return inRange(point, 0x0300, 0x036F) || inRange(point, 0x1AB0, 0x1AFF) || inRange(point, 0x1DC0, 0x1DFF) ||
           inRange(point, 0x20D0, 0x20FF) || inRange(point, 0xFE00, 0xFE0F) || inRange(point, 0xFE20, 0xFE2F) ||
           inRange(point, 0x1F3FB, 0x1F3FF) || inRange(point, 0xE0020, 0xE007F) ||
           inRange(point, 0xE0100, 0xE01EF) || point == 0x200D;
}

bool isRegionalIndicator(char32_t point) { return inRange(point, 0x1F1E6, 0x1F1FF); }

// Whether the code points form one character as the user sees it: a base with its combining marks,
// variation selectors and emoji modifiers, emoji joined by zero-width joiners, or one flag.
bool isSingleCharacter(const std::vector<char32_t>& points) {
    if (points.empty()) {
        return false;
    }
    if (points.size() == 2 && isRegionalIndicator(points[0]) && isRegionalIndicator(points[1])) {
        return true;
    }
    if (points.size() == 2 && points[0] == U'\r' && points[1] == U'\n') {
        return true;
    }
    for (std::size_t i = 1; i < points.size(); ++i) {
        const bool joined = points[i - 1] == 0x200D;
        if (!extendsPrevious(points[i]) && !joined) {
            return false;
        }
    }
    return true;
}

// Simple upper-case mapping of the Latin, Greek and Cyrillic letters; other code points stay.
std::u32string upperCase(char32_t point) {
    if (inRange(point, U'a', U'z')) {
        return {static_cast<char32_t>(point - 0x20)};
    }
    if (point == 0x00DF) {
        return U"SS";
    }
    if (point == 0x00B5) {
        return {0x039C};
    }
    if (point == 0x00FF) {
        return {0x0178};
    }
    if ((inRange(point, 0x00E0, 0x00FE) && point != 0x00F7) || inRange(point, 0x03B1, 0x03C1) ||
        inRange(point, 0x03C3, 0x03CB) || inRange(point, 0x0430, 0x044F)) {
        return {static_cast<char32_t>(point - 0x20)};
    }
    if (point == 0x03C2) {
        return {0x03A3};
    }
    if (inRange(point, 0x0450, 0x045F)) {
        return {static_cast<char32_t>(point - 0x50)};
    }
    return {point};
}

}  // namespace

namespace KeyboardLayout {

const std::vector<std::vector<KeyDef>>& rows() {
    static const std::vector<Row> built = buildRows();
    return built;
}

std::string displayLabel(std::string_view keyCode) {
    const auto& table = labelTable();
    if (const auto found = table.find(keyCode); found != table.end()) {
        return found->second;
    }
    if (const auto points = decodeUtf8(keyCode); points && isSingleCharacter(*points)) {
        std::string upper;
        for (const char32_t point : *points) {
            for (const char32_t mapped : upperCase(point)) {
                appendUtf8(upper, mapped);
            }
        }
        return upper;
    }
    return std::string(keyCode);
}

}  // namespace KeyboardLayout
}  // namespace quillbeam
