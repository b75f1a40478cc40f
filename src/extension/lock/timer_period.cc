#include "extension/lock/timer_period.h"

#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <memory>

namespace extension {
namespace {

constexpr std::chrono::duration<double> kLongestPeriod = std::chrono::hours(24 * 366);

struct LocaleDeleter {
  void operator()(locale_t locale) const { ::freelocale(locale); }
};

// The "C" locale whatever the process's locale is, so that "0.5" is a half everywhere.
locale_t cLocale() {
  static const std::unique_ptr<std::remove_pointer_t<locale_t>, LocaleDeleter> locale(
      ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr)));
  return locale.get();
}

}  // namespace

std::optional<std::chrono::milliseconds> readTimerPeriod(const std::optional<std::string>& text,
                                                         std::chrono::duration<double> unit) {
  if (!text || text->empty() || text->find_first_of("xX") != std::string::npos) {
    return std::nullopt;
  }
  char* end = nullptr;
  const double value = ::strtod_l(text->c_str(), &end, cLocale());
  if (end != text->c_str() + text->size() || !std::isfinite(value) || value <= 0) {
    return std::nullopt;
  }
  const std::chrono::duration<double> period = value * unit;
  if (period > kLongestPeriod) {
    return std::nullopt;
  }
  // At least a millisecond: a tiny positive value still arms the timer.
  return std::max(std::chrono::milliseconds(1),
                  std::chrono::duration_cast<std::chrono::milliseconds>(period));
}

}  // namespace extension
