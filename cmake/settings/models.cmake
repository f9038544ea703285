# Defaults of the stored configuration and of the core configuration patch.

korvel_setting(DefaultTestUrl STRING "http://www.gstatic.com/generate_204"
    "Default delay-test URL: answers every request with status 204 and an empty body")

# The head of the default system-proxy bypass list, in this order: a Q&A site, its image domain, an online shop,
# a speech-input API host, the shop's image domain, a video site, the video site under a second TLD, its image
# domain. The first five are written without a dot after the star, the last three with one.
korvel_setting(BypassConsumerPatterns LIST
    "*zhihu.com;*zhimg.com;*jd.com;100ime-iat-api.xfyun.cn;*360buyimg.com;*.bilibili.com;*.bilibili.cn;*.hdslb.com"
    "The eight consumer-site patterns at the head of the default bypass list")

korvel_setting(GeoUrlMmdb STRING "https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/geoip.metadb"
    "Default download URL of the MMDB geo data file")
korvel_setting(GeoUrlAsn STRING "https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/GeoLite2-ASN.mmdb"
    "Default download URL of the ASN geo data file")
korvel_setting(GeoUrlGeoip STRING "https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/geoip.dat"
    "Default download URL of the GeoIP data file")
korvel_setting(GeoUrlGeosite STRING "https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/geosite.dat"
    "Default download URL of the GeoSite data file")

korvel_setting(DnsDohDnspod STRING "https://doh.pub/dns-query" "DNS-over-HTTPS endpoint of DNSPod")
korvel_setting(DnsDohAlidns STRING "https://dns.alidns.com/dns-query" "DNS-over-HTTPS endpoint of AliDNS")
korvel_setting(DnsFallbackTls LIST "tls://8.8.4.4;tls://1.1.1.1"
    "Default DNS fallback servers: a Google Public DNS address, then the Cloudflare resolver, over TLS")
korvel_setting(DnsFakeIpFilterImHost STRING "localhost.ptlogin2.qq.com"
    "Login host of an instant-messaging service kept out of fake-IP answers")
korvel_setting(DnsPolicySearchHost STRING "www.baidu.com"
    "Search-engine host answered by 114.114.114.114 in the default name-server policy")
korvel_setting(DnsPolicyCompanyPattern STRING "+.internal.example.com"
    "Example internal company domain answered by 10.0.0.1 in the default name-server policy")
korvel_setting(DnsFallbackFilterDomains LIST "+.google.com;+.facebook.com;+.youtube.com"
    "Domains of a search engine, a social network and a video site that always go to the fallback servers")
