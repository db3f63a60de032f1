// The store that TLS connections are checked against reads the system's certificate file only when
// a chain needs it, and accepts and refuses every chain as a store that read it at once.
#include "client/CurlTrust.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <string>
#include <vector>

namespace {

// Wraps an OpenSSL free function as a unique_ptr deleter, so keys, certificates and stores are
// released even when an ASSERT returns early.
template <typename T, void (*F)(T*)> struct Deleter {
    void operator()(T* p) const { F(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;

// Pairs a key with its certificate; an issued certificate is signed with the issuer's Key.
struct TIdentity {
    KeyPtr Key;
    CertPtr Cert;
};

// A certificate named ACommonName for a new key, signed by AIssuer (itself when null): a CA's
// unless ALeaf. Key identifiers tell issuers of one name apart, as in real chains.
TIdentity MakeIdentity(const char* ACommonName, const TIdentity* AIssuer, bool ALeaf = false) {
    // Each identity gets a fresh P-256 key, so two certificates with the same name still have
    // different keys.
    TIdentity made{KeyPtr(EVP_EC_gen("P-256")), CertPtr(X509_new())};
    X509* cert = made.Cert.get();
    // The version value 2 means X.509 v3, the version that carries the extensions added below.
    X509_set_version(cert, 2);
    // The counter is shared across calls, so every certificate in the run gets its own serial
    // number.
    static long serial = 0;
    ASN1_INTEGER_set(X509_get_serialNumber(cert), ++serial);
    // The certificate is valid from an hour ago to a day ahead, so every check in the test falls
    // inside that window.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, made.Key.get());
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(ACommonName), -1, -1, 0);
    // A null issuer makes the certificate self-signed: its own subject is named as issuer and its
    // own key signs it.
    X509* issuerCert = AIssuer ? AIssuer->Cert.get() : cert;
    X509_set_issuer_name(cert, X509_get_subject_name(issuerCert));
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context names the issuer, so keyid:always can take the issuer's key identifier for the
    // authority key identifier.
    X509V3_set_ctx(&ctx, issuerCert, cert, nullptr, nullptr, 0);
    // CAs get CA:TRUE so they may issue, and leaves get CA:FALSE. Every certificate names
    // localhost and 127.0.0.1.
    const std::vector<std::pair<int, const char*>> extensions{
        {NID_basic_constraints, ALeaf ? "critical,CA:FALSE" : "critical,CA:TRUE"},
        {NID_subject_key_identifier, "hash"},
        {NID_authority_key_identifier, "keyid:always"},
        {NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1"}};
    for (auto [nid, value] : extensions) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        // EXPECT is used rather than ASSERT because this function returns a value. A failed
        // extension is reported and skipped.
        EXPECT_NE(ext, nullptr) << value;
        if (ext) {
            X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        }
    }
    EXPECT_NE(X509_sign(cert, AIssuer ? AIssuer->Key.get() : made.Key.get(), EVP_sha256()), 0);
    return made;
}

void WritePems(const QString& APath, const std::vector<const TIdentity*>& AIdentities) {
    // The PEM blocks are gathered in a memory BIO in the given order, then written as one file,
    // the way a bundle of several roots is stored.
    std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>> bio(BIO_new(BIO_s_mem()));
    for (const TIdentity* identity : AIdentities)
        ASSERT_EQ(PEM_write_bio_X509(bio.get(), identity->Cert.get()), 1);
    char* data = nullptr;
    // data points into the BIO's buffer, which lives until bio is freed at the end of the
    // function, after the write.
    const long size = BIO_get_mem_data(bio.get(), &data);
    QFile file(APath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(data, size), size);
}

// Whether the store accepts ALeaf, sent with AIntermediates, for a TLS server.
bool Verifies(X509_STORE* AStore, const TIdentity& ALeaf,
              const std::vector<const TIdentity*>& AIntermediates) {
    // sk_X509_free frees only the stack; the certificates stay owned by their TIdentity.
    struct TFreeStack {
        void operator()(STACK_OF(X509) * AStack) const { sk_X509_free(AStack); }
    };
    std::unique_ptr<STACK_OF(X509), TFreeStack> untrusted(sk_X509_new_null());
    for (const TIdentity* identity : AIntermediates)
        sk_X509_push(untrusted.get(), identity->Cert.get());
    std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX, X509_STORE_CTX_free>> ctx(
        X509_STORE_CTX_new());
    if (X509_STORE_CTX_init(ctx.get(), AStore, ALeaf.Cert.get(), untrusted.get()) != 1)
        return false;
    // The server purpose makes the check refuse a leaf that is not fit for a TLS server.
    X509_STORE_CTX_set_purpose(ctx.get(), X509_PURPOSE_SSL_SERVER);
    return X509_verify_cert(ctx.get()) == 1;
}

// The same flags and files, every file read at once.
StorePtr EagerStore(const QByteArray& ASystemFile, const QByteArray& AExtraCAFile) {
    StorePtr store(X509_STORE_new());
    // TRUSTED_FIRST prefers certificates from the store over sent ones. PARTIAL_CHAIN lets a chain
    // end at any certificate the store holds, not only at a self-signed root.
    X509_STORE_set_flags(store.get(), X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
    EXPECT_EQ(X509_STORE_load_file(store.get(), ASystemFile.constData()), 1);
    if (!AExtraCAFile.isEmpty()) {
        EXPECT_EQ(X509_STORE_load_file(store.get(), AExtraCAFile.constData()), 1);
    }
    return store;
}

// Counts the objects loaded into the store; a rise after a check means the system file was read.
int Certificates(X509_STORE* AStore) {
    return sk_X509_OBJECT_num(X509_STORE_get0_objects(AStore));
}

TEST(TrustStore, ReadsTheSystemFileOnlyForAChainThatNeedsItAndJudgesAsAnEagerStore) {
    QTemporaryDir dir;
    // The system's file: some roots, one of which issued a public service's intermediate.
    const TIdentity publicRoot = MakeIdentity("Public Root", nullptr);
    const TIdentity otherRootA = MakeIdentity("Other Root A", nullptr);
    const TIdentity otherRootB = MakeIdentity("Other Root B", nullptr);
    const TIdentity intermediate = MakeIdentity("Public Intermediate", &publicRoot);
    const TIdentity publicLeaf = MakeIdentity("service.example", &intermediate, true);
    const TIdentity directLeaf = MakeIdentity("direct.example", &publicRoot, true);
    // Extra CA files: the local service's CA; a root of the public one's name that issued none of
    // these; a self-signed certificate.
    const TIdentity localCa = MakeIdentity("Local CA", nullptr);
    const TIdentity localLeaf = MakeIdentity("localhost", &localCa, true);
    // This root has the same subject as publicRoot but a different key, so its key identifier
    // differs from the one directLeaf names. Accepting directLeaf therefore still needs the system
    // file.
    const TIdentity sameNameRoot = MakeIdentity("Public Root", nullptr);
    const TIdentity selfSigned = MakeIdentity("self", nullptr, true);
    const TIdentity unknownRoot = MakeIdentity("Unknown Root", nullptr);
    const TIdentity unknownLeaf = MakeIdentity("unknown.example", &unknownRoot, true);

    const QByteArray system = QFile::encodeName(dir.filePath("system.pem"));
    // publicRoot is neither the first nor the last certificate in the system bundle.
    WritePems(system, {&otherRootA, &publicRoot, &otherRootB});
    const QByteArray local = QFile::encodeName(dir.filePath("local.pem"));
    WritePems(local, {&localCa});
    const QByteArray sameName = QFile::encodeName(dir.filePath("same-name.pem"));
    WritePems(sameName, {&sameNameRoot});
    const QByteArray selfFile = QFile::encodeName(dir.filePath("self.pem"));
    WritePems(selfFile, {&selfSigned});

    struct TCase {
        const char* What;
        QByteArray ExtraCAFile;
        const TIdentity* Leaf;
        std::vector<const TIdentity*> Sent;
        bool Accepted;
        bool SystemFileRead; // after the check
    };
    // In these cases, a chain the CA file settles leaves the system file unread. Each refused
    // chain, and each chain that needs a system root, reads it.
    const std::vector<TCase> cases{
        {"the local service's chain, by the CA file", local, &localLeaf, {}, true, false},
        {"a self-signed certificate that the CA file holds",
         selfFile,
         &selfSigned,
         {},
         true,
         false},
        {"a public chain, by the system's root", local, &publicLeaf, {&intermediate}, true, true},
        {"a public chain without a CA file",
         QByteArray(),
         &publicLeaf,
         {&intermediate},
         true,
         true},
        {"a chain whose root's name the CA file holds", sameName, &directLeaf, {}, true, true},
        {"the local chain without its CA file", QByteArray(), &localLeaf, {}, false, true},
        {"a chain of a root known nowhere", local, &unknownLeaf, {}, false, true},
        {"a public chain without its intermediate", local, &publicLeaf, {}, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // The second argument is left empty in every call here.
        StorePtr lazy(NewTrustStore(system, QByteArray(), c.ExtraCAFile));
        ASSERT_NE(lazy, nullptr);
        const int before = Certificates(lazy.get());
        EXPECT_EQ(Verifies(lazy.get(), *c.Leaf, c.Sent), c.Accepted);
        EXPECT_EQ(Certificates(lazy.get()) > before, c.SystemFileRead);
        // An eager store built from the same files must give the same verdict.
        StorePtr eager = EagerStore(system, c.ExtraCAFile);
        EXPECT_EQ(Verifies(eager.get(), *c.Leaf, c.Sent), c.Accepted);
        // A store that read the file judges the next chains as before.
        EXPECT_EQ(Verifies(lazy.get(), *c.Leaf, c.Sent), c.Accepted);
        // After the first check, the lazy store accepts the public chain in every case. It accepts
        // the local leaf only when its CA file is the local one.
        EXPECT_EQ(Verifies(lazy.get(), publicLeaf, {&intermediate}), true);
        EXPECT_EQ(Verifies(lazy.get(), localLeaf, {}), c.ExtraCAFile == local);
    }
}

// A missing file fails the store, as libcurl fails a connection whose trust files it cannot read.
TEST(TrustStore, AMissingFileIsAFailure) {
    QTemporaryDir dir;
    const TIdentity root = MakeIdentity("Root", nullptr);
    const QByteArray present = QFile::encodeName(dir.filePath("present.pem"));
    WritePems(present, {&root});
    const QByteArray missing = QFile::encodeName(dir.filePath("missing.pem"));
    // A missing system file and a missing CA file each give null rather than a store that lacks
    // those roots.
    EXPECT_EQ(NewTrustStore(missing, QByteArray(), present), nullptr);
    EXPECT_EQ(NewTrustStore(present, QByteArray(), missing), nullptr);
    // The same file may serve as both the system file and the CA file.
    StorePtr both(NewTrustStore(present, QByteArray(), present));
    EXPECT_NE(both, nullptr);
}

} // namespace
