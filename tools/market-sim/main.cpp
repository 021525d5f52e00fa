// market-sim: serves the marketplace, its open-API gateway, picture servers
// and the preset service on 127.0.0.1 until interrupted.

#include "market-sim/MarketSim.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

// Reads the command line into SimOptions. Each option except --help must be followed by a value.
// Without --data, it looks for an installed sample set beside the executable. It blocks the stop
// signals, starts MarketSim, prints the bound port as the only stdout line and waits for a signal
// before stopping. Exit codes are 0 after help or a stop, 2 for bad arguments and 1 when start-up
// fails.
const char kUsage[] = "Usage: market-sim [OPTIONS]\n"
                      "Plays the wholesale marketplace, its open-API gateway, its picture servers and\n"
                      "the preset service on 127.0.0.1, from a data set folder. Prints the bound port\n"
                      "as its first line, then serves until interrupted (Ctrl+C).\n"
                      "\n"
                      "Options:\n"
                      "  --port N            port to listen on (default 0: any free port)\n"
                      "  --data DIR          data set folder (default: the sample set built in)\n"
                      "  --shift S           rotation (1..8) of the credentials stored in /logo.xml;\n"
                      "                      set the client's CredentialShift to the same value (default 3)\n"
                      "  --preset FILE       serve FILE as /logo.xml exactly as it is, in place of the\n"
                      "                      data set's credentials\n"
                      "  --latency-ms N      wait N milliseconds before every response (default 0)\n"
                      "  --security-host H   host name of the security-check page (default sec.localhost)\n"
                      "  --help              show this text\n"
                      "\n"
                      "Hosts: a shop of the data set is http://<shop>.localhost:PORT/page/offerlist.htm;\n"
                      "the gateway, preset, item pages and pictures answer on http://127.0.0.1:PORT.\n";

// The whole text must be a decimal integer within [low, high], so "12x" or "" is rejected. The
// range is checked on the long before narrowing, and out is left untouched on failure.
bool NumberArg(const char *text, int low, int high, int &out)
{
    char *end = nullptr;
    long n = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || n < low || n > high) return false;
    out = static_cast<int>(n);
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    marketsim::SimOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        // Every option other than help takes a value, so a last argument with nothing after it
        // ends here even when it is unknown.
        if (i + 1 >= argc) {
            std::cerr << "market-sim: unknown option or missing value: " << arg << "\n\n" << kUsage;
            return 2;
        }
        // Consumes the value so the loop continues with the next option.
        const char *value = argv[++i];
        bool ok = true;
        if (arg == "--port")
            ok = NumberArg(value, 0, 65535, options.port);
        else if (arg == "--data")
            options.dataDir = value;
        else if (arg == "--shift")
            ok = NumberArg(value, -1000000, 1000000, options.shift);
        else if (arg == "--preset")
            options.presetFile = value;
        else if (arg == "--latency-ms")
            ok = NumberArg(value, 0, 600000, options.latencyMs);
        else if (arg == "--security-host")
            options.securityCheckHost = value;
        else {
            std::cerr << "market-sim: unknown option: " << arg << "\n\n" << kUsage;
            return 2;
        }
        if (!ok) {
            std::cerr << "market-sim: bad value for " << arg << ": " << value << "\n";
            return 2;
        }
    }
    // An installed market-sim finds its sample set beside the programs
    // (<prefix>/share/varnel/market-sim); a build uses the source tree's.
    if (options.dataDir.empty()) {
        std::error_code ec;
        // On failure ec is set and the later test fails. For example, /usr/local/bin/market-sim
        // gives /usr/local/share/varnel/market-sim, which is used only if it holds market.ini.
        // Otherwise dataDir stays empty for MarketSim to resolve.
        const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        const auto installed = exe.parent_path().parent_path() / "share" / "varnel" / "market-sim";
        if (!ec && std::filesystem::is_regular_file(installed / "market.ini", ec)) options.dataDir = installed.string();
    }

    // Block the stop signals before any thread starts, then wait for one.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    // Threads started later inherit this mask, so these signals stay pending for sigwait instead
    // of ending the process or reaching a server thread.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    marketsim::MarketSim sim(options);
    if (!sim.Start()) {
        std::cerr << "market-sim: " << sim.LastError() << "\n";
        return 1;
    }
    // endl flushes the output, so a parent reading stdout gets the port at once; the status line
    // goes to stderr to keep stdout to the port alone.
    std::cout << sim.Port() << std::endl;
    std::cerr << "market-sim: serving on " << sim.BaseUrl() << " (Ctrl+C to stop)\n";
    int signal = 0;
    // Blocks until any of the three signals arrives, then shuts down and exits 0.
    sigwait(&stopSignals, &signal);
    sim.Stop();
    return 0;
}
