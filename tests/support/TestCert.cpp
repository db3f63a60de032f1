#include "TestCert.h"

#include <QFile>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <vector>

namespace {

// Adapts an OpenSSL free function to a unique_ptr deleter, so each object is freed on every return
// path.
template <typename T, void (*F)(T*)> struct Deleter {
    void operator()(T* p) const { F(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;

// Writes the key when `key` is set and the certificate otherwise. It renders the PEM text into a
// memory BIO, then copies exactly BIO_get_mem_data's length into the file, replacing any earlier
// contents.
bool WritePem(const QString& path, bool key, EVP_PKEY* pkey, X509* cert) {
    std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>> bio(BIO_new(BIO_s_mem()));
    const int ok =
        key ? PEM_write_bio_PrivateKey(bio.get(), pkey, nullptr, nullptr, 0, nullptr, nullptr)
            : PEM_write_bio_X509(bio.get(), cert);
    if (ok != 1)
        return false;
    char* data = nullptr;
    const long len = BIO_get_mem_data(bio.get(), &data);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data, len) == len;
}

} // namespace

bool MakeSelfSignedCert(const QString& ACertFile, const QString& AKeyFile,
                        std::chrono::seconds AValidFrom, std::chrono::seconds AValidTo,
                        bool ALeaf) {
    KeyPtr key(EVP_EC_gen("P-256"));
    CertPtr cert(X509_new());
    if (!key || !cert)
        return false;
    // Version value 2 means X.509 v3, which the extensions below need.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Both bounds are offsets in seconds from now, so the defaults of -1 h and +24 h give a
    // certificate that is already valid.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), long(AValidFrom.count()));
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), long(AValidTo.count()));
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    // Using the subject name as the issuer name, and the certificate as its own issuer in the
    // context below, makes it self-signed.
    X509_set_issuer_name(cert.get(), name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
    std::vector<std::pair<int, const char*>> extensions{
        {NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1"},
        {NID_basic_constraints, ALeaf ? "critical,CA:FALSE" : "critical,CA:TRUE"}};
    if (ALeaf) {
        extensions.emplace_back(NID_key_usage, "critical,digitalSignature");
        extensions.emplace_back(NID_ext_key_usage, "serverAuth");
    }
    // Each extension is built from its config text and appended at the end (-1). The extension is
    // freed right after because the certificate holds its own copy. Any value OpenSSL cannot parse
    // ends the whole call with false.
    for (auto [nid, value] : extensions) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        if (!ext)
            return false;
        X509_add_ext(cert.get(), ext, -1);
        X509_EXTENSION_free(ext);
    }
    // X509_sign returns the signature length, so 0 means signing failed.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0)
        return false;
    // The certificate is written first; if that fails, the key file is not written.
    return WritePem(ACertFile, false, nullptr, cert.get()) &&
           WritePem(AKeyFile, true, key.get(), nullptr);
}
