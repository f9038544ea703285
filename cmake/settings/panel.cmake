# The panel client's outside services.

# The public IP-information services asked at once by the public-address lookup, in order: "<address> <reply
# shape>", the shape naming the reply's address and country keys.
korvel_setting(IpInfoServices LIST
    "https://ipwho.is/ ip/country_code;https://api.ip.sb/geoip ip/country_code;https://ipapi.co/json/ ip/country_code;https://api.myip.com ip/cc;https://ident.me/json ip/cc;http://ip-api.com/json query/countryCode;https://ipinfo.io/json ip/country"
    "Public IP-information services: address and reply shape (address key/country key)")

# The largest subscription download the client takes: a reply that announces more, or sends more, is cut off and
# refused, so that a server cannot fill the client's memory.
korvel_setting(SubscriptionDownloadMaxBytes INT 33554432 "Largest subscription download accepted, in bytes")
