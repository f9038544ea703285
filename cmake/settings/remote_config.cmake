# The remote configuration: where the client looks for it and how its encrypted payloads are read.

# The configuration sources in rank order (index 0 is preferred and also serves the update check as its fallback
# source). An entry that begins with "http://" or "https://" is fetched over HTTP; any other entry is a DNS name
# whose TXT records carry the payload. The defaults are placeholders: a release build sets the service's own four.
korvel_setting(OssSources LIST
    "https://config.korvel.example/oss.json;https://config-backup.korvel.example/oss.json;oss.korvel.example;oss-backup.korvel.example"
    "Remote configuration sources in rank order: HTTP(S) addresses or DNS names holding the payload in TXT records")

# The DNS-over-HTTPS resolvers that read the TXT records, asked with "?name=<name>&type=TXT" and
# "accept: application/dns-json". AliDNS and DNSPod are raced; Cloudflare is asked when both fail.
korvel_setting(OssDohAliDns STRING "https://dns.alidns.com/resolve" "AliDNS JSON resolver endpoint")
korvel_setting(OssDohDnsPod STRING "https://doh.pub/dns-query" "DNSPod DNS-over-HTTPS JSON endpoint")
korvel_setting(OssDohCloudflare STRING "https://cloudflare-dns.com/dns-query" "Cloudflare DNS-over-HTTPS JSON endpoint")

# The AES-128-CBC key and initialisation vector of encrypted payloads: 16 lower-case hexadecimal characters each,
# used as their ASCII bytes. The service encrypts its published payloads with the same pair.
korvel_setting(OssAesKey STRING "861dedc95ea29238" "AES-128 key of encrypted remote configuration payloads (16 ASCII characters)")
korvel_setting(OssAesIv STRING "5e9140cc43e0586c" "AES-128-CBC initialisation vector of encrypted payloads (16 ASCII characters)")
