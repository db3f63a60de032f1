#pragma once
// AES-256 in CBC mode without padding. A final piece that is not a whole number of blocks ends
// in a stream tail: the last cipher block is encrypted once more and XORed with the remaining
// bytes, so the cipher text is exactly as long as the plain text.
#include <array>
#include <cstddef>
#include <cstdint>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

class TAesCbcChain {
public:
    static constexpr int BlockSize = 16;
    static constexpr int KeySize = 32;

    enum class TDirection { Encrypt, Decrypt };

    TAesCbcChain() = default;
    ~TAesCbcChain();
    TAesCbcChain(const TAesCbcChain&) = delete;
    TAesCbcChain& operator=(const TAesCbcChain&) = delete;

    // Sets up the chain; the caller may wipe its copy of the key right after.
    bool Init(TDirection ADirection, const std::uint8_t* AKey, const std::uint8_t* AVector);
    // Runs the next piece of the chain from AIn to AOut (distinct buffers). Every piece but the
    // last must be a whole number of blocks; after a piece with a tail the chain is finished.
    bool Update(const std::uint8_t* AIn, std::size_t ALength, std::uint8_t* AOut);
    // Frees the cipher contexts, which wipes their key schedules.
    void Burn();

private:
    EVP_CIPHER_CTX* FCbc = nullptr;
    // Encrypts the last cipher block for the tail; same key, no chaining.
    EVP_CIPHER_CTX* FEcb = nullptr;
    std::array<std::uint8_t, BlockSize> FLastBlock{};
    TDirection FDirection = TDirection::Encrypt;
    bool FFinished = false;
};
