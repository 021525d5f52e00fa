#pragma once
// A compiled regular expression with the list of matches of its last run,
// handed out by 1-based numbers. Perl/ECMAScript-style patterns over UTF-8
// text, matched by Unicode characters (Boost.Regex with ICU); "\uXXXX" in a
// pattern means that code point, so "([\u4e00-\u9fa5])" matches one Chinese
// character. "." does not match a line break, as in the scripting engines
// whose patterns the program carries.
//
// Failures are results, never exceptions: a pattern that does not compile
// makes Create false; a run that gives up (too much backtracking) finds
// nothing; numbers out of range give "".

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::pathdoc {

class RegexMatcher {
 public:
  RegexMatcher();
  ~RegexMatcher();
  RegexMatcher(const RegexMatcher& other);
  RegexMatcher& operator=(const RegexMatcher& other);
  RegexMatcher(RegexMatcher&&) noexcept;
  RegexMatcher& operator=(RegexMatcher&&) noexcept;

  // Forgets the pattern and the matches.
  void Destroy();
  // A copy sharing the compiled pattern, with the same matches.
  RegexMatcher Clone() const { return *this; }
  // Compiles `pattern`; forgets the previous pattern and matches first.
  // ignoreCase: letters match either case; multiline: "^" and "$" match at
  // line breaks; global: Execute finds every match and Replace replaces every
  // match (otherwise only the first). False when the pattern does not compile.
  bool Create(std::string_view pattern, bool ignoreCase = true, bool multiline = true, bool global = true);
  // The pattern as given to Create; "" when there is none.
  std::string GetPattern() const;
  // `text` with the matches replaced. The replacement is taken literally
  // apart from "$1" to "$99" (a group), "$&" (the match), "$`" and "$'" (the
  // text before and after it) and "$$" (one "$"); a backslash is itself.
  // `text` unchanged when there is no pattern or the run gives up.
  std::string Replace(std::string_view text, std::string_view replacement) const;
  // Runs the pattern over `text` and keeps the matches; returns their number
  // (0 without a pattern or when the run gives up).
  int Execute(std::string_view text);
  // Execute for a pattern whose every match begins with `lead`, ASCII text
  // that no other character matches even ignoring case: the pattern is tried
  // only where `lead` stands, which finds the same matches without running
  // the matcher over the whole of a long text.
  // `validUtf8` says the caller knows the text to be valid UTF-8 already,
  // which spares reading megabytes once more to check it.
  int ExecuteWhereBegins(std::string_view text, std::string_view lead, bool validUtf8 = false);
  int MatchCount() const;
  // The i-th match (from 1); "" when i is out of range.
  std::string MatchText(int i) const;
  // Group j (from 1) of the i-th match; "" when unmatched or out of range.
  std::string SubMatchText(int i, int j) const;
  // Number of groups of the first match; 0 when there is no match.
  int SubMatchCount() const;

 private:
  struct Compiled;
  struct Match {
    std::string value;
    std::vector<std::string> groups;
  };
  int Run(std::string_view text, std::string_view lead, bool validUtf8);
  std::shared_ptr<const Compiled> m_regex;  // shared by copies, never changed
  std::vector<Match> m_matches;
  int m_matchCount = 0;
};

}  // namespace varnel::pathdoc
