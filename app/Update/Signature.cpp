/*
 * Decodes a base64 key and a base64 signature and has OpenSSL check the signature over the data.
 * Both public methods load the key through the same helper, so a key isPublicKey accepts is one
 * verify can use. Text that doesn't decode, a wrong size and an OpenSSL failure all come out as a
 * plain false.
 */
#include "Signature.h"

#include <openssl/evp.h>

#include <memory>

namespace tavo::update {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

// One character outside the alphabet refuses the whole text; a lenient decoder would skip it and
// go on.
std::optional<QByteArray> strictBase64(const QByteArray &text)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

Key publicKey(const QString &base64Key)
{
    const auto raw = strictBase64(base64Key.toLatin1());
    // The size is settled first because the call below reads 32 bytes from the pointer.
    if (!raw || raw->size() != 32)
        return nullptr;
    return Key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                           reinterpret_cast<const unsigned char *>(raw->constData()), 32));
}

} // namespace

bool Signature::isPublicKey(const QString &base64Key)
{
    return publicKey(base64Key) != nullptr;
}

bool Signature::verify(const QString &base64Key, const QByteArray &data, const QByteArray &signature)
{
    const Key key = publicKey(base64Key);
    const auto sig = strictBase64(signature);
    if (!key || !sig || sig->size() != 64)
        return false;
    std::unique_ptr<EVP_MD_CTX, ContextFree> ctx(EVP_MD_CTX_new());
    // Ed25519 does its own hashing, so no digest is named.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Failure can be 0 or negative, hence the comparison with 1.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(sig->constData()),
                            size_t(sig->size()), reinterpret_cast<const unsigned char *>(data.constData()),
                            size_t(data.size())) == 1;
}

} // namespace tavo::update
