/*
 * Finds offer objects in the object literals of a page's scripts without running any script.
 * FindEmbeddedOffers hands each script's content range to a ScriptScan, which walks the text
 * character by character and steps over strings, comments, template and regular expression
 * literals. It keeps a stack of frames, one per open '{' or '[', and notes id, title and price
 * members in the innermost object. When an object closes with an id and a title and holds no inner
 * offer, it is emitted, and every enclosing frame is marked so list containers are not emitted
 * too. FirstEmbeddedOfferId is a separate plain text search over the whole page.
 */
#include "core/listing/EmbeddedOffers.h"

#include <algorithm>
#include <cstdint>

#include "core/listing/PageMarkup.h"
#include "core/text/TextRoutines.h"

namespace varnel::listing {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
bool IsWordStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; }
bool IsWordChar(char c) { return IsWordStart(c) || IsDigit(c); }

bool AllDigits(std::string_view text) {
  // Non-empty and at most 20 digits; a longer run of digits is not taken as an ID.
  return !text.empty() && text.size() <= 20 && std::all_of(text.begin(), text.end(), IsDigit);
}

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of a string literal's body (between its quotes), escapes decoded.
std::string DecodeStringBody(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  for (size_t i = 0; i < body.size(); ++i) {
    // A lone backslash at the very end of the body is kept as it is.
    if (body[i] != '\\' || i + 1 >= body.size()) {
      out += body[i];
      continue;
    }
    const char e = body[++i];
    switch (e) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'v':
        out += '\v';
        break;
      case 'x':
        // Needs two hex digits; the code point is written as UTF-8, so "\x41" gives "A". Without
        // two digits only the 'x' is kept and the backslash is dropped.
        if (i + 2 < body.size() && HexValue(body[i + 1]) >= 0 && HexValue(body[i + 2]) >= 0) {
          AppendUtf8(out, uint32_t(HexValue(body[i + 1]) * 16 + HexValue(body[i + 2])));
          i += 2;
        } else {
          out += e;
        }
        break;
      case 'u': {
        uint32_t cp = 0;
        size_t n = 0;
        // With fewer than four hex digits only the 'u' is kept; the digits that were read are
        // copied as plain characters on later turns of the loop.
        while (n < 4 && i + 1 + n < body.size() && HexValue(body[i + 1 + n]) >= 0)
          cp = cp * 16 + uint32_t(HexValue(body[i + 1 + n++]));
        if (n < 4) {
          out += e;
          break;
        }
        i += 4;
        // A surrogate pair written as two escapes.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 6 < body.size() && body[i + 1] == '\\' && body[i + 2] == 'u') {
          uint32_t low = 0;
          size_t m = 0;
          while (m < 4 && i + 3 + m < body.size() && HexValue(body[i + 3 + m]) >= 0)
            low = low * 16 + uint32_t(HexValue(body[i + 3 + m++]));
          if (m == 4 && low >= 0xDC00 && low < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            i += 6;
          }
        }
        AppendUtf8(out, cp);
        break;
      }
      case '\r':
      case '\n':
        break;  // a line continuation
      // Any other escaped character, such as a quote or a backslash, stands for itself.
      default:
        out += e;
        break;
    }
  }
  return out;
}

// Words after which a '/' begins a regular expression literal.
bool ExpectsOperandAfter(std::string_view word) {
  // After these words Step sets m_last to '(', which RegexMayStart accepts, so a following '/' is
  // read as a regular expression and not as division.
  static constexpr std::string_view kWords[] = {"return", "typeof", "case", "in",   "of", "delete",
                                                "void",   "throw",  "new",  "else", "do"};
  return std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords);
}

// Reads the object literals of one script. `m_last` is the last significant
// character: where it opens an object or follows a member (',' or '{'), a name
// followed by ':' is a member name; where it expects an operand, '/' begins a
// regular expression.
class ScriptScan {
 public:
  // m_s is cut at the script's end, but offsets stay page offsets, so Frame::start and
  // EmbeddedOffer::position point into the page.
  ScriptScan(std::string_view page, TextRange range, std::vector<EmbeddedOffer>& out)
      : m_s(page.substr(0, range.end)), m_i(range.begin), m_out(out) {}

  void Run() {
    while (m_i < m_s.size()) Step();
  }

 private:
  // One open '{' (object true) or '['. idRank is the rank of the name that gave id, so that a more
  // specific ID name can replace a less specific one.
  struct Frame {
    bool object = false;
    size_t start = 0;
    int idRank = 0;
    std::string id, title, price;
    bool holdsOffers = false;
  };

  // Frames kept at most; deeper literals are only counted, so a page of
  // nothing but '{' cannot take memory beyond this.
  static constexpr size_t kMaxDepth = 256;

  // Every branch moves m_i forward by at least one character, so Run always ends. m_last is 'v'
  // after a finished value, which makes a following '/' division.
  void Step() {
    const char c = m_s[m_i];
    if (IsBlank(c)) {
      ++m_i;
    } else if (c == '"' || c == '\'') {
      const std::string_view body = StringBody();
      if (MemberFollows()) {
        ReadMember(body);
      } else {
        m_last = 'v';
      }
    } else if (c == '`') {
      SkipTemplate();
      m_last = 'v';
    } else if (c == '/' && m_i + 1 < m_s.size() && (m_s[m_i + 1] == '/' || m_s[m_i + 1] == '*')) {
      SkipComment();
    } else if (c == '/' && RegexMayStart()) {
      SkipRegex();
      m_last = 'v';
    } else if (IsWordStart(c)) {
      const size_t start = m_i;
      while (m_i < m_s.size() && IsWordChar(m_s[m_i])) ++m_i;
      const std::string_view word = m_s.substr(start, m_i - start);
      if (MemberFollows()) {
        ReadMember(word);
      } else {
        m_last = ExpectsOperandAfter(word) ? '(' : 'v';
      }
    } else if (IsDigit(c)) {
      while (m_i < m_s.size() && (IsWordChar(m_s[m_i]) || m_s[m_i] == '.')) ++m_i;
      m_last = 'v';
    } else if (c == '{' || c == '[') {
      Open(c == '{');
      m_last = c;
      ++m_i;
    } else if (c == '}' || c == ']') {
      Close();
      m_last = '}';
      ++m_i;
    } else {
      m_last = c;
      ++m_i;
    }
  }

  // False while frames overflow, so members of literals deeper than kMaxDepth are not recorded.
  bool InObject() const { return m_overflow == 0 && !m_stack.empty() && m_stack.back().object; }

  // After a name at m_i: whether a ':' follows and the name is a member name.
  // On true, m_i is behind the ':'.
  bool MemberFollows() {
    // A name counts as a member name only right after '{' or ',', so the ':' of a conditional
    // expression such as "a ? b : c" is not taken for a member.
    if (!InObject() || (m_last != '{' && m_last != ',')) return false;
    size_t j = m_i;
    while (j < m_s.size() && IsBlank(m_s[j])) ++j;
    if (j >= m_s.size() || m_s[j] != ':') return false;
    m_i = j + 1;
    return true;
  }

  // The body of the string literal at m_i; m_i moves behind it. A literal
  // that meets a line break or the end of the script ends there.
  std::string_view StringBody() {
    const char quote = m_s[m_i++];
    const size_t start = m_i;
    while (m_i < m_s.size() && m_s[m_i] != quote && m_s[m_i] != '\n') {
      // A backslash skips the next character, so an escaped quote does not end the literal.
      if (m_s[m_i] == '\\') ++m_i;
      ++m_i;
    }
    // The backslash skip can pass the end by one.
    m_i = std::min(m_i, m_s.size());
    const std::string_view body = m_s.substr(start, m_i - start);
    // Steps over the closing quote, or over the line break that ended the literal.
    if (m_i < m_s.size()) ++m_i;
    return body;
  }

  // A member's value: strings and numbers are read here, anything else is
  // left for Step (an object or array opens a frame of its own).
  void ReadMember(std::string_view name) {
    while (m_i < m_s.size() && IsBlank(m_s[m_i])) ++m_i;
    // m_last stays ':' when the value is neither a string nor a number, so a regular expression
    // value is still recognised and the next name is not read as a member.
    m_last = ':';
    if (m_i >= m_s.size()) return;
    const char c = m_s[m_i];
    if (c == '"' || c == '\'') {
      Record(name, DecodeStringBody(StringBody()), true);
      m_last = 'v';
    } else if (IsDigit(c) || c == '-') {
      const size_t start = m_i++;
      while (m_i < m_s.size() && (IsWordChar(m_s[m_i]) || m_s[m_i] == '.' || m_s[m_i] == '+' || m_s[m_i] == '-')) ++m_i;
      Record(name, std::string(m_s.substr(start, m_i - start)), false);
      m_last = 'v';
    }
  }

  void Record(std::string_view name, const std::string& value, bool quoted) {
    Frame& frame = m_stack.back();
    const std::string key = text::AsciiLower(name);
    // Ranks: offerId 3, infoId 2, id 1; only a higher rank replaces. For example,
    // {"id":"5","offerId":"77"} keeps 77 whatever the order of the members. An unquoted number can
    // be an ID, but only a quoted string can be a title. The first title and the first price above
    // 0 are kept.
    int rank = key == "offerid" ? 3 : key == "infoid" ? 2 : key == "id" ? 1 : 0;
    if (rank > frame.idRank && AllDigits(value)) {
      frame.id = value;
      frame.idRank = rank;
    } else if ((key == "title" || key == "subject") && quoted && frame.title.empty()) {
      frame.title = TrimBlanks(PlainText(value));
    } else if (key == "price" && frame.price.empty() && text::NumberValue(value) > 0) {
      frame.price = text::Trim(value);
    }
  }

  void Open(bool object) {
    // Once one open is over the limit, every further open is counted too. Close then counts down
    // first, so the frames stay in step with the braces.
    if (m_overflow > 0 || m_stack.size() >= kMaxDepth) {
      ++m_overflow;
      return;
    }
    Frame frame;
    frame.object = object;
    frame.start = m_i;
    m_stack.push_back(std::move(frame));
  }

  void Close() {
    if (m_overflow > 0) {
      --m_overflow;
      return;
    }
    // A stray closer with no open frame is ignored.
    if (m_stack.empty()) return;
    Frame frame = std::move(m_stack.back());
    m_stack.pop_back();
    // Arrays are never emitted, nor any object that lacks an ID or a title. An object that already
    // holds an offer is a list, even when it has an ID of its own.
    if (!frame.object || frame.holdsOffers || frame.id.empty() || frame.title.empty()) return;
    m_out.push_back(EmbeddedOffer{frame.start, frame.id, frame.title, frame.price});
    // Marks every enclosing frame, not just the parent, so that no container at any depth is
    // emitted.
    for (Frame& outer : m_stack) outer.holdsOffers = true;
  }

  void SkipTemplate() {
    ++m_i;
    while (m_i < m_s.size() && m_s[m_i] != '`') m_i += m_s[m_i] == '\\' ? 2 : 1;
    m_i = std::min(m_i + 1, m_s.size());
  }

  void SkipComment() {
    if (m_s[m_i + 1] == '/') {
      const size_t end = m_s.find('\n', m_i);
      // A line comment stops at its line break; Step then reads the break as blank space.
      m_i = end == std::string_view::npos ? m_s.size() : end;
    } else {
      const size_t end = m_s.find("*/", m_i + 2);
      m_i = end == std::string_view::npos ? m_s.size() : end + 2;
    }
  }

  bool RegexMayStart() const {
    // ')' and the value mark 'v' are not in this list, so a '/' after them is division.
    static constexpr std::string_view kBefore = "(,=:[!&|?{};+-*%<>~^}";
    return kBefore.find(m_last) != std::string_view::npos;
  }

  void SkipRegex() {
    bool inClass = false;
    // The literal ends at a '/' outside a character class or at a line break; the flags after it
    // are skipped as word characters.
    for (++m_i; m_i < m_s.size() && m_s[m_i] != '\n'; ++m_i) {
      const char c = m_s[m_i];
      if (c == '\\') {
        ++m_i;
      } else if (c == '[') {
        inClass = true;
      } else if (c == ']') {
        inClass = false;
      } else if (c == '/' && !inClass) {
        ++m_i;
        break;
      }
    }
    while (m_i < m_s.size() && IsWordChar(m_s[m_i])) ++m_i;  // flags
  }

  std::string_view m_s;
  size_t m_i;
  std::vector<EmbeddedOffer>& m_out;
  std::vector<Frame> m_stack;
  size_t m_overflow = 0;
  char m_last = ';';
};

}  // namespace

std::vector<EmbeddedOffer> FindEmbeddedOffers(std::string_view page) {
  std::vector<EmbeddedOffer> offers;
  // Offers are pushed when their object closes. Sorting by start position, stable for equal
  // positions, puts them in page order.
  for (const TextRange& range : ElementContents(page, "script")) ScriptScan(page, range, offers).Run();
  std::stable_sort(offers.begin(), offers.end(),
                   [](const EmbeddedOffer& a, const EmbeddedOffer& b) { return a.position < b.position; });
  return offers;
}

std::string FirstEmbeddedOfferId(std::string_view page) {
  static constexpr std::string_view kKey = "\"offerId\"";
  // Searches the whole page, not just scripts. The search resumes one character after each match,
  // so overlapping keys are all tried.
  for (size_t at = page.find(kKey); at != std::string_view::npos; at = page.find(kKey, at + 1)) {
    size_t i = at + kKey.size();
    while (i < page.size() && IsBlank(page[i])) ++i;
    if (i >= page.size() || page[i] != ':') continue;
    ++i;
    while (i < page.size() && IsBlank(page[i])) ++i;
    const bool quoted = i < page.size() && page[i] == '"';
    if (quoted) ++i;
    const size_t start = i;
    while (i < page.size() && IsDigit(page[i])) ++i;
    // Skips "offerId" with no digits, or a quoted value that does not end right after its digits,
    // such as "12a".
    if (i == start || (quoted && (i >= page.size() || page[i] != '"'))) continue;
    // An unquoted number must end there, so 123.5 or 12ab is skipped.
    if (!quoted && i < page.size() && (IsWordChar(page[i]) || page[i] == '.')) continue;
    return std::string(page.substr(start, i - start));
  }
  return {};
}

}  // namespace varnel::listing
