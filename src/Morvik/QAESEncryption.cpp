/*
 * Runs AES-128 over whole 16-byte blocks through OpenSSL's EVP interface. Encoding and decoding
 * share one helper that differs by a direction flag and reports a refusal or failure as an empty
 * array. No state is kept between calls, so a caller pads the text first, encodes it, and checks
 * the result for emptiness.
 */
#include "QAESEncryption.h"

#include <openssl/evp.h>

#include <memory>

namespace {

QByteArray aes128Ecb(const QByteArray& input, const QByteArray& key, bool encrypt)
{
    if (key.size() != QAESEncryption::keySize || input.isEmpty() || input.size() % QAESEncryption::blockSize != 0) {
        return QByteArray();
    }
    // The smart pointer frees the context on the early returns below as well.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx) {
        return QByteArray();
    }
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.constData());
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, keyBytes, nullptr, encrypt ? 1 : 0) != 1) {
        return QByteArray();
    }
    // The caller fills the blocks; the cipher adds nothing and strips nothing.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);

    // One spare block, because EVP_CipherUpdate() may in general write up to a block more than its
    // input; truncate() below cuts the array to the bytes written.
    QByteArray output(input.size() + QAESEncryption::blockSize, '\0');
    int written = 0;
    int finalWritten = 0;
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    if (EVP_CipherUpdate(ctx.get(), out, &written, reinterpret_cast<const unsigned char*>(input.constData()), input.size()) != 1
            || EVP_CipherFinal_ex(ctx.get(), out + written, &finalWritten) != 1) {
        return QByteArray();
    }
    output.truncate(written + finalWritten);
    return output;
}

}

QByteArray QAESEncryption::encode(const QByteArray& plainText, const QByteArray& key)
{
    return aes128Ecb(plainText, key, true);
}

QByteArray QAESEncryption::decode(const QByteArray& cipherText, const QByteArray& key)
{
    return aes128Ecb(cipherText, key, false);
}

// 21 bytes leave a remainder of 5 and get 11 zeros, making 32. Empty data stays empty, which
// encode() then refuses; decode() leaves the zeros in place.
QByteArray QAESEncryption::zeroFill(const QByteArray& data)
{
    const int remainder = data.size() % blockSize;
    if (remainder == 0) {
        return data;
    }
    return data + QByteArray(blockSize - remainder, '\0');
}
