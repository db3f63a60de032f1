/*
 * AES-256-CBC without padding. Whole blocks go through the CBC context. A final partial block is
 * XORed with the encryption of the last cipher block, made by a separate ECB context. Init must
 * come before Update, and once a partial tail has been handled, later Update calls fail.
 */
#include "crypto/AesCbcChain.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <climits>
#include <cstring>

TAesCbcChain::~TAesCbcChain() {
    Burn();
}

bool TAesCbcChain::Init(TDirection ADirection, const std::uint8_t* AKey,
                        const std::uint8_t* AVector) {
    // Releasing the contexts first lets Init be called again on the same object.
    Burn();
    FDirection = ADirection;
    FFinished = false;
    // With no whole block yet, a short tail is keyed from the vector itself.
    std::memcpy(FLastBlock.data(), AVector, BlockSize);
    FCbc = EVP_CIPHER_CTX_new();
    FEcb = EVP_CIPHER_CTX_new();
    if (!FCbc || !FEcb) {
        Burn();
        return false;
    }
    const bool ok =
        (ADirection == TDirection::Encrypt
             ? EVP_EncryptInit_ex(FCbc, EVP_aes_256_cbc(), nullptr, AKey, AVector)
             : EVP_DecryptInit_ex(FCbc, EVP_aes_256_cbc(), nullptr, AKey, AVector)) == 1 &&
        EVP_CIPHER_CTX_set_padding(FCbc, 0) == 1 &&
        EVP_EncryptInit_ex(FEcb, EVP_aes_256_ecb(), nullptr, AKey, nullptr) == 1 &&
        EVP_CIPHER_CTX_set_padding(FEcb, 0) == 1;
    if (!ok)
        Burn();
    return ok;
}

bool TAesCbcChain::Update(const std::uint8_t* AIn, std::size_t ALength, std::uint8_t* AOut) {
    // The limit exists because OpenSSL takes lengths as int.
    if (!FCbc || FFinished || ALength > static_cast<std::size_t>(INT_MAX))
        return false;
    // With 16-byte AES blocks, a length of 37 gives 32 whole bytes and a tail of 5. A length of
    // zero does nothing and succeeds.
    const std::size_t whole = ALength - ALength % BlockSize;
    if (whole > 0) {
        int written = 0;
        const int length = static_cast<int>(whole);
        const bool ok = FDirection == TDirection::Encrypt
                            ? EVP_EncryptUpdate(FCbc, AOut, &written, AIn, length) == 1
                            : EVP_DecryptUpdate(FCbc, AOut, &written, AIn, length) == 1;
        if (!ok || written != length)
            return false;
        // The chain always continues from ciphertext: the output when encrypting and the input
        // when decrypting.
        const std::uint8_t* cipher = FDirection == TDirection::Encrypt ? AOut : AIn;
        std::memcpy(FLastBlock.data(), cipher + whole - BlockSize, BlockSize);
    }
    const std::size_t tail = ALength - whole;
    if (tail == 0)
        return true;
    // Both directions XOR with the same key stream, made by encrypting the last cipher block.
    std::array<std::uint8_t, BlockSize> stream{};
    int written = 0;
    const bool ok =
        EVP_EncryptUpdate(FEcb, stream.data(), &written, FLastBlock.data(), BlockSize) == 1 &&
        written == BlockSize;
    for (std::size_t i = 0; ok && i < tail; ++i)
        AOut[whole + i] = AIn[whole + i] ^ stream[i];
    OPENSSL_cleanse(stream.data(), stream.size());
    // Only a data length that is not a whole number of blocks ends the chain.
    FFinished = true;
    return ok;
}

void TAesCbcChain::Burn() {
    EVP_CIPHER_CTX_free(FCbc);
    EVP_CIPHER_CTX_free(FEcb);
    FCbc = nullptr;
    FEcb = nullptr;
    // Wipes the chaining block so no data stays in memory after use.
    OPENSSL_cleanse(FLastBlock.data(), FLastBlock.size());
}
