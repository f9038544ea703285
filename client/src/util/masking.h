#pragma once

// Masking of addresses and host names in every text that may reach a person: log lines, exported logs and the
// remote end of a live connection. Pure functions of one text; the mask token is "****".

#include <QString>

namespace korvel::utils {

// Domains of the DNS log forms, public IPv4 addresses (private and loopback ranges stay readable), bracketed
// IPv6 addresses, URLs and the remaining dotted names, in that order.
QString filterSensitiveDomains(const QString& text);
// Every http(s) URL replaced by "****"; only looked for when the text contains "http".
QString filterUrls(const QString& text);
// "example.org:443" -> "****.org:443", "[2001:db8::1]:443" -> "[2001:****:****:****]:443".
QString maskRemoteTarget(const QString& target);

} // namespace korvel::utils
