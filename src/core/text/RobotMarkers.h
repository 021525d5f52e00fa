#pragma once
// The page the marketplace serves in place of the requested one when it takes
// the visitor for a robot: a slider to drag, at the requested address itself
// (not by a redirect to the security-check host). Listing pages and item pages
// meet it alike, so its markers live here, below both.

#include <string_view>

namespace varnel::text {

enum class RobotSign {
  None,
  // The check's title "验证码拦截" or its slider "nc_1_wrapper": the page is
  // the check.
  Sure,
  // Names of the check's scripts ("punish", "_____tmd_____", "x5secdata").
  // Ordinary pages load scripts of those names too, so they tell only on a
  // page that holds none of the content asked for.
  Weak,
};

// The strongest sign of the robot check that the page text shows.
RobotSign RobotCheckSign(std::string_view page);

}  // namespace varnel::text
