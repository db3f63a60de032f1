#pragma once
// Self-signed TLS certificate for the local service.
#include <string>

namespace zumoserver {

// Writes a new EC P-256 key (mode 0600) and a self-signed certificate valid for localhost,
// 127.0.0.1 and ::1 to the given paths. Returns false with `error` set on failure.
bool createSelfSignedCertificate(const std::string& certPath, const std::string& keyPath,
                                 std::string& error);

} // namespace zumoserver
