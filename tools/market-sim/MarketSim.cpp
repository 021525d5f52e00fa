#include "market-sim/MarketSim.h"

#include "market-sim/SimConnection.h"
#include "market-sim/SimData.h"
#include "market-sim/SimRoutes.h"

#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace marketsim {

namespace {

// Idle keep-alive connections are dropped after this long.
constexpr int kKeepAliveMs = 5000;
// Hanging routes and keep-alive connections each hold a thread, so the pool is
// wider than the library's default of a handful.
constexpr size_t kThreads = 48;
// Connections that may wait to be accepted: more than a whole run opens at
// once (the kernel caps it at net.core.somaxconn).
constexpr int kListenBacklog = SOMAXCONN;

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string HostWithoutPort(const std::string &host)
{
    std::string h = Lower(host);
    if (!h.empty() && h.front() == '[') {  // [::1]:port
        auto close = h.find(']');
        return close == std::string::npos ? h : h.substr(0, close + 1);
    }
    auto colon = h.find(':');
    return colon == std::string::npos ? h : h.substr(0, colon);
}

}  // namespace

std::string GeneralBase(const SimContext &sim)
{
    return "http://127.0.0.1:" + std::to_string(sim.Port());
}

class MarketSim::Impl final : public SimContext {
public:
    explicit Impl(SimOptions options) : m_options(std::move(options)) {}
    ~Impl() override { Stop(); }

    bool Start();
    void Stop();

    bool Pause(int ms) const override;
    int Port() const override { return m_port; }
    const SimData &Data() const override { return m_data; }
    int Shift() const override { return m_options.shift; }
    const std::string &PresetFile() const override { return m_options.presetFile; }
    void CountPresetBytes(std::size_t bytes) const override { m_presetBytes += bytes; }
    std::uint64_t PresetBytes() const { return m_presetBytes; }
    const std::string &SecurityCheckHost() const override { return m_securityHost; }

    std::vector<LoggedRequest> Log() const
    {
        std::lock_guard lock(m_logMutex);
        return m_log;
    }
    void ClearLog()
    {
        std::lock_guard lock(m_logMutex);
        m_log.clear();
        m_peakAnswering = m_answering.load();
    }
    int PeakAnswering() const { return m_peakAnswering; }

    std::string m_error;

private:
    // The parser of the HTTP library on connections of our own: the library
    // reads each request from a SimConnection, which keeps the raw head and lets
    // routes misbehave on purpose.
    class Server final : public httplib::Server {
    public:
        explicit Server(Impl &impl) : m_impl(impl) {}

    private:
        bool process_and_close_socket(int sock) override;
        Impl &m_impl;
    };

    void Serve(const httplib::Request &req, httplib::Response &res);
    void AddLog(std::string line, std::string cookie)
    {
        std::lock_guard lock(m_logMutex);
        m_log.push_back({std::move(line), std::move(cookie)});
    }

    SimOptions m_options;
    std::string m_securityHost;
    SimData m_data;
    std::unique_ptr<Server> m_server;
    std::thread m_listener;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_stopMutex;
    mutable std::condition_variable m_stopCv;
    mutable std::mutex m_logMutex;
    mutable std::atomic<std::uint64_t> m_presetBytes{0};
    // Requests being answered now, and the most at once.
    std::atomic<int> m_answering{0};
    std::atomic<int> m_peakAnswering{0};
    std::vector<LoggedRequest> m_log;
};

bool MarketSim::Impl::Start()
{
    if (m_server) return true;
    std::string dataDir = m_options.dataDir.empty() ? std::string(MARKET_SIM_DEFAULT_DATA) : m_options.dataDir;
    if (!m_data.Load(dataDir, &m_error)) return false;
    // The client rebuilds 7-character keys and 10-character secrets; shifts
    // outside 1..8 cannot be given back by its rule.
    if (m_options.presetFile.empty() && (m_options.shift < 1 || m_options.shift > 8)) {
        m_error = "shift must be between 1 and 8";
        return false;
    }
    m_securityHost = HostWithoutPort(m_options.securityCheckHost);

    m_stopping = false;
    m_server = std::make_unique<Server>(*this);
    m_server->new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    // An answer goes out as a head and a body in two writes; without this the
    // body of a second request on a kept-alive connection waits for the
    // client's delayed acknowledgement (40 ms), which no web server shows.
    m_server->set_tcp_nodelay(true);
    // The library listens with a backlog of 5: a run opening dozens of
    // connections at once would see some dropped and retried a second later.
    // Its listening socket is kept here so that the backlog can be widened
    // once it is bound (listen() again on a listening socket only resizes it).
    int listening = -1;
    m_server->set_socket_options([&listening](int sock) {
        httplib::default_socket_options(sock);
        listening = sock;
    });
    auto handler = [this](const httplib::Request &req, httplib::Response &res) { Serve(req, res); };
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);
    m_server->Put(".*", handler);
    m_server->Patch(".*", handler);
    m_server->Delete(".*", handler);
    m_server->Options(".*", handler);

    if (m_options.port > 0) {
        if (!m_server->bind_to_port("127.0.0.1", m_options.port)) {
            m_error = "cannot listen on 127.0.0.1:" + std::to_string(m_options.port);
            m_server.reset();
            return false;
        }
        m_port = m_options.port;
    } else {
        m_port = m_server->bind_to_any_port("127.0.0.1");
        if (m_port <= 0) {
            m_error = "cannot listen on 127.0.0.1";
            m_server.reset();
            return false;
        }
    }
    m_server->set_socket_options(httplib::default_socket_options);
    if (listening < 0 || ::listen(listening, kListenBacklog) != 0) {
        m_error = "cannot widen the listening backlog of 127.0.0.1:" + std::to_string(m_port);
        m_server.reset();
        return false;
    }
    // The socket listens from here on; connections wait in its backlog until
    // the accept loop runs.
    m_listener = std::thread([this] { m_server->listen_after_bind(); });
    // Wait for the accept loop, so that Stop() can always end it.
    while (!m_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void MarketSim::Impl::Stop()
{
    if (!m_server) return;
    {
        std::lock_guard lock(m_stopMutex);
        m_stopping = true;
    }
    m_stopCv.notify_all();
    m_server->stop();
    if (m_listener.joinable()) m_listener.join();
    m_server.reset();
}

bool MarketSim::Impl::Pause(int ms) const
{
    std::unique_lock lock(m_stopMutex);
    return !m_stopCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping.load(); });
}

bool MarketSim::Impl::Server::process_and_close_socket(int sock)
{
    SimConnection conn(sock, m_impl.m_stopping);
    SetCurrentConnection(&conn);
    while (!m_impl.m_stopping && conn.WaitForRequest(kKeepAliveMs)) {
        conn.ClearRecord();
        bool closed = false;
        bool ok = process_request(conn, false, closed, {});
        if (!ok || closed || conn.Hijacked()) break;
    }
    SetCurrentConnection(nullptr);
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return true;
}

void MarketSim::Impl::Serve(const httplib::Request &req, httplib::Response &res)
{
    struct Answering {
        explicit Answering(Impl &impl) : m_impl(impl)
        {
            const int now = ++m_impl.m_answering;
            int peak = m_impl.m_peakAnswering;
            while (now > peak && !m_impl.m_peakAnswering.compare_exchange_weak(peak, now)) {
            }
        }
        ~Answering() { --m_impl.m_answering; }
        Impl &m_impl;
    } answering(*this);
    SimConnection *conn = CurrentConnection();
    std::string head = conn ? conn->Record() : std::string();
    auto end = head.find("\r\n\r\n");
    if (end != std::string::npos) head.resize(end + 4);
    RouteRequest route{req, HostWithoutPort(req.get_header_value("Host")), std::move(head)};

    std::string shop;
    bool security = !m_securityHost.empty() && route.host == m_securityHost;
    if (!security) shop = m_data.ShopForHost(route.host);
    bool shopRoute = !shop.empty() && (req.path == "/search.htm" || req.path.rfind("/page/", 0) == 0);
    AddLog(security || shopRoute ? route.host + req.target : req.target, req.get_header_value("Cookie"));

    if (m_options.latencyMs > 0 && !Pause(m_options.latencyMs)) {
        if (conn) conn->Hijack();
        return;
    }
    if (security) {
        ServeSecurityPage(*this, route, res);
        return;
    }
    if (shopRoute && ServeShopRoute(*this, shop, route, res)) return;
    if (ServePictureFaultRoute(*this, route, res)) return;
    if (ServeFaultRoute(*this, route, res) || ServePresetRoute(*this, route, res) ||
        ServeGatewayRoute(*this, route, res) || ServePictureRoute(*this, route, res) ||
        ServeItemPageTodayRoute(*this, route, res) || ServeTodayRoute(*this, route, res) ||
        ServeItemPageRoute(*this, route, res) ||
        ServeSignInRoute(*this, route, res))
        return;
    res.status = 404;
    res.set_content("not found: " + req.path + "\n", "text/plain");
}

MarketSim::MarketSim(SimOptions options) : m_impl(std::make_unique<Impl>(std::move(options))) {}
MarketSim::~MarketSim() = default;
bool MarketSim::Start()
{
    return m_impl->Start();
}
std::string MarketSim::LastError() const
{
    return m_impl->m_error;
}
int MarketSim::Port() const
{
    return m_impl->Port();
}
std::string MarketSim::BaseUrl() const
{
    return GeneralBase(*m_impl);
}
void MarketSim::Stop()
{
    m_impl->Stop();
}
std::vector<std::string> MarketSim::RequestLog() const
{
    std::vector<std::string> lines;
    for (const LoggedRequest &request : m_impl->Log()) lines.push_back(request.line);
    return lines;
}
std::vector<LoggedRequest> MarketSim::LoggedRequests() const
{
    return m_impl->Log();
}
void MarketSim::ClearRequestLog()
{
    m_impl->ClearLog();
}
std::uint64_t MarketSim::PresetBytesSent() const
{
    return m_impl->PresetBytes();
}
int MarketSim::PeakRequestsAtOnce() const
{
    return m_impl->PeakAnswering();
}

}  // namespace marketsim
