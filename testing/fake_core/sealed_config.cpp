/*
 * Opens a sealed configuration: openSealedConfig() removes an optional repeating XOR mask, decodes
 * the Base64 text and hands the result to gcmOpen(), which checks the tag before it decrypts. The
 * sealed bytes are a 12-byte nonce, the body and a 16-byte tag. sealKeysFromHex() prepares the key
 * and mask beforehand. AES and the GCM hash are written out here on small byte-wise field
 * operations, and a failure at any stage gives nullopt.
 */
#include "sealed_config.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace fake_core {
namespace {

constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
using Block = std::array<std::uint8_t, 16>;

// Doubles in GF(2^8): a bit shifted out at the top is folded back as 0x1b, so 0x80 becomes 0x1b.
std::uint8_t xtime(std::uint8_t x) { return static_cast<std::uint8_t>((x << 1) ^ ((x >> 7) * 0x1b)); }

// Adds, by XOR, the doublings of a that the set bits of b select: 3 times 3 is 3 ^ 6 = 5.
std::uint8_t gfMultiply(std::uint8_t a, std::uint8_t b)
{
    std::uint8_t product = 0;
    for (; b; b >>= 1, a = xtime(a)) {
        if (b & 1) {
            product ^= a;
        }
    }
    return product;
}

std::uint8_t rotateLeft(std::uint8_t v, int n) { return static_cast<std::uint8_t>((v << n) | (v >> (8 - n))); }

// The S-box from its definition (the multiplicative inverse, then the affine map), not typed in.
const std::array<std::uint8_t, 256>& sbox()
{
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> s{};
        for (int x = 0; x < 256; ++x) {
            // Zero has no inverse and keeps 0 here, which makes its table entry 0x63.
            std::uint8_t inverse = 0;
            if (x != 0) {
                // x^254 is the inverse in GF(2^8).
                std::uint8_t power = static_cast<std::uint8_t>(x);
                inverse = 1;
                // Square and multiply: 254 is binary 11111110, so the powers x^2, x^4 up to x^128
                // are multiplied together and x itself is skipped.
                for (int e = 254; e; e >>= 1, power = gfMultiply(power, power)) {
                    if (e & 1) {
                        inverse = gfMultiply(inverse, power);
                    }
                }
            }
            // For x = 1 the inverse is 1, the rotations combine to 0x1f, and 0x1f ^ 0x63 gives
            // 0x7c.
            s[x] = static_cast<std::uint8_t>(inverse ^ rotateLeft(inverse, 1) ^ rotateLeft(inverse, 2)
                                             ^ rotateLeft(inverse, 3) ^ rotateLeft(inverse, 4) ^ 0x63);
        }
        return s;
    }();
    return table;
}

// AES-256 encryption of single blocks (FIPS 197), which is all that GCM needs.
class Aes256 {
public:
    explicit Aes256(const std::array<unsigned char, 32>& key)
    {
        const auto& s = sbox();
        std::memcpy(_roundKeys.data(), key.data(), 32);
        std::uint8_t rcon = 1;
        // Sixty 4-byte words make 15 round keys of 16 bytes; the first eight words are the key
        // itself. Every eighth word is rotated, substituted and mixed with rcon, and the word
        // halfway between is only substituted, a step peculiar to 256-bit keys.
        for (int i = 8; i < 60; ++i) {
            std::uint8_t t[4];
            std::memcpy(t, &_roundKeys[4 * (i - 1)], 4);
            if (i % 8 == 0) {
                // Kept because t[0] is overwritten before the rotation needs it for t[3].
                const std::uint8_t first = t[0];
                t[0] = static_cast<std::uint8_t>(s[t[1]] ^ rcon);
                t[1] = s[t[2]];
                t[2] = s[t[3]];
                t[3] = s[first];
                rcon = xtime(rcon);
            } else if (i % 8 == 4) {
                for (std::uint8_t& b : t) {
                    b = s[b];
                }
            }
            for (int j = 0; j < 4; ++j) {
                _roundKeys[4 * i + j] = static_cast<std::uint8_t>(_roundKeys[4 * (i - 8) + j] ^ t[j]);
            }
        }
    }

    Block encrypt(Block b) const
    {
        addRoundKey(b, 0);
        for (int round = 1; round < 14; ++round) {
            substituteAndShift(b);
            mixColumns(b);
            addRoundKey(b, round);
        }
        // The last round leaves out mixColumns, as AES prescribes.
        substituteAndShift(b);
        addRoundKey(b, 14);
        return b;
    }

private:
    void addRoundKey(Block& b, int round) const
    {
        for (int i = 0; i < 16; ++i) {
            b[i] ^= _roundKeys[16 * round + i];
        }
    }

    // SubBytes and ShiftRows; byte r + 4c is row r of column c.
    static void substituteAndShift(Block& b)
    {
        const auto& s = sbox();
        Block out{};
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 4; ++r) {
                // Row r moves left by r columns: out[1] comes from b[5]. A separate output block
                // keeps the source bytes intact meanwhile.
                out[r + 4 * c] = s[b[r + 4 * ((c + r) % 4)]];
            }
        }
        b = out;
    }

    static void mixColumns(Block& b)
    {
        for (int c = 0; c < 4; ++c) {
            std::uint8_t* a = &b[4 * c];
            const std::uint8_t a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
            // XORing a byte with the sum of all four leaves the other three, so a[0] becomes 2*a0
            // ^ 3*a1 ^ a2 ^ a3 with a single doubling.
            const std::uint8_t all = a0 ^ a1 ^ a2 ^ a3;
            a[0] = static_cast<std::uint8_t>(a0 ^ all ^ xtime(a0 ^ a1));
            a[1] = static_cast<std::uint8_t>(a1 ^ all ^ xtime(a1 ^ a2));
            a[2] = static_cast<std::uint8_t>(a2 ^ all ^ xtime(a2 ^ a3));
            a[3] = static_cast<std::uint8_t>(a3 ^ all ^ xtime(a3 ^ a0));
        }
    }

    std::array<std::uint8_t, 240> _roundKeys{};
};

// Multiplication in GCM's field (SP 800-38D, algorithm 1), bits taken most significant first.
Block ghashMultiply(const Block& x, const Block& y)
{
    Block z{};
    Block v = y;
    for (int i = 0; i < 128; ++i) {
        if ((x[i / 8] >> (7 - i % 8)) & 1) {
            for (int j = 0; j < 16; ++j) {
                z[j] ^= v[j];
            }
        }
        // Read before the shift drops it; it decides whether the reduction by 0xe1 follows.
        const bool low = v[15] & 1;
        // Runs from the last byte down, so each byte takes its carry from a neighbour that has not
        // been shifted yet.
        for (int j = 15; j > 0; --j) {
            v[j] = static_cast<std::uint8_t>((v[j] >> 1) | (v[j - 1] << 7));
        }
        v[0] >>= 1;
        if (low) {
            v[0] ^= 0xe1;
        }
    }
    return z;
}

// Takes at most 16 bytes, since the copy goes into one block; a shorter piece is padded with
// zeros.
void absorb(Block& hash, const Block& h, const std::uint8_t* data, std::size_t size)
{
    Block block{};
    std::memcpy(block.data(), data, size);
    for (int j = 0; j < 16; ++j) {
        hash[j] ^= block[j];
    }
    hash = ghashMultiply(hash, h);
}

// A big-endian counter in the last four bytes; it wraps there without carrying into the nonce.
void incrementCounter(Block& counter)
{
    for (int j = 15; j >= 12; --j) {
        if (++counter[j] != 0) {
            break;
        }
    }
}

// AES-256-GCM with a 12-byte nonce and no additional data: the plain text when the tag matches.
std::optional<std::string> gcmOpen(const std::array<unsigned char, 32>& key, const std::string& sealed)
{
    // Exactly 28 bytes is an empty body, which still needs a matching tag and then yields an empty
    // string, not nullopt.
    if (sealed.size() < kNonceSize + kTagSize) {
        return std::nullopt;
    }
    const Aes256 aes(key);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(sealed.data());
    const std::uint8_t* body = bytes + kNonceSize;
    const std::size_t bodySize = sealed.size() - kNonceSize - kTagSize;
    // The encrypted zero block is the hash key of GCM.
    const Block h = aes.encrypt(Block{});
    Block counter{};
    std::memcpy(counter.data(), bytes, kNonceSize);
    // Counter value 1 is reserved for masking the tag; the decryption loop increments first, so
    // the body starts at 2.
    counter[15] = 1;
    const Block tagMask = aes.encrypt(counter);

    Block hash{};
    for (std::size_t at = 0; at < bodySize; at += 16) {
        absorb(hash, h, body + at, std::min<std::size_t>(16, bodySize - at));
    }
    // The closing block holds two 64-bit big-endian bit counts. The first, for additional data,
    // stays zero; a 20-byte body puts 160 (0xa0) in the last byte.
    std::uint8_t lengths[16] = {};
    const std::uint64_t bits = static_cast<std::uint64_t>(bodySize) * 8;
    for (int j = 0; j < 8; ++j) {
        lengths[15 - j] = static_cast<std::uint8_t>(bits >> (8 * j));
    }
    absorb(hash, h, lengths, 16);
    // Collects the differences of all 16 bytes instead of stopping at the first, so the time taken
    // does not tell where a mismatch lies.
    std::uint8_t difference = 0;
    for (std::size_t j = 0; j < kTagSize; ++j) {
        difference |= static_cast<std::uint8_t>((hash[j] ^ tagMask[j]) ^ bytes[kNonceSize + bodySize + j]);
    }
    if (difference != 0) {
        return std::nullopt;
    }

    std::string plain(bodySize, '\0');
    for (std::size_t at = 0; at < bodySize; at += 16) {
        incrementCounter(counter);
        const Block stream = aes.encrypt(counter);
        for (std::size_t j = 0; j < 16 && at + j < bodySize; ++j) {
            plain[at + j] = static_cast<char>(body[at + j] ^ stream[j]);
        }
    }
    return plain;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool decodeHex(const std::string& text, std::string& out)
{
    if (text.size() % 2 != 0) {
        return false;
    }
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        out += static_cast<char>(high * 16 + low);
    }
    return true;
}

} // namespace

std::optional<SealKeys> sealKeysFromHex(const std::string& keyHex, const std::string& maskHex)
{
    std::string key;
    SealKeys keys;
    // The key must decode to exactly the array's size, as the copy below relies on it. The mask
    // may have any length, and an empty one means no masking.
    if (!decodeHex(keyHex, key) || key.size() != keys.key.size() || !decodeHex(maskHex, keys.mask)) {
        return std::nullopt;
    }
    std::memcpy(keys.key.data(), key.data(), key.size());
    return keys;
}

std::optional<std::string> openSealedConfig(const std::string& bytes, const SealKeys& keys)
{
    std::string text = bytes;
    if (!keys.mask.empty()) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            // The mask repeats: with three mask bytes, text byte 4 uses mask byte 1.
            text[i] = static_cast<char>(text[i] ^ keys.mask[i % keys.mask.size()]);
        }
    }
    std::string sealed;
    if (!decodeBase64(text, sealed)) {
        return std::nullopt;
    }
    return gcmOpen(keys.key, sealed);
}

// Appends to out without clearing it, and may leave part of the result there on failure. Decoding
// ends at the first '='; line breaks and other characters outside the alphabet are refused.
bool decodeBase64(const std::string& text, std::string& out)
{
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    unsigned int buffer = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=') {
            break;
        }
        const int v = value(c);
        if (v < 0) {
            return false;
        }
        buffer = (buffer << 6) | unsigned(v);
        bits += 6;
        // For "TWE=", T and W give 12 bits: the top 8 are 77 ('M') and 4 stay. E makes 10, giving
        // 97 ('a'), and the 2 bits left over are dropped.
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return true;
}

} // namespace fake_core
