#pragma once

// Masking of addresses and host names in every text that may reach a person: log lines, exported logs and the
// remote end of a live connection. Pure functions of one text; the mask token is "****".

#include <QString>

namespace korvel::utils {

// What the client's log shows of a text: filterUrls, then filterSensitiveDomains.
QString maskLogText(const QString& text);
// Node share links (vmess://, vless://, ss://, ssr://, trojan://, hysteria2://, hy2://, tuic://: all but the
// scheme), the values of secret JSON members ("token", "auth_data", "access_token", "password", ..., escaped ones
// inside a JSON string too), Authorization header values and bearer tokens; then domains of the DNS log forms,
// public IPv4 addresses (private and loopback ranges stay readable), bracketed IPv6 addresses, URLs
// (percent-encoded ones too), the values of secret-looking query parameters (token=, key=, ...) and the remaining
// dotted names with the port, path and query that follow them, in that order: a subscription address shows in no
// form.
QString filterSensitiveDomains(const QString& text);
// Every http(s) URL replaced by "****"; only looked for when the text contains "http".
QString filterUrls(const QString& text);
// "example.org:443" -> "****.org:443", "[2001:db8::1]:443" -> "[2001:****:****:****]:443".
QString maskRemoteTarget(const QString& target);

} // namespace korvel::utils
