#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <type_traits>

namespace trimbench {

// Whether a key text is the key that a table names. Every letter key of the calibration
// programs acts in either case, so a letter stands for both; this is the one place where case
// is folded. Any other key text, an extended key's two characters among them, must be the same
// to the letter.
constexpr bool is_key(std::string_view key_text, std::string_view key) {
  const auto upper_case = [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  };
  if (key_text.size() == 1 && key.size() == 1) {
    return upper_case(key_text[0]) == upper_case(key[0]);
  }
  return key_text == key;
}

// A key and what it does to what it acts on: a program's state record, or the whole program.
template <typename Target>
struct KeyBinding {
  std::string_view key;
  void (*act)(Target& target);
};

// The keys a table names, in its order, for the help that lists them.
template <typename Target, std::size_t count>
constexpr std::array<std::string_view, count> keys_of(
    const std::array<KeyBinding<Target>, count>& table) {
  std::array<std::string_view, count> keys{};
  for (std::size_t row = 0; row < count; ++row) {
    keys[row] = table[row].key;
  }
  return keys;
}

// Runs the action of each row whose key the key text is, in the order of the table.
template <typename Target>
void run_key_table(std::span<const KeyBinding<std::type_identity_t<Target>>> keys,
                   std::string_view key_text, Target& target) {
  for (const KeyBinding<Target>& row : keys) {
    if (is_key(key_text, row.key)) {
      row.act(target);
    }
  }
}

}  // namespace trimbench
