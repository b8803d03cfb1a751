/*
 * Compares a key text with a table's key, folding a to z when both are one character and otherwise
 * requiring equality.
 */
#include "calibration/key_table.h"

namespace trimbench {

namespace {

char upper_case(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

bool is_key(std::string_view key_text, std::string_view key) {
  if (key_text.size() == 1 && key.size() == 1) {
    return upper_case(key_text[0]) == upper_case(key[0]);
  }
  return key_text == key;
}

}  // namespace trimbench
