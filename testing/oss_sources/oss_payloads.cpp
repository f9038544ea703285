/*
 * Builds a configuration document and encodes it in one of three payload forms, the encrypted one
 * chaining pkcs7Pad, aes128CbcEncrypt and base64.
 */
#include "oss_sources/oss_payloads.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace korvel::standin {

Json ossDocument(const QString& label, const QStringList& hosts, const QString& type)
{
    Json list = Json::array();
    for (const QString& host : hosts) {
        list.push_back(host.toStdString());
    }
    return Json{{"host_source", label.toStdString()},
                {"Customer", "https://t.me/korvel"},
                {"crisp", ""},
                {"InviteLink", "https://korvel.example/#/register?code="},
                {"UpdateUrl", "https://korvel.example/update.json"},
                {"hosts", list},
                {"Carousel", Json::array()},
                {"type", type.toStdString()}};
}

QByteArray pkcs7Pad(const QByteArray& bytes)
{
    // A full block is added when the size is already a multiple of 16, so there is always a pad to
    // strip: 20 bytes gain 12 bytes of value 12, and 32 bytes gain 16.
    const int n = 16 - static_cast<int>(bytes.size() % 16);
    return bytes + QByteArray(n, static_cast<char>(n));
}

// key and iv must each hold 16 bytes, as OpenSSL reads that many through the bare pointers.
QByteArray aes128CbcEncrypt(const QByteArray& plain, const QByteArray& key, const QByteArray& iv)
{
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                              &EVP_CIPHER_CTX_free);
    // The cipher's own pad adds at most one block, so 16 spare bytes suffice: 32 bytes in, 48 out.
    QByteArray out(plain.size() + 16, '\0');
    int written = 0;
    int last = 0;
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    if (!ctx
        || EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr,
                              reinterpret_cast<const unsigned char*>(key.constData()),
                              reinterpret_cast<const unsigned char*>(iv.constData()))
               != 1
        || EVP_EncryptUpdate(ctx.get(), outBytes, &written, reinterpret_cast<const unsigned char*>(plain.constData()),
                             static_cast<int>(plain.size()))
               != 1
        || EVP_EncryptFinal_ex(ctx.get(), outBytes + written, &last) != 1) {
        throw std::runtime_error("AES-128-CBC encryption failed");
    }
    out.resize(written + last);
    return out;
}

QByteArray ossPayload(const Json& document, OssForm form, const QByteArray& key, const QByteArray& iv)
{
    const QByteArray json = dumpJsonBytes(document);
    switch (form) {
    case OssForm::json:
        return json;
    case OssForm::base64:
        return json.toBase64();
    case OssForm::aes:
        // The text is padded here and again inside the encryption, so a reader must strip two
        // pads: 24 base64 characters become 32 bytes, then 48 encrypted ones, then 64 characters.
        return aes128CbcEncrypt(pkcs7Pad(json.toBase64()), key, iv).toBase64();
    }
    return json;
}

} // namespace korvel::standin
