// What the build says about updating itself: its version, the public key the feed is signed with, and the
// feed's address. These stand where another platform keeps its application property list.
#pragma once

#include <QString>

namespace tavo::update {

struct UpdateConfig {
    // The base64 Ed25519 public key; empty in a developer build.
    static QString publicKey();
    // The feed's address; empty in a developer build.
    static QString feed();
    // The running build's version: dot-separated numbers.
    static QString appVersion();
    // The processor architecture packages are built for ("x86_64", "arm64", ...).
    static QString architecture();
};

} // namespace tavo::update
