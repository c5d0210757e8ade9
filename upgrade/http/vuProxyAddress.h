// Which proxy an address goes through with given settings: the stored proxy server (unless the
// bypass list names the host), or, with the preconfigured access type, the proxy the environment
// names the way libcurl reads it (http_proxy for http, https_proxy or HTTPS_PROXY for https, then
// all_proxy or ALL_PROXY; never HTTP_PROXY). Credentials written into an environment proxy address
// (http://user:pass@host:port) come with it.
#pragma once

#include "upgrade/http/vuURLParts.h"
#include "upgrade/utils/vuHTTPSettings.h"

#include <QByteArray>

#include <optional>

namespace vu {

// The proxy's address, cracked; nullopt when the address goes directly.
std::optional<TvuURLParts> ProxyFor(const QByteArray& url, const TvuHTTPProxy& proxy);

// "host:port" of a proxy, without credentials.
QByteArray ProxyDisplayName(const TvuURLParts& proxy);

// A bypass list (hosts separated by ';', ',' or blanks) as libcurl's comma-separated no-proxy
// list: "*.x" becomes "x" (libcurl matches a name and everything below it). "<local>" stands for
// host names without a dot, which libcurl cannot express: it is left out and `local` set.
QByteArray NoProxyList(const QByteArray& bypass, bool& local);

// The proxy libcurl is given for a request to `url`: nullopt leaves it to the environment
// (http_proxy, no_proxy, ...), empty means directly, else "http://server:port" with the hosts
// that go directly in `noProxy`.
std::optional<QByteArray> ProxyOption(const QByteArray& url, const TvuHTTPProxy& proxy,
                                      QByteArray& noProxy);

} // namespace vu
