#pragma once
// The robot check as collection meets it: its markers (text/RobotMarkers.h)
// weighed against the listing content a page holds.

#include "core/text/RobotMarkers.h"

namespace varnel::listing {

using text::RobotCheckSign;
using text::RobotSign;

// Whether a page that shows `sign` is the robot check, given whether it holds
// listing content (an item count, a page count, item rows, an offer ID).
inline bool IsRobotCheck(RobotSign sign, bool listingContent) {
  return sign == RobotSign::Sure || (sign == RobotSign::Weak && !listingContent);
}

}  // namespace varnel::listing
