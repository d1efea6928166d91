// The named character references of HTML 4.01, and apos, for DecodeText.
#pragma once

#include <string_view>

namespace j6 {

// The character a reference name stands for, 0 when the name is unknown. Letter case is folded for the
// lookup, so &AMP; reads like &amp;. Where HTML tells two names apart by case alone (&Eacute; and
// &eacute;) the spelling as written decides; a spelling that is neither gives the capital form.
char32_t HtmlEntityCodePoint(std::u16string_view name);

}  // namespace j6
