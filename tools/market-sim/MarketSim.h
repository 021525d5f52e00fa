#pragma once
// market-sim: the marketplace, its open-API gateway, its picture servers and
// the maker's preset service, played on 127.0.0.1 so that Varnel can be run and
// tested end to end without any outside service.
//
// Host scheme
// -----------
// One listening socket serves every role; the Host header tells them apart.
// libcurl and Chromium resolve every "*.localhost" name to loopback, so:
//   http://<shop>.localhost:PORT/...   a shop of the data set (<shop> is the
//                                      shop's name in the data set)
//   http://<securityCheckHost>:PORT/   the security-check page (any path);
//                                      "sec.localhost" by default
//   http://127.0.0.1:PORT/...          the gateway, the preset service, item
//                                      pages, pictures, fault routes (these
//                                      "general" routes answer on every host
//                                      that is not a shop route or the
//                                      security host, e.g. detail.localhost)
//
// Routes (GET unless said otherwise)
// ------
// General:
//   /logo.xml             the preset document: <logo><key appkey=".." appsecret=".."/>..</logo>
//                         holding each credential of the data set in its stored
//                         form for `shift` S: the key rotated right by S - 1
//                         characters, the secret by S, so that the client's rule
//                         (key = last 8-S + first S-1 characters, secret = last
//                         10-S + first S characters) gives them back; S is 1..8.
//                         With `presetFile`: that file's bytes as they are
//   /openapi/param2/1/cn.alibaba.open/offer.get/{appkey}?offerId=..&returnFields=..&_aop_responseFormat&_aop_signature=..
//                         the gateway (UTF-8 XML): rebuilds the signed message
//                         (the path after "/openapi/", then every parameter but
//                         _aop_signature in ascending name order, name followed
//                         by value, a bare name having an empty value) and checks
//                         _aop_signature (hex HMAC-SHA1, any letter case) with
//                         that key's secret. An error document
//                         <error_response><code/><msg>..</msg></error_response>
//                         answers an unknown key (401), a bad or missing
//                         signature (400), an unknown offer (404) or an offer
//                         the data set fails for that key (403); else the offer
//                         (XML under rsp/Responses/Response/Result/result/toReturn/;
//                         a Taobao-style offer has an item_get_response element
//                         with item/skus in front of the rsp element).
//                         Offer IDs that ask for a misbehaving reply (signed
//                         like any other): fault-big-N, an offer reply whose
//                         details pad it to N MiB (1..4096), its length
//                         announced; fault-bigchunked-N, the same without a
//                         length (chunked); fault-drip-M, a small offer reply
//                         dripped one byte every M ms
//   /offer/{id}.html      single-item page (GBK): offer_id:"{id}", and <title>subject</title>;
//                         404 for an unknown offer
//   /item.htm?id={id}     Taobao/Tmall item page (same content as /offer/{id}.html)
//   /img/[DIR/]NAME.EXT   generated pictures whose first bytes mark the type of
//                         EXT: jpg jpeg tga gif png bmp tif tiff ico iff ani webp
//                         (also NAME ending in "_.webp"; gif87*.gif is GIF87a),
//                         html (not a picture); NAME beginning with "empty": 200
//                         with an empty body; with "missing", or an unknown EXT: 404.
//                         DIR may be "taobao" or "other".
//   /img/中文/图片.jpg     a picture found only when its path is percent-encoded in GBK
//   /fault/picture/...    picture servers that drip a byte a second, announce
//                         3 GiB and send slowly, or stream without end, and
//                         pictures of /img/ after a delay (PictureFaultRoutes.cpp)
//   /seccheck             302 to http://<securityCheckHost>:PORT/query.htm?smApp=sim
//   /echo                 any method: answers text/plain holding the request
//                         head exactly as received (request line, header lines
//                         in order, blank line) followed by the request body
//   /peer                 the client's address and port as the server sees them
//                         ("127.0.0.1:PORT"): two requests on one connection
//                         give the same answer
//   /cookies/set          Set-Cookie: a=1; path=/  +  Set-Cookie: b=; path=/  +
//                         Set-Cookie: c=3; path=/   (a reader keeping non-empty
//                         values with ";" behind gets "a=1; c=3")
//   /cookies/noterm       Set-Cookie: n=9      (no ";" after the value)
//   /cookies/lower        set-cookie: low=1; path=/   (lower-case header name)
//   /fault/hang           accepts, reads the request and never answers; gives up
//                         when the client goes away or the server stops
//   /fault/cut?len=N      announces Content-Length N (default 100000), sends half
//                         of it, then closes the connection
//   /fault/drip?len=N&ms=M  Content-Length N (default 20), one byte every M ms
//                         (default 100)
//   /fault/loop           302 to /fault/loop, forever
//   /fault/big?mb=N[&chunked=1]  200 with a body of N MiB (default 5, at most
//                         4096) of "0123456789abcdef", made as it is read; with
//                         chunked=1 without announcing its length
//   /fault/status?code=N  answers status N with a short body
// Shop hosts (<shop>.localhost:PORT), pages in GBK with a GBK charset meta:
//   /page/offerlist.htm[?&pageNum=n]  the shop's listing page n (default 1) in its
//                         layout (普通, 旺铺, 店铺街 or 新天猫), with the item count
//                         (offer-count">N</em>条, or erinfo_wplist">N条</a>) and
//                         page count (<em class=page-count>P</em>页, or
//                         <b class=ui-page-s-len>P</b>) markers
//   /search.htm?...&scid=S&...&pageNum=n, /search.htm?...&catId=C&...,
//   /page/offerlist_C.htm, /page/category-C.htm   a category list (alternative
//                         shops mark its count 共搜索到<em>N</span></em>个符合条件的产品);
//                         an unknown category has the count 0 and no page count
//   a shop marked `locked` in the data set answers every page with a 302 to the
//   security-check host; one with `claimPages` shows that page
//   count on every listing page, whatever the pages hold
// Security-check host: every path answers a small page titled with the host.
// Sign-in (general routes, so on any host but the security-check host):
//   /signin.htm           the sign-in form (UTF-8); with the session cookie
//                         "simsession" the signed-in page instead
//   POST /signin.htm, or GET /signin.htm?user=NAME
//                         signs in: 303 with Set-Cookie: simsession=S; Path=/
//                         to the pass, which visits every shop host in data set
//                         order and then the general host, each answering 302
//                         with the same Set-Cookie, and ends at /signin.htm.
//                         Afterwards every host's pages receive the session.
//   /signin/pass?session=S&hop=N  one step of that pass
// Pages as the marketplace serves them today (UTF-8, on any general host):
//   /today/search/[shop=S/][robotFrom=N/]keywords=K[?&pageNum=n]  a keyword list
//                         (the settings sit in the path: the list's page addresses
//                         add "?&pageNum=n" to it, and the HTTP library refuses a
//                         second "?") drawn by scripts: shop S's offers (default putong), its
//                         perPage to a page, with the page-count marker. The offer
//                         IDs are only in the embedded data (var pageConfig =
//                         {"listOffer":[{"id":..,"offerid":..,"offerTags":[{"offerId":..}],
//                         "price":0.0,"title":"<font color=red>..</font>.."}]}); the
//                         cards link to click-tracking addresses and show the title in
//                         <span class="subject" title="..">, the price as "¥" and digits
//                         split across comment nodes. Page N and later are the robot check
//   /today/offer/{id}.html[?data=no]  item page without the offer_id marker:
//                         <title>subject - 阿里巴巴</title>, "offerId":{id} in embedded
//                         data (left out with data=no), the price as ¥<span>12</span><span>.00</span>
//   ordinary pages of today load scripts named punish, _____tmd_____ and x5secdata
//   http://robot.<anything>:PORT/...  the robot check at the requested address itself
//                         (any path): title 验证码拦截, the slider nc_1_wrapper
//
// Every response waits `latencyMs` first (and counts as being answered while
// it waits). Every request is logged, in order:
// "path?query" as sent (the request target) for general routes, and
// "host/path?query" (host without port) for shop and security-check routes,
// together with the Cookie header it carried.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace marketsim {

struct SimOptions {
    std::string dataDir;     // data set folder; empty: the built-in sample set path
    int port = 0;            // 0: any free port
    int shift = 3;           // rotation of the credentials in /logo.xml
    std::string presetFile;  // served as /logo.xml as it is, when not empty
    int latencyMs = 0;       // fixed delay before every response
    std::string securityCheckHost = "sec.localhost";
};

// One request of the log: its log line and its Cookie header (empty when none).
struct LoggedRequest {
    std::string line;
    std::string cookie;
};

class MarketSim {
public:
    explicit MarketSim(SimOptions options);
    ~MarketSim();
    MarketSim(const MarketSim &) = delete;
    MarketSim &operator=(const MarketSim &) = delete;

    // Loads the data set and starts listening on 127.0.0.1; returns when the
    // socket listens (false when the data set or the port is unusable).
    bool Start();
    // Why Start failed, for the command line.
    std::string LastError() const;
    int Port() const;
    std::string BaseUrl() const;  // "http://127.0.0.1:PORT"
    // Stops listening and ends every open connection, hanging routes included.
    void Stop();
    std::vector<std::string> RequestLog() const;
    // The same log with the Cookie header each request carried.
    std::vector<LoggedRequest> LoggedRequests() const;
    void ClearRequestLog();
    // How many bytes of the preset file (SimOptions::presetFile) went to the
    // sockets, over every request: a client that stops reading at its cap
    // leaves most of a large file unsent.
    std::uint64_t PresetBytesSent() const;
    // The most requests answered at the same moment since the start or the
    // last ClearRequestLog: a client that fetches at once, within a limit of
    // connections, shows both here.
    int PeakRequestsAtOnce() const;

    class Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace marketsim
