// The count in words: the tooltip's second line, which is all a screen
// reader (or a user who cannot make out the icon's digits) has of it.
#pragma once

#include <string>

namespace tarmolin {

// "mniej niż minuta" for 0 (the icon's "<1"), else the digits and the
// Polish form of "minute" their number takes: 1 minuta, 2 minuty,
// 5 minut, 22 minuty, 112 minut.
std::string CountWords(double count);

}  // namespace tarmolin
