#pragma once
// The parts of an address as the request engine reads them. The engine knows
// the prefix "http://" and nothing else: an address without it is read from
// its first character.

#include <string>
#include <string_view>

namespace varnel::net {

// The host of the address, lower-cased; with keepPort false a colon and port
// behind the host are dropped.
std::string UrlHost(std::string_view address, bool keepPort);

// The port of the address: 80 when the host carries none, else the decimal
// number after its first colon (0 when no digits follow).
int UrlPort(std::string_view address);

// The path and query of the address, beginning with "/"; "/" when the address
// ends right after its host.
std::string UrlPath(std::string_view address);

}  // namespace varnel::net
