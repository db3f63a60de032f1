#pragma once
// Password hashes, session tokens and other random values, all from OpenSSL.
#include <string>
#include <string_view>

namespace zumoserver {

// Salted PBKDF2-HMAC-SHA256 in the self-describing form "pbkdf2-sha256$<iterations>$<salt
// hex>$<hash hex>".
std::string hashPassword(std::string_view password);
bool verifyPassword(std::string_view password, std::string_view stored);
// True when a stored hash is weaker than the ones made now (or not of a known form).
bool needsRehash(std::string_view stored);

// Hex text of `bytes` random bytes from the CSPRNG.
std::string randomHex(int bytes);

// SHA-256 of a text as hex; tokens are kept in the database only in this form.
std::string sha256Hex(std::string_view text);

} // namespace zumoserver
