#include "SimData.h"

namespace marketsim {

bool SimData::Load(const std::string &dir, std::string *)
{
    m_dir = dir;
    return true;
}

std::string SimData::ShopForHost(const std::string &) const { return {}; }

}  // namespace marketsim
