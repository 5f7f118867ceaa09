#pragma once

#include <QByteArray>
#include <QString>

// The simulator's key material, shared by the simulated cloud and cameras.
// Created once in the state directory and kept there:
//   "cloud_sign.key"   the cloud's Ed25519 signing key pair (64-byte secret key)
//   "device_seed.key"  32 random bytes from which every camera's Curve25519
//                      key pair is derived with its device id
// Read-only after open(), so one instance may be used from several threads.
class SimKeys {
public:
    static constexpr int kPublicKeyBytes = 32;
    static constexpr int kSecretKeyBytes = 32;

    // Loads the keys from stateDir, creating the missing ones. False (with a
    // reason in *error) when the directory cannot be used.
    bool open(const QString& stateDir, QString* error = nullptr);
    bool isOpen() const { return !signSecret_.isEmpty(); }

    // The cloud's Ed25519 public key (32 bytes).
    QByteArray cloudPublicKey() const;
    // "signForAppData": base64 of the Ed25519 signature over the UTF-8 text of
    // "toSignAppData" (the client public key as 64 lower-case hex digits).
    QString signForAppData(const QString& toSignAppData) const;
    // Whether sign is the cloud's signature over toSignAppData.
    bool verifySignForAppData(const QString& toSignAppData, const QString& sign) const;

    // A camera's Curve25519 key pair, the same for a device id on every run
    // with the same state directory.
    QByteArray devicePublicKey(const QString& deviceId) const;
    QByteArray deviceSecretKey(const QString& deviceId) const;
    // "p2p_dev_public_key": the public key as lower-case hexadecimal.
    QString devicePublicKeyHex(const QString& deviceId) const;

private:
    void deviceKeyPair(const QString& deviceId, QByteArray& pk, QByteArray& sk) const;

    QByteArray signSecret_;  // 64 bytes, the public key in its second half
    QByteArray deviceSeed_;  // 32 bytes
};
