#include "console/number_texts.h"

#include <algorithm>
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
const std::string& NumberTexts::kept(std::string_view tmpl, float value, Make make) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const auto same = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& kept) {
    return kept.made && kept.value_bits == bits && kept.tmpl == tmpl;
  });
  if (same != kept_.end()) {
    return same->text;
  }
  std::string text = make();
  Kept& slot = kept_[std::exchange(next_, (next_ + 1) % texts_kept)];
  slot.made = true;
  slot.value_bits = bits;
  slot.tmpl = tmpl;
  slot.text = std::move(text);
  return slot.text;
}

}  // namespace trimbench
