/*
 * Grades a page's text for the robot check: the title phrase or slider element gives Sure, a
 * listed script name gives Weak, anything else gives None.
 */
#include "core/text/RobotMarkers.h"

#include "core/text/TextRoutines.h"

namespace varnel::text {

RobotSign RobotCheckSign(std::string_view page) {
  // The sure signs are tested first, so a page showing both kinds reports Sure.
  if (TextBetween(page, "<title>", "</title>").find("验证码拦截") != std::string::npos ||
      page.find("nc_1_wrapper") != std::string_view::npos)
    return RobotSign::Sure;
  for (std::string_view marker : {"punish", "_____tmd_____", "x5secdata"})
    if (page.find(marker) != std::string_view::npos) return RobotSign::Weak;
  return RobotSign::None;
}

}  // namespace varnel::text
