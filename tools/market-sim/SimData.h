#pragma once
// The data set market-sim serves: credentials, shops and offers, read from a
// folder of UTF-8 text files (see data/README.md).

#include <map>
#include <string>
#include <vector>

namespace marketsim {

class SimData {
public:
    bool Load(const std::string &dir, std::string *error);
    // The shop a host name stands for ("<shop>.localhost"), empty when none.
    std::string ShopForHost(const std::string &host) const;

private:
    std::string m_dir;
};

}  // namespace marketsim
