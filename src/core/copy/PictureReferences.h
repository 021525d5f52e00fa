#pragma once
// The references a description makes to its pictures, found in one reading
// of the text and rewritten in one rebuild.
//
// The two passes over a description's pictures (image tags, then background
// attributes) point each picture's reference at its local file, or empty it.
// A reference is the address with the quotes around it, "\"http://…\"", and
// it is replaced wherever it stands in the text, ignoring ASCII case, so
// that an address which begins another one ("…/p.jpg" and "…/p.jpg.png")
// never changes the other's reference. Replacing it through the whole text
// once per picture costs a copy of the text per picture, megabytes each; here
// every quoted web address is found once, the replacements are gathered, and
// the text is written once with all of them in place.
//
// The rebuild gives exactly what the replacements one after another give when
// the text is valid UTF-8, every run of quotes in it is of even length (what
// the cleaning makes: each quote doubled), no address found holds a quote and
// no replacement holds one. Then references never share a quote, a
// replacement can make no new reference, and the second pass finds the
// background addresses it found before the first pass, less those the first
// pass replaced, unless a replaced address held the lead of a background
// attribute (SecondPassKnown). Where that does not hold, Exact() says so and
// the caller replaces one reference at a time.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace varnel::copy {

// The picture addresses (the part after "http://") the two passes find in a
// description as it stands: group 1 of each image-tag match and of each
// background match, in the order of the text.
struct DescriptionAddresses {
  std::vector<std::string> images;
  std::vector<std::string> backgrounds;
  bool validUtf8 = false;  // the description was valid UTF-8
};

class ReferenceRewrite {
 public:
  // Reads `description` once. It must stay alive and unchanged until ApplyTo.
  ReferenceRewrite(std::string_view description, const DescriptionAddresses& found);

  // True when one rebuild gives what the replacements one at a time give
  // (replacements without quotes assumed).
  bool Exact() const { return m_exact; }
  // True when the references to `addressPart` were given a replacement.
  bool Replaced(std::string_view addressPart) const;
  // Every reference to "http://" + `addressPart` becomes `with` between its
  // quotes; nothing when an earlier replacement took them already.
  void Replace(std::string_view addressPart, std::string_view with);
  // True when the first pass's replacements leave the second pass's matches
  // as they were found (less those replaced): no replaced reference holds
  // the lead of a background attribute ("…bac…"), where a match could have
  // begun, or been hidden by one that began there.
  bool SecondPassKnown() const;
  // The background addresses the second pass finds once the first pass has
  // replaced what it replaced (when SecondPassKnown).
  std::vector<std::string> BackgroundsLeft(const DescriptionAddresses& found) const;
  // Rewrites `description` (the text given at construction) with every
  // replacement in place.
  void ApplyTo(std::string& description) const;

 private:
  struct Reference {
    size_t offset;  // of the address, behind its opening quote
    size_t length;  // up to the closing quote
  };
  std::string_view m_text;
  bool m_exact = false;
  std::vector<Reference> m_references;
  // By address part in lower case.
  std::unordered_map<std::string, std::string> m_replacements;
};

}  // namespace varnel::copy
