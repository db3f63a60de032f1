#pragma once
// Self-signed TLS certificate for the local service.
#include <string>

namespace zumoserver {

// Lifetime of a self-made certificate: the longest that TLS clients accept for a server
// certificate.
constexpr int kCertificateLifetimeDays = 825;
// A self-made certificate is replaced at a start this long before it expires, so that a server
// restarted now and then never presents an expired one.
constexpr int kCertificateRenewDays = 30;

// Writes a new EC P-256 key (mode 0600) and a self-signed leaf certificate (no CA, server
// authentication only) valid for localhost, 127.0.0.1 and ::1 for kCertificateLifetimeDays to
// the given paths. Returns false with `error`
// set on failure.
bool createSelfSignedCertificate(const std::string& certPath, const std::string& keyPath,
                                 std::string& error);

// Why the self-made pair at these paths has to be made anew (missing, unreadable, a CA
// certificate as older builds made, expired or expiring within kCertificateRenewDays, or
// living longer than kCertificateLifetimeDays), or
// empty when it can stay.
std::string certificateRenewalReason(const std::string& certPath, const std::string& keyPath);

} // namespace zumoserver
