#include "host/key_map.h"

#include <array>
#include <string>
#include <utility>

namespace host {

namespace {

// The keys that go by their place, but the letters.
constexpr std::array kByPlace = {
    std::pair{"Escape", pc::Key::kEsc},
    std::pair{"Digit1", pc::Key::k1},
    std::pair{"Digit2", pc::Key::k2},
    std::pair{"Digit3", pc::Key::k3},
    std::pair{"Digit4", pc::Key::k4},
    std::pair{"Digit5", pc::Key::k5},
    std::pair{"Digit6", pc::Key::k6},
    std::pair{"Digit7", pc::Key::k7},
    std::pair{"Digit8", pc::Key::k8},
    std::pair{"Digit9", pc::Key::k9},
    std::pair{"Digit0", pc::Key::k0},
    std::pair{"Minus", pc::Key::kMinus},
    std::pair{"Equal", pc::Key::kEquals},
    std::pair{"Backspace", pc::Key::kBackspace},
    std::pair{"Tab", pc::Key::kTab},
    std::pair{"BracketLeft", pc::Key::kLeftBracket},
    std::pair{"BracketRight", pc::Key::kRightBracket},
    std::pair{"Enter", pc::Key::kEnter},
    std::pair{"Semicolon", pc::Key::kSemicolon},
    std::pair{"Quote", pc::Key::kQuote},
    std::pair{"Backquote", pc::Key::kBackquote},
    std::pair{"Backslash", pc::Key::kBackslash},
    // The extra key of ISO keyboards, beside the left Shift: where the backslash is on a PC's
    // 102-key keyboard.
    std::pair{"IntlBackslash", pc::Key::kBackslash},
    std::pair{"Comma", pc::Key::kComma},
    std::pair{"Period", pc::Key::kPeriod},
    std::pair{"Slash", pc::Key::kSlash},
    std::pair{"Space", pc::Key::kSpace},
    std::pair{"F1", pc::Key::kF1},
    std::pair{"F2", pc::Key::kF2},
    std::pair{"F3", pc::Key::kF3},
    std::pair{"F4", pc::Key::kF4},
    std::pair{"F5", pc::Key::kF5},
    std::pair{"F6", pc::Key::kF6},
    std::pair{"F7", pc::Key::kF7},
    std::pair{"F8", pc::Key::kF8},
    std::pair{"F9", pc::Key::kF9},
    std::pair{"F10", pc::Key::kF10},
    std::pair{"F11", pc::Key::kF11},
    std::pair{"F12", pc::Key::kF12},
    std::pair{"ArrowUp", pc::Key::kUp},
    std::pair{"ArrowDown", pc::Key::kDown},
    std::pair{"ArrowLeft", pc::Key::kLeft},
    std::pair{"ArrowRight", pc::Key::kRight},
    std::pair{"Home", pc::Key::kHome},
    std::pair{"End", pc::Key::kEnd},
    std::pair{"PageUp", pc::Key::kPageUp},
    std::pair{"PageDown", pc::Key::kPageDown},
    std::pair{"Insert", pc::Key::kInsert},
    std::pair{"Delete", pc::Key::kDelete},
    std::pair{"Numpad0", pc::Key::kKeypad0},
    std::pair{"Numpad1", pc::Key::kKeypad1},
    std::pair{"Numpad2", pc::Key::kKeypad2},
    std::pair{"Numpad3", pc::Key::kKeypad3},
    std::pair{"Numpad4", pc::Key::kKeypad4},
    std::pair{"Numpad5", pc::Key::kKeypad5},
    std::pair{"Numpad6", pc::Key::kKeypad6},
    std::pair{"Numpad7", pc::Key::kKeypad7},
    std::pair{"Numpad8", pc::Key::kKeypad8},
    std::pair{"Numpad9", pc::Key::kKeypad9},
    std::pair{"NumpadDecimal", pc::Key::kKeypadPeriod},
    std::pair{"NumpadAdd", pc::Key::kKeypadPlus},
    std::pair{"NumpadSubtract", pc::Key::kKeypadMinus},
    std::pair{"NumpadMultiply", pc::Key::kKeypadMultiply},
    std::pair{"NumpadDivide", pc::Key::kKeypadDivide},
    std::pair{"NumpadEnter", pc::Key::kKeypadEnter},
    std::pair{"ShiftLeft", pc::Key::kLeftShift},
    std::pair{"ShiftRight", pc::Key::kRightShift},
    std::pair{"ControlLeft", pc::Key::kLeftCtrl},
    std::pair{"ControlRight", pc::Key::kRightCtrl},
    std::pair{"AltLeft", pc::Key::kLeftAlt},
    std::pair{"AltRight", pc::Key::kRightAlt},
};

std::optional<pc::Key> letter(char32_t c) {
  if (c >= U'a' && c <= U'z') c -= U'a' - U'A';
  if (c < U'A' || c > U'Z') return std::nullopt;
  return pc::key_named(std::string(1, static_cast<char>(c)));
}

}  // namespace

HostKey host_key(std::string_view code, KeyModifiers mods, bool paused) {
  if ((code == "Enter" || code == "NumpadEnter") && mods.alt) return HostKey::kToggleFullscreen;
  // F11 and F12, with Shift, Ctrl or neither, and Ctrl with the up and down arrows are keys the
  // BIOS's AH=00h and AH=01h never report (nor DOS, which reads through them), so taking them
  // costs the programs nothing. Pause is a key the emulated keyboard does not have.
  if (code == "PrintScreen") return HostKey::kScreenshot;
  if (code == "F12" && !mods.alt && !mods.ctrl) {
    return mods.shift ? HostKey::kRecord : HostKey::kScreenshot;
  }
  if (code == "F11" && !mods.alt && !mods.ctrl) return HostKey::kInsideView;
  if (code == "Pause") return HostKey::kPause;
  if (paused && code == "Period" && !mods.ctrl && !mods.alt) return HostKey::kStep;
  if ((code == "F11" && mods.ctrl && !mods.alt) || code == "AudioVolumeMute") {
    return HostKey::kMute;
  }
  if ((code == "ArrowUp" && mods.ctrl && !mods.alt) || code == "AudioVolumeUp") {
    return HostKey::kVolumeUp;
  }
  if ((code == "ArrowDown" && mods.ctrl && !mods.alt) || code == "AudioVolumeDown") {
    return HostKey::kVolumeDown;
  }
  return HostKey::kNone;
}

std::optional<pc::Key> pc_key(std::string_view code, char32_t typed) {
  if (const auto key = letter(typed)) return key;
  // A letter key whose layout gives no Latin letter: its US letter.
  if (code.size() == 4 && code.starts_with("Key")) return letter(static_cast<char32_t>(code[3]));
  for (const auto& [name, key] : kByPlace) {
    if (name == code) return key;
  }
  return std::nullopt;
}

}  // namespace host
