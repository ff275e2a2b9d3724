#include "QuillbeamWispCore/KeycodeMap.hpp"

#include "QuillbeamWispCore/JsonCoding.hpp"

namespace quillbeam {
namespace {

constexpr int kStepWaitMs = 30;

struct ModifierPairs {
    FirmwareKey generic;
    FirmwareKey sided;
};

ModifierPairs pairs(Modifier modifier) {
    switch (modifier) {
        case Modifier::command: return {{"Meta", 91}, {"MetaLeft", 91}};
        case Modifier::rightCommand: return {{"Meta", 91}, {"MetaRight", 92}};
        case Modifier::shift: return {{"Shift", 16}, {"ShiftLeft", 160}};
        case Modifier::rightShift: return {{"Shift", 16}, {"ShiftRight", 161}};
        case Modifier::control: return {{"Control", 17}, {"ControlLeft", 162}};
        case Modifier::rightControl: return {{"Control", 17}, {"ControlRight", 163}};
        case Modifier::option: return {{"Alt", 18}, {"AltLeft", 164}};
        case Modifier::rightOption: return {{"Alt", 18}, {"AltRight", 165}};
    }
    return {};
}

NameTable<FirmwareKey> buildTable() {
    NameTable<FirmwareKey> table;
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        const char upper = static_cast<char>(letter - 'a' + 'A');
        table.emplace(std::string(1, letter), FirmwareKey{std::string(1, upper), upper});
    }
    for (char digit = '0'; digit <= '9'; ++digit) {
        table.emplace(std::string(1, digit), FirmwareKey{std::string(1, digit), digit});
    }
    table.emplace("spacebar", FirmwareKey{"Space", 32});
    table.emplace("return_or_enter", FirmwareKey{"Enter", 13});
    table.emplace("tab", FirmwareKey{"Tab", 9});
    table.emplace("escape", FirmwareKey{"Escape", 27});
    table.emplace("delete_or_backspace", FirmwareKey{"Backspace", 8});
    table.emplace("left_arrow", FirmwareKey{"ArrowLeft", 37});
    table.emplace("up_arrow", FirmwareKey{"ArrowUp", 38});
    table.emplace("right_arrow", FirmwareKey{"ArrowRight", 39});
    table.emplace("down_arrow", FirmwareKey{"ArrowDown", 40});
    return table;
}

std::string keyStep(std::string_view type, const std::string& name, int code) {
    return R"({"t":")" + std::string(type) + R"(","k":)" + jsonStringLiteral(name) + R"(,"c":)" +
           std::to_string(code) + "}";
}

bool isWait(const MacroEvent& event) { return std::holds_alternative<MacroEvent::Wait>(event.value()); }

}  // namespace

std::string MacroEvent::json() const {
    struct Visitor {
        std::string operator()(const Down& down) const { return keyStep("down", down.k, down.c); }
        std::string operator()(const Up& up) const { return keyStep("up", up.k, up.c); }
        std::string operator()(const Wait& wait) const {
            return R"({"t":"wait","ms":)" + std::to_string(wait.ms) + "}";
        }
    };
    return std::visit(Visitor{}, value_);
}

std::string jsonStringLiteral(std::string_view text) {
    return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace KeycodeMap {

const NameTable<FirmwareKey>& table() {
    static const NameTable<FirmwareKey> table = buildTable();
    return table;
}

FirmwareKey genericKey(Modifier modifier) { return pairs(modifier).generic; }
FirmwareKey sidedKey(Modifier modifier) { return pairs(modifier).sided; }

std::optional<FirmwareKey> firmwareKey(const Key& key) {
    if (key.kind != Key::Kind::keyCode) return std::nullopt;
    const auto& rows = table();
    const auto row = rows.find(std::string_view(key.keyCode));
    if (row == rows.end()) return std::nullopt;
    return row->second;
}

std::optional<std::vector<MacroEvent>> macro(const Output& output) {
    if (const auto* chord = output.asChord()) {
        auto regular = firmwareKey(chord->key);
        if (!regular) return std::nullopt;
        return comboMacro(chord->modifiers, {std::move(*regular)});
    }
    if (const auto* sequence = output.asSequence()) {
        std::vector<FirmwareKey> regulars;
        regulars.reserve(sequence->keys.size());
        for (const auto& key : sequence->keys) {
            auto regular = firmwareKey(key);
            if (!regular) return std::nullopt;
            regulars.push_back(std::move(*regular));
        }
        return comboMacro({}, regulars);
    }
    const auto& modifiers = output.asModifiers()->modifiers;
    if (modifiers.size() == 1) {
        const FirmwareKey sided = sidedKey(modifiers.front());
        return std::vector<MacroEvent>{MacroEvent::down(sided.name, sided.code), MacroEvent::wait(kStepWaitMs),
                                       MacroEvent::up(sided.name, sided.code)};
    }
    return comboMacro(modifiers, {});
}

std::vector<MacroEvent> comboMacro(const std::vector<Modifier>& mods, const std::vector<FirmwareKey>& regulars) {
    std::vector<MacroEvent> steps;
    // Appending a wait right after a wait is what compaction would drop, so it is never appended.
    const auto push = [&steps](MacroEvent event) {
        if (isWait(event) && !steps.empty() && isWait(steps.back())) return;
        steps.push_back(std::move(event));
    };
    for (const Modifier modifier : mods) {
        const FirmwareKey generic = genericKey(modifier);
        push(MacroEvent::down(generic.name, generic.code));
        push(MacroEvent::wait(kStepWaitMs));
    }
    for (std::size_t i = 0; i < regulars.size(); ++i) {
        const FirmwareKey& regular = regulars[i];
        push(MacroEvent::down(regular.name, regular.code));
        push(MacroEvent::wait(kStepWaitMs));
        push(MacroEvent::up(regular.name, regular.code));
        if (i + 1 < regulars.size()) push(MacroEvent::wait(kStepWaitMs));
    }
    if (!mods.empty()) {
        for (auto modifier = mods.rbegin(); modifier != mods.rend(); ++modifier) {
            const FirmwareKey generic = genericKey(*modifier);
            push(MacroEvent::wait(kStepWaitMs));
            push(MacroEvent::up(generic.name, generic.code));
        }
    }
    return steps;
}

}  // namespace KeycodeMap
}  // namespace quillbeam
