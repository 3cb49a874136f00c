// Ed25519 signatures of the update feed, checked with OpenSSL against the one key the build carries.
#pragma once

#include <QByteArray>
#include <QString>

namespace tavo::update {

struct Signature {
    // Whether the text is a base64 Ed25519 public key (32 bytes).
    static bool isPublicKey(const QString &base64Key);
    // Whether `signature` (base64, surrounding white space allowed) is the key's signature of `data`.
    static bool verify(const QString &base64Key, const QByteArray &data, const QByteArray &signature);
};

} // namespace tavo::update
