/*
 * Hands out the text of a number from a small ring of kept texts and makes it only when none
 * matches. item and formatted pass a template and a maker to kept, which searches the slots and
 * falls back to keep; keep overwrites the text made longest ago. A returned reference points into
 * a slot, so its text changes once that slot is reused.
 */
#include "console/number_texts.h"

#include <bit>
#include <utility>

#include "text/number_text.h"

namespace trimbench {

const std::string& NumberTexts::item(float value) {
  return kept({}, value, [value] { return format_free(value) + ' '; });
}

const std::string& NumberTexts::formatted(std::string_view tmpl, float value) {
  return kept(tmpl, value, [tmpl, value] { return format_template(tmpl, value); });
}

template <typename Make>
const std::string& NumberTexts::keep(std::string_view tmpl, std::uint32_t value_bits, Make make) {
  // Made before any slot is touched: if make throws, the ring stays as it was.
  std::string text = make();
  const std::size_t slot = std::exchange(next_, (next_ + 1) % texts_kept);
  Kept& kept = kept_[slot];
  kept.made = true;
  kept.value_bits = value_bits;
  kept.tmpl = tmpl;
  kept.text = std::move(text);
  after_found_ = (slot + 1) % texts_kept;
  return kept.text;
}

// A pass prints its numbers in the order the last one did, so the search starts after the text
// found last.
template <typename Make>
const std::string& NumberTexts::kept(std::string_view tmpl, float value, Make make) {
  // Comparing bits lets a NaN match itself, which == would not.
  const auto bits = std::bit_cast<std::uint32_t>(value);
  for (std::size_t tried = 0, slot = after_found_; tried < texts_kept;
       ++tried, slot = (slot + 1) % texts_kept) {
    const Kept& kept = kept_[slot];
    if (kept.made && kept.value_bits == bits && kept.tmpl == tmpl) {
      after_found_ = (slot + 1) % texts_kept;
      return kept.text;
    }
  }
  return keep(tmpl, bits, make);
}

}  // namespace trimbench
