#pragma once
// Picture sources an offer may not bring into a package. A package names the
// pictures this run saved by "file://" addresses, and the shop assistant that
// imports it reads those files from the user's disk; a description that
// names a local file itself ("file:///etc/passwd", "C:\..."), a script or
// inline data would have the assistant read or run what the offer chose.

#include <string>
#include <string_view>

namespace varnel::copy {

// True for a picture source that may stay in a description: an http or https
// address (letters in either case), or a network-path address ("//host/...")
// that the page's own scheme completes. Blanks around it are not counted.
bool IsWebPictureSource(std::string_view source);

// The cleaned description `text` (attribute quotes doubled) with every
// picture source that is not a web address emptied: the values of the src,
// lowsrc, dynsrc and background attributes of every tag, and the address of
// each CSS url(...) inside a tag. The tags themselves and all other text stay.
std::string RemoveForeignPictureSources(std::string_view text);
std::string RemoveForeignPictureSources(std::string&& text);

}  // namespace varnel::copy
