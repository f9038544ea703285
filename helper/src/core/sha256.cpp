/*
 * Computes a SHA-256 piece by piece, with CNG or OpenSSL hidden behind one private state type. The
 * constructor prepares the hash, update() feeds it bytes over as many calls as needed, and
 * finishHex() ends it and turns the 32-byte digest into text. Nothing restarts a finished hash, so
 * each object serves for one digest.
 */
#include "core/sha256.h"

#include "common/failure.h"

#include <array>

#ifdef _WIN32
#include <windows.h>

#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif

namespace korvel::helper {

namespace {

std::string toHex(const unsigned char* bytes, std::size_t size)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // The high half of the byte comes first: 0xA3 gives index 10, then 3, so "a3".
        hex.push_back(kDigits[bytes[i] >> 4]);
        hex.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return hex;
}

} // namespace

#ifdef _WIN32

struct Sha256::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
};

Sha256::Sha256() : _state(std::make_unique<State>())
{
    NTSTATUS status = BCryptOpenAlgorithmProvider(&_state->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    if (BCRYPT_SUCCESS(status))
        status = BCryptCreateHash(_state->algorithm, &_state->hash, nullptr, 0, nullptr, 0, 0);
    // The destructor does not run when the constructor throws, so a provider that was already
    // opened is closed here.
    if (!BCRYPT_SUCCESS(status)) {
        if (_state->algorithm)
            BCryptCloseAlgorithmProvider(_state->algorithm, 0);
        throw HelperError("SHA-256 is unavailable (status " + std::to_string(static_cast<unsigned long>(status)) + ")");
    }
}

Sha256::~Sha256()
{
    // The hash goes before the provider it was created from.
    BCryptDestroyHash(_state->hash);
    BCryptCloseAlgorithmProvider(_state->algorithm, 0);
}

void Sha256::update(const void* data, std::size_t size)
{
    // CNG takes a non-const pointer but does not modify the input, hence the cast.
    BCryptHashData(_state->hash, static_cast<PUCHAR>(const_cast<void*>(data)), static_cast<ULONG>(size), 0);
}

std::string Sha256::finishHex()
{
    std::array<unsigned char, 32> digest{};
    BCryptFinishHash(_state->hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
    return toHex(digest.data(), digest.size());
}

#else

struct Sha256::State {
    EVP_MD_CTX* context = nullptr;
};

Sha256::Sha256() : _state(std::make_unique<State>())
{
    _state->context = EVP_MD_CTX_new();
    if (!_state->context || EVP_DigestInit_ex(_state->context, EVP_sha256(), nullptr) != 1)
        throw HelperError("SHA-256 is unavailable");
}

Sha256::~Sha256() { EVP_MD_CTX_free(_state->context); }

void Sha256::update(const void* data, std::size_t size) { EVP_DigestUpdate(_state->context, data, size); }

std::string Sha256::finishHex()
{
    std::array<unsigned char, 32> digest{};
    unsigned int size = 0;
    EVP_DigestFinal_ex(_state->context, digest.data(), &size);
    // OpenSSL reports the digest's length in size, 32 for SHA-256.
    return toHex(digest.data(), size);
}

#endif

} // namespace korvel::helper
