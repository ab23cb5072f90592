#pragma once

#include <QByteArray>

// AES-128 in ECB mode without padding, as the account server's login
// expects: the caller fills the plaintext up to a multiple of 16 bytes
// itself. Backed by OpenSSL's libcrypto. Safe to call from any thread.
class QAESEncryption
{
public:
    static constexpr int blockSize = 16;
    static constexpr int keySize   = 16;

    // The ciphertext, or an empty array when the key is not 16 bytes, the
    // input is not a whole number of blocks, or the cipher fails.
    static QByteArray encode(const QByteArray& plainText, const QByteArray& key);
    // The inverse of encode(), with the same refusals.
    static QByteArray decode(const QByteArray& cipherText, const QByteArray& key);

    // Zero bytes appended up to the next multiple of 16 (none when already one).
    static QByteArray zeroFill(const QByteArray& data);
};
