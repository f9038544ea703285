/*
 * Checks how a remote payload is turned into a JSON map, whether it is plain JSON, base64 of it,
 * or an encrypted form. The encrypted form is built from the inside out: JSON to base64, a pad,
 * AES-128-CBC with the cipher's own pad, and base64 again. Payloads are made with the standin
 * helpers and read back by parseOssRemoteJson, which gives no value where a payload cannot be
 * read. The last test covers dnsTxtAnswerText, which collects the text of DNS TXT records.
 */
#include "panel/oss_config_codec.h"
#include "oss_sources/oss_payloads.h"

#include <gtest/gtest.h>

namespace korvel::panel {
namespace {

using standin::aes128CbcEncrypt;
using standin::OssForm;
using standin::ossPayload;
using standin::pkcs7Pad;

// AES-128 takes a key of 16 bytes, and CBC an initial vector of one block, also 16.
const OssCipherKey kCipher{QByteArray("0123456789abcdef"), QByteArray("fedcba9876543210")};
const Json kDocument{{"hosts", Json::array({"panel.example"})}, {"type", "v2board"}, {"n", 1}};

QString text(const QByteArray& bytes) { return QString::fromUtf8(bytes); }

// Base64 broken into lines of width characters.
QString wrapped(const QByteArray& base64, int width)
{
    QString out;
    for (qsizetype at = 0; at < base64.size(); at += width) {
        // The last line may be shorter than width, since mid stops at the end of the data, and it
        // gets a line break as well.
        out += QString::fromLatin1(base64.mid(at, width)) + QStringLiteral("\r\n");
    }
    return out;
}

TEST(OssConfigCodecTest, PayloadForms)
{
    struct Case {
        const char* name;
        QString payload;
        std::optional<Json> expected;
    };
    const QByteArray json = dumpJsonBytes(kDocument);
    // Nothing in a payload names its form, so the reader has to find out from the text. Whatever
    // the form, the result must be a map: a valid list gives no value.
    const Case cases[] = {
        {"JSON with blanks and newlines around it", QStringLiteral("  \n\t") + text(json) + QStringLiteral(" \r\n"),
         kDocument},
        {"a JSON list is JSON but no map", QStringLiteral("[1, 2]"), std::nullopt},
        {"base64 over several lines", wrapped(json.toBase64(), 20), kDocument},
        {"encrypted form", text(ossPayload(kDocument, OssForm::aes, kCipher.key, kCipher.iv)), kDocument},
        {"encrypted form over several lines", wrapped(ossPayload(kDocument, OssForm::aes, kCipher.key, kCipher.iv), 64),
         kDocument},
        // Only the cipher's own pad: the inner base64 text does not end in a valid pad.
        {"encrypted without the inner pad", text(aes128CbcEncrypt(json.toBase64(), kCipher.key, kCipher.iv).toBase64()),
         std::nullopt},
        {"encrypted under another key",
         text(ossPayload(kDocument, OssForm::aes, QByteArray("0000000000000000"), kCipher.iv)), std::nullopt},
        {"begins with { but is no JSON", QStringLiteral("{\"hosts\": [\"a\""), std::nullopt},
        // 24 and 8 bytes are no whole number of blocks; the plain form then gives no JSON either.
        {"24 bytes of ciphertext", text(QByteArray(24, '\x7f').toBase64()), std::nullopt},
        {"8 bytes of ciphertext", text(QByteArray(8, '\x7f').toBase64()), std::nullopt},
        {"base64 of text that is not UTF-8", text(QByteArray("{\"a\":\"\xff\"}").toBase64()), std::nullopt},
        {"empty", QString(), std::nullopt},
        {"blank", QStringLiteral(" \n\t "), std::nullopt},
        {"plain text", QStringLiteral("hello"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseOssRemoteJson(c.payload, kCipher), c.expected);
    }
}

TEST(OssConfigCodecTest, DecodedValuesAndTheTextFound)
{
    // A decoded map comes back as it is, nested lists and maps included; other values are read as JSON text.
    const Json nested{{"1", Json::array({Json{{"2", 3}}})}, {"4", Json{{"5", "six"}}}};
    EXPECT_EQ(parseOssRemoteJson(nested, kCipher), nested);
    // The same map given as a JSON string goes through the text route and must come out equal.
    EXPECT_EQ(parseOssRemoteJson(Json(text(dumpJsonBytes(nested)).toStdString()), kCipher), nested);
    EXPECT_EQ(parseOssRemoteJson(Json::array({1, 2}), kCipher), std::nullopt);
    EXPECT_EQ(parseOssRemoteJson(Json(42), kCipher), std::nullopt);
    EXPECT_EQ(parseOssRemoteJson(Json(), kCipher), std::nullopt);

    const QByteArray json = dumpJsonBytes(kDocument);
    EXPECT_EQ(decodeOssRemotePayload(QString::fromLatin1(json.toBase64()), kCipher), text(json));
    // Text that fits no form comes back trimmed instead of being refused; the parser is what turns
    // it down.
    EXPECT_EQ(decodeOssRemotePayload(QStringLiteral("  not a payload \n"), kCipher), QStringLiteral("not a payload"));
}

TEST(OssConfigCodecTest, BothPadsMustBeValid)
{
    // The inner pad is checked byte for byte: a pad of 3 whose bytes are not all 3 fails.
    QByteArray padded = pkcs7Pad(dumpJsonBytes(kDocument).toBase64());
    // The last byte of a PKCS #7 pad is the length of the pad.
    const int n = padded.back();
    // With a pad of one byte, the byte changed below would belong to the data and not to the pad.
    ASSERT_GT(n, 1);
    // The last byte still gives the right length, so a check of that byte alone would let this pad
    // through.
    padded[padded.size() - 2] = static_cast<char>(n + 1);
    // Encrypting adds a valid outer pad, so the failure can only come from the inner one.
    EXPECT_EQ(parseOssRemoteJson(text(aes128CbcEncrypt(padded, kCipher.key, kCipher.iv).toBase64()), kCipher),
              std::nullopt);
}

TEST(OssConfigCodecTest, TheBuiltInCipherHasSixteenBytesEach)
{
    EXPECT_EQ(OssCipherKey::builtIn().key.size(), 16);
    EXPECT_EQ(OssCipherKey::builtIn().iv.size(), 16);
    const Json document{{"hosts", Json::array()}};
    // The list of hosts is empty and the map is still returned: judging its content is not the
    // codec's task.
    EXPECT_EQ(parseOssRemoteJson(
                  text(ossPayload(document, OssForm::aes, OssCipherKey::builtIn().key, OssCipherKey::builtIn().iv))),
              document);
}

TEST(OssConfigCodecTest, DnsTxtAnswerText)
{
    // One TXT record can hold several quoted strings; these two come out as "abcd", with the blank
    // inside the first gone too.
    const Json txt = {{"type", 16}, {"data", "\"ab c\" \"d\""}};
    struct Case {
        const char* name;
        Json answer;
        QString expected;
    };
    // Type 16 is TXT. It is matched as a number, so 16.0 counts and the text "16" does not. An
    // answer of the wrong shape gives an empty text and no failure.
    const Case cases[] = {
        {"records joined in order, quotes and blanks out",
         {{"Answer", {txt, {{"type", 16.0}, {"data", "e"}}}}},
         QStringLiteral("abcde")},
        {"other record types, non-text data and non-objects skipped",
         {{"Answer",
           {{{"type", 5}, {"data", "x"}},
            {{"type", "16"}, {"data", "x"}},
            {{"type", 16}, {"data", 1}},
            3,
            nullptr,
            txt}}},
         QStringLiteral("abcd")},
        {"no records", {{"Answer", Json::array()}}, QString()},
        {"records not a list", {{"Answer", txt}}, QString()},
        {"no answer member", {{"Status", 0}}, QString()},
        {"not an object", Json::array({txt}), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dnsTxtAnswerText(c.answer), c.expected);
    }
}

} // namespace
} // namespace korvel::panel
