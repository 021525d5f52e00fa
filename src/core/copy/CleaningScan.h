#pragma once
// The thirteen replacements that clean a description, done in one scan.
//
// The steps, in their order of precedence (each one, run as a replace-all,
// would see what the earlier ones made):
//    1 "&quot;" -> "\""         6 "&amp;ldquo;" -> "“"     11 "\"" -> "\"\""
//    2 ","      -> "，"          7 "&amp;rdquo;" -> "”"     12 "_.webp" -> ""
//    3 "&lt;"   -> "<"          8 "&amp;hellip;" -> "…"    13 "https://" -> "http://"
//    4 "&gt;"   -> ">"          9 "&amp;mdash;" -> "—"
//    5 "&amp;nbsp;" -> " "     10 "\n" -> ""
// A description of megabytes would be copied once per step that finds
// something; here it is read once and written once. Why one scan gives the
// same text as the thirteen passes:
// - the needles of steps 1-9 begin with "&" or are ",", hold no other "&",
//   and none is a prefix of another, so their matches never overlap; and no
//   replacement of steps 1-9 holds a byte of any of those needles, so no step
//   makes a match for a later one. They are found in the original text.
// - steps 10 and 11 touch single bytes that steps 1-9 neither make (except
//   the quote of step 1, doubled like any other) nor hold inside a needle.
// - steps 12 and 13 can make matches for one another across removed text
//   ("http_.webps://" loses "_.webp", then reads "https://"), so they run as
//   two small automata in a row over what the first steps give, each matching
//   leftmost and without overlap as a replace-all does. Neither needle has a
//   proper prefix that is also its suffix, so a broken match never hides the
//   start of another one inside itself.

#include <string>
#include <string_view>

namespace varnel::copy {

// `details` after the thirteen cleaning steps.
std::string RunCleaningSteps(std::string_view details);
// The same steps over the text at `from` (`size` bytes) in `buffer`, written
// into `buffer` itself from its start: afterwards `buffer` holds the cleaned
// text alone. No second copy of the text is made.
void RunCleaningStepsInPlace(std::string& buffer, size_t from, size_t size);

}  // namespace varnel::copy
