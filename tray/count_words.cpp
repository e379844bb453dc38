#include "tray/count_words.h"

#include <cmath>

#include "tray/frm_main.h"

namespace tarmolin {

namespace {

// Polish: "minuta" for one alone; "minuty" when the last digit is 2, 3 or
// 4 but the last two are not 12, 13 or 14; "minut" otherwise (0, 5 to 21,
// 25 to 31 ..., and 101, 111, 121 ...: only 1 itself is singular).
const char* MinuteForm(double n) {
  if (n == 1) return "minuta";
  const double last = std::fmod(n, 10), lastTwo = std::fmod(n, 100);
  if (last >= 2 && last <= 4 && !(lastTwo >= 12 && lastTwo <= 14)) return "minuty";
  return "minut";
}

}  // namespace

std::string CountWords(double count) {
  if (count < 1) return "mniej ni\xC5\xBC minuta";
  return CounterText(count) + " " + MinuteForm(count);
}

}  // namespace tarmolin
