/*
 * Hashes and checks passwords with PBKDF2-HMAC-SHA256 and makes random hex values and SHA-256 hex
 * digests through OpenSSL. hashPassword writes the self-describing string from a fresh salt.
 * verifyPassword and needsRehash both read that string back through parseStored. Every result is
 * rendered as lowercase hex by toHex.
 */
#include "server/Secrets.h"

#include <charconv>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>
#include <vector>

namespace zumoserver {

namespace {

// Current guidance for PBKDF2-HMAC-SHA256; hashes made with fewer are made anew at a login.
constexpr int kIterations = 600000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

std::string toHex(const unsigned char* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out(size * 2, '\0');
    for (size_t i = 0; i < size; ++i) {
        // High nibble first, so byte 0x3f becomes "3f".
        out[2 * i] = digits[data[i] >> 4];
        out[2 * i + 1] = digits[data[i] & 15];
    }
    return out;
}

// Odd length fails. from_chars in base 16 takes either letter case but no sign or "0x", and the
// end check rejects a pair it stops inside.
bool fromHex(std::string_view hex, std::vector<unsigned char>& out) {
    if (hex.size() % 2 != 0)
        return false;
    out.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        auto [end, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        if (ec != std::errc() || end != hex.data() + i + 2)
            return false;
        out.push_back(static_cast<unsigned char>(value));
    }
    return true;
}

std::vector<unsigned char> derive(std::string_view password, const std::vector<unsigned char>& salt,
                                  int iterations) {
    std::vector<unsigned char> hash(kHashBytes);
    // Throws rather than return an all-zero hash that a check could match.
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), kHashBytes,
                          hash.data()) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return hash;
}

} // namespace

std::string randomHex(int bytes) {
    std::vector<unsigned char> buffer(static_cast<size_t>(bytes));
    if (RAND_bytes(buffer.data(), bytes) != 1)
        throw std::runtime_error("RAND_bytes failed");
    return toHex(buffer.data(), buffer.size());
}

std::string hashPassword(std::string_view password) {
    std::vector<unsigned char> salt(kSaltBytes);
    if (RAND_bytes(salt.data(), kSaltBytes) != 1)
        throw std::runtime_error("RAND_bytes failed");
    const auto hash = derive(password, salt, kIterations);
    return "pbkdf2-sha256$" + std::to_string(kIterations) + "$" + toHex(salt.data(), salt.size()) +
           "$" + toHex(hash.data(), hash.size());
}

namespace {

// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>"; false when it is not of that form.
bool parseStored(std::string_view stored, int& iterations, std::vector<unsigned char>& salt,
                 std::vector<unsigned char>& expected) {
    const std::string_view prefix = "pbkdf2-sha256$";
    if (stored.substr(0, prefix.size()) != prefix)
        return false;
    stored.remove_prefix(prefix.size());
    const auto first = stored.find('$');
    // When first is npos, npos is passed on and the search yields npos, which the next test
    // rejects.
    const auto second = stored.find('$', first == std::string_view::npos ? first : first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos)
        return false;
    const auto iterText = stored.substr(0, first);
    auto [end, ec] =
        std::from_chars(iterText.data(), iterText.data() + iterText.size(), iterations);
    // Caps iterations at ten million so a stored string cannot demand unbounded work. The salt may
    // have any length, even none. The hash must be exactly kHashBytes, which keeps the comparison
    // in verifyPassword within bounds.
    return ec == std::errc() && end == iterText.data() + iterText.size() && iterations >= 1 &&
           iterations <= 10000000 && fromHex(stored.substr(first + 1, second - first - 1), salt) &&
           fromHex(stored.substr(second + 1), expected) && expected.size() == kHashBytes;
}

} // namespace

bool verifyPassword(std::string_view password, std::string_view stored) {
    int iterations = 0;
    std::vector<unsigned char> salt, expected;
    if (!parseStored(stored, iterations, salt, expected))
        return false;
    const auto actual = derive(password, salt, iterations);
    // CRYPTO_memcmp takes the same time wherever the bytes differ.
    return CRYPTO_memcmp(actual.data(), expected.data(), kHashBytes) == 0;
}

bool needsRehash(std::string_view stored) {
    int iterations = 0;
    std::vector<unsigned char> salt, expected;
    // An unreadable string counts as needing a new hash; more iterations than kIterations does
    // not.
    return !parseStored(stored, iterations, salt, expected) || iterations < kIterations;
}

std::string sha256Hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // Looked up once: finding the algorithm anew on every call took most of the time of
    // hashing a token (every request hashes one).
    static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    // The function-local static is initialised once, even with concurrent callers. If the fetch
    // failed, it stays null and every call throws.
    if (!sha256 || EVP_Digest(text.data(), text.size(), digest, &size, sha256, nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return toHex(digest, size);
}

} // namespace zumoserver
