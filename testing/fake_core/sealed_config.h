#pragma once

// The client's configuration files on disk (config.yaml, profiles/<id>.yaml) are sealed: the Base64 text of nonce +
// AES-256-GCM ciphertext + tag, masked byte by byte with an exclusive-or key. The real core opens them with keys it
// is built with; the stand-in has none of its own and opens them only with the keys a knob hands it (the local demo
// hands it the client's). Plain C++, no crypto library: AES-256 and GHASH are written out here (reading only, and
// only files of this machine's client, so no care is taken against timing).

#include <array>
#include <optional>
#include <string>

namespace fake_core {

struct SealKeys {
    std::array<unsigned char, 32> key{};
    std::string mask; // the exclusive-or mask; empty leaves the bytes as they are
};

// The keys from their hexadecimal texts; none unless the key is 64 hexadecimal digits and the mask an even number
// of them.
std::optional<SealKeys> sealKeysFromHex(const std::string& keyHex, const std::string& maskHex);

// The plain text of a sealed file's bytes; none when the bytes are not such a file under these keys (the tag does not
// match).
std::optional<std::string> openSealedConfig(const std::string& bytes, const SealKeys& keys);

// Base64 (standard alphabet, padding optional) into out; false at a character outside the alphabet.
bool decodeBase64(const std::string& text, std::string& out);

} // namespace fake_core
