#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace trimbench {

// The texts of the numbers a program prints. The key loops print the same values through the
// same templates on every pass, so each text is made once and kept while its value and its
// template stay as they were.
class NumberTexts {
 public:
  // The free-format text followed by one space, as print_number writes it.
  const std::string& item(float value);
  // Throws FatalError as format_template does.
  const std::string& formatted(std::string_view tmpl, float value);

 private:
  struct Kept {
    bool made = false;
    std::uint32_t value_bits = 0;  // the value exactly, -0 and every NaN apart
    std::string tmpl;              // empty for an item: a template without a field makes no text
    std::string text;
  };

  template <typename Make>
  const std::string& kept(std::string_view tmpl, float value, Make make);
  // Out of line, so that a text found pays for none of its work.
  template <typename Make>
  [[gnu::noinline]] const std::string& keep(std::string_view tmpl, std::uint32_t value_bits,
                                            Make make);

  // A pass of either program prints up to three items and three readouts.
  static constexpr std::size_t texts_kept = 8;

  std::array<Kept, texts_kept> kept_;
  std::size_t next_ = 0;         // the kept text that a new one replaces
  std::size_t after_found_ = 0;  // the kept text after the one found or made last
};

}  // namespace trimbench
