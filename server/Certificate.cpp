/*
 * Makes a self-signed EC P-256 leaf certificate with its key and writes both as PEM files, and
 * judges whether an existing pair must be made anew. OpenSSL objects and open files are held by
 * Owned, so each early return frees what was made so far. The key is written and closed before the
 * certificate. certificateRenewalReason gives a reason text when the pair must be remade, and an
 * empty string when it can stay.
 */
#include "server/Certificate.h"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

namespace zumoserver {

namespace {

// One deleter overloaded per owned type, so Owned<T> picks the matching free call from T.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIGNUM* p) const { BN_free(p); }
    void operator()(FILE* p) const { std::fclose(p); }
    void operator()(ASN1_TIME* p) const { ASN1_TIME_free(p); }
};
template <class T> using Owned = std::unique_ptr<T, Free>;

// The certificate is both issuer and subject in the context, as it signs itself; the subject key
// identifier "hash" reads its public key from there.
bool addExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    // X509_add_ext keeps its own copy, so the built extension is freed whether or not adding
    // worked.
    X509_EXTENSION_free(ext);
    return ok;
}

// Opens a new file for writing with the given mode, replacing an old one.
Owned<FILE> openNew(const std::string& path, mode_t mode) {
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return nullptr;
    FILE* f = ::fdopen(fd, "w");
    // When fdopen fails the descriptor is closed here, and an empty Owned is returned.
    if (!f)
        ::close(fd);
    return Owned<FILE>(f);
}

} // namespace

bool createSelfSignedCertificate(const std::string& certPath, const std::string& keyPath,
                                 std::string& error) {
    Owned<EVP_PKEY> key(EVP_EC_gen("P-256"));
    Owned<X509> cert(X509_new());
    if (!key || !cert) {
        error = "cannot make a key";
        return false;
    }
    // Value 2 means X.509 version 3, which extensions need.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the serial positive: a first byte of 0xC3 becomes 0x43.
    serial[0] &= 0x7F;
    Owned<BIGNUM> serialNumber(BN_bin2bn(serial, sizeof serial, nullptr));
    BN_to_ASN1_INTEGER(serialNumber.get(), X509_get_serialNumber(cert.get()));
    // Valid from an hour ago, for clients whose clock is a little behind; the lifetime counts
    // from there.
    std::time_t start = std::time(nullptr) - 3600;
    X509_time_adj_ex(X509_getm_notBefore(cert.get()), 0, 0, &start);
    // notAfter is start plus exactly kCertificateLifetimeDays, so the lifetime check below sees
    // 825 days and 0 seconds.
    X509_time_adj_ex(X509_getm_notAfter(cert.get()), kCertificateLifetimeDays, 0, &start);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Zumo local service"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    // Issuer equal to subject: the certificate is self-signed.
    X509_set_issuer_name(cert.get(), name);
    const bool extensionsOk =
        // A leaf: someone who trusts it to silence a warning must not thereby trust its key
        // to vouch for other hosts.
        addExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE") &&
        addExtension(cert.get(), NID_key_usage, "critical,digitalSignature") &&
        addExtension(cert.get(), NID_ext_key_usage, "serverAuth") &&
        addExtension(cert.get(), NID_subject_key_identifier, "hash") &&
        addExtension(cert.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");
    if (!extensionsOk || X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) {
        error = "cannot sign the certificate";
        return false;
    }
    {
        // Own block: the key file is closed before the certificate file is opened.
        auto keyFile = openNew(keyPath, 0600);
        if (!keyFile || !PEM_write_PrivateKey(keyFile.get(), key.get(), nullptr, nullptr, 0,
                                              nullptr, nullptr)) {
            error = "cannot write " + keyPath;
            return false;
        }
    }
    auto certFile = openNew(certPath, 0644);
    if (!certFile || !PEM_write_X509(certFile.get(), cert.get())) {
        error = "cannot write " + certPath;
        return false;
    }
    return true;
}

std::string certificateRenewalReason(const std::string& certPath, const std::string& keyPath) {
    // "e" opens the file close-on-exec in glibc.
    Owned<FILE> file(std::fopen(certPath.c_str(), "re"));
    if (!file)
        return "no certificate yet";
    if (::access(keyPath.c_str(), F_OK) != 0)
        return "no key";
    Owned<X509> cert(PEM_read_X509(file.get(), nullptr, nullptr, nullptr));
    if (!cert)
        return "unreadable certificate";
    // A nonzero result means the certificate may act as a CA, so it is replaced.
    if (X509_check_ca(cert.get()) != 0)
        return "the certificate may sign other certificates";
    const ASN1_TIME* notBefore = X509_get0_notBefore(cert.get());
    const ASN1_TIME* notAfter = X509_get0_notAfter(cert.get());
    // renewBy is now plus 30 days; a notAfter at or before it asks for renewal.
    Owned<ASN1_TIME> renewBy(X509_time_adj_ex(nullptr, kCertificateRenewDays, 0, nullptr));
    if (!renewBy || ASN1_TIME_compare(notAfter, renewBy.get()) <= 0)
        return "the certificate has expired or expires within " +
               std::to_string(kCertificateRenewDays) + " days";
    int days = 0, seconds = 0;
    // Exactly 825 days with 0 seconds passes; 825 days and 1 second is too long.
    if (!ASN1_TIME_diff(&days, &seconds, notBefore, notAfter) || days > kCertificateLifetimeDays ||
        (days == kCertificateLifetimeDays && seconds > 0))
        return "the certificate lives longer than " + std::to_string(kCertificateLifetimeDays) +
               " days";
    return {};
}

} // namespace zumoserver
