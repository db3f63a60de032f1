#include "client/CurlTrust.h"

#include <QByteArray>
#include <atomic>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// What a stat tells of a file's content: a file written anew or replaced differs.
struct TFileStamp {
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    timespec Modified{};
    timespec Changed{};

    bool operator==(const TFileStamp& A) const {
        return Exists == A.Exists && Device == A.Device && Inode == A.Inode && Size == A.Size &&
               Modified.tv_sec == A.Modified.tv_sec && Modified.tv_nsec == A.Modified.tv_nsec &&
               Changed.tv_sec == A.Changed.tv_sec && Changed.tv_nsec == A.Changed.tv_nsec;
    }
};

TFileStamp StampOf(const QByteArray& APath) {
    TFileStamp stamp;
    struct stat st {};
    if (APath.isEmpty() || ::stat(APath.constData(), &st) != 0)
        return stamp;
    stamp.Exists = true;
    stamp.Device = st.st_dev;
    stamp.Inode = st.st_ino;
    stamp.Size = st.st_size;
    stamp.Modified = st.st_mtim;
    stamp.Changed = st.st_ctim;
    return stamp;
}

// libcurl's built-in trust locations, which a handle would read when not told otherwise.
struct TSystemTrust {
    QByteArray File, Folder;
};

const TSystemTrust& SystemTrust() {
    static const TSystemTrust trust = [] {
        TSystemTrust found;
        if (CURL* curl = curl_easy_init()) {
            char* file = nullptr;
            char* folder = nullptr;
            if (curl_easy_getinfo(curl, CURLINFO_CAINFO, &file) == CURLE_OK && file)
                found.File = file;
            if (curl_easy_getinfo(curl, CURLINFO_CAPATH, &folder) == CURLE_OK && folder)
                found.Folder = folder;
            curl_easy_cleanup(curl);
        }
        return found;
    }();
    return trust;
}

// The system's certificate file (some 140 certificates, some 17 ms to decode with OpenSSL 3) goes
// into a store only when a chain needs it, so that a service checked against the extra CA file
// alone never waits for it. A store asks its lookups for a certificate by subject only when it
// holds none of that subject; the lookup below then reads the whole file into the store, which
// from then on holds what it would have held had the file been read at once. An issuer that the
// store does not give while the file is unread is asked for again with the file read (the CA
// file may hold a certificate of the same name as the issuer's that did not issue it).
struct TSystemFile {
    QByteArray Path;
    X509_LOOKUP* Lookup = nullptr; // the store's
    std::once_flag Read;
    std::atomic<bool> Done{false};
};

void FreeSystemFile(void*, void* AFile, CRYPTO_EX_DATA*, int, long, void*) {
    delete static_cast<TSystemFile*>(AFile);
}

int SystemFileIndex() {
    static const int index =
        X509_STORE_get_ex_new_index(0, nullptr, nullptr, nullptr, &FreeSystemFile);
    return index;
}

TSystemFile* SystemFileOf(X509_STORE* AStore) {
    return static_cast<TSystemFile*>(X509_STORE_get_ex_data(AStore, SystemFileIndex()));
}

// Reads the system file into its store, once (a file that cannot be read adds nothing: the
// chains that would need it are refused).
void ReadSystemFile(TSystemFile& AFile) {
    std::call_once(AFile.Read, [&AFile] {
        X509_load_cert_crl_file(AFile.Lookup, AFile.Path.constData(), X509_FILETYPE_PEM);
        AFile.Done = true;
    });
}

// The lookup's answer: the store's object of that subject once the file is in the store. The
// caller takes a reference of its own, as from the lookups of OpenSSL (whose object stays the
// store's).
int SystemFileBySubject(X509_LOOKUP* ALookup, X509_LOOKUP_TYPE AType, const X509_NAME* AName,
                        X509_OBJECT* varResult) {
    X509_STORE* store = X509_LOOKUP_get_store(ALookup);
    TSystemFile* file = store ? SystemFileOf(store) : nullptr;
    if (!file)
        return 0;
    ReadSystemFile(*file);
    if (X509_STORE_lock(store) != 1)
        return 0;
    int found = 0;
    const X509_OBJECT* object = X509_OBJECT_retrieve_by_subject(
        X509_STORE_get0_objects(store), AType, const_cast<X509_NAME*>(AName));
    if (X509* cert = X509_OBJECT_get0_X509(object)) {
        found = X509_OBJECT_set1_X509(varResult, cert);
        X509_free(cert);
    } else if (X509_CRL* crl = X509_OBJECT_get0_X509_CRL(object)) {
        found = X509_OBJECT_set1_X509_CRL(varResult, crl);
        X509_CRL_free(crl);
    }
    X509_STORE_unlock(store);
    return found;
}

X509_LOOKUP_METHOD* SystemFileMethod() {
    static X509_LOOKUP_METHOD* method = [] { // never freed: stores use it until the end
        X509_LOOKUP_METHOD* made = X509_LOOKUP_meth_new("zumo system trust file");
        if (made)
            X509_LOOKUP_meth_set_get_by_subject(made, &SystemFileBySubject);
        return made;
    }();
    return method;
}

// The store's issuer for ACert, asked for again with the system file read when the store gave
// none while the file was unread.
int IssuerWithSystemFile(X509** varIssuer, X509_STORE_CTX* AContext, X509* ACert) {
    X509_STORE* store = X509_STORE_CTX_get0_store(AContext);
    TSystemFile* file = store ? SystemFileOf(store) : nullptr;
    const bool readBefore = !file || file->Done.load();
    const int found = X509_STORE_CTX_get1_issuer(varIssuer, AContext, ACert);
    if (found != 0 || readBefore)
        return found;
    ReadSystemFile(*file);
    return X509_STORE_CTX_get1_issuer(varIssuer, AContext, ACert);
}

// A store as libcurl fills and flags one for a connection that checks its peer, the system file
// read when first needed; null (with the error libcurl gives) when a file cannot be read.
X509_STORE* NewStore(const QByteArray& ASystemFile, const QByteArray& ASystemFolder,
                     const QByteArray& AExtraCAFile, CURLcode& varError) {
    X509_STORE* store = X509_STORE_new();
    if (!store) {
        varError = CURLE_OUT_OF_MEMORY;
        return nullptr;
    }
    // A chain built from the trusted certificates first; a trusted intermediate is an anchor.
    X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
    bool read =
        AExtraCAFile.isEmpty() || X509_STORE_load_file(store, AExtraCAFile.constData()) == 1;
    if (read && !ASystemFile.isEmpty()) {
        // Asked before the folder's lookup, as the file's certificates were found first when
        // they were read at once.
        auto file = std::make_unique<TSystemFile>();
        file->Path = ASystemFile;
        file->Lookup =
            SystemFileMethod() ? X509_STORE_add_lookup(store, SystemFileMethod()) : nullptr;
        read = ::access(ASystemFile.constData(), R_OK) == 0 && file->Lookup &&
               X509_STORE_set_ex_data(store, SystemFileIndex(), file.get()) == 1;
        if (read) {
            file.release(); // the store's now (FreeSystemFile)
            X509_STORE_set_get_issuer(store, &IssuerWithSystemFile);
        }
    }
    read = read &&
           (ASystemFolder.isEmpty() || X509_STORE_load_path(store, ASystemFolder.constData()) == 1);
    if (!read) {
        X509_STORE_free(store);
        varError = CURLE_SSL_CACERT_BADFILE;
        return nullptr;
    }
    return store;
}

struct TSharedStore {
    QByteArray ExtraCAFile;
    TFileStamp System, Extra;
    X509_STORE* Store = nullptr;
};

// The store for an extra CA file setting, with a reference for the caller; made again when one
// of its files changed since it was made.
X509_STORE* TakeStore(const QByteArray& AExtraCAFile, CURLcode& varError) {
    static std::mutex mutex;
    static std::vector<TSharedStore>* stores = new std::vector<TSharedStore>; // never destroyed
    const TFileStamp system = StampOf(SystemTrust().File);
    const TFileStamp extra = StampOf(AExtraCAFile);
    const std::lock_guard lock(mutex);
    TSharedStore* entry = nullptr;
    for (TSharedStore& candidate : *stores)
        if (candidate.ExtraCAFile == AExtraCAFile)
            entry = &candidate;
    if (!entry || !(entry->System == system) || !(entry->Extra == extra)) {
        X509_STORE* store =
            NewStore(SystemTrust().File, SystemTrust().Folder, AExtraCAFile, varError);
        if (!store)
            return nullptr;
        if (!entry)
            entry = &stores->emplace_back(TSharedStore{AExtraCAFile, {}, {}, nullptr});
        X509_STORE_free(entry->Store); // connections made with it hold their own references
        entry->System = system;
        entry->Extra = extra;
        entry->Store = store;
    }
    if (X509_STORE_up_ref(entry->Store) != 1) {
        varError = CURLE_OUT_OF_MEMORY;
        return nullptr;
    }
    return entry->Store;
}

CURLcode TakeSharedStore(CURL*, void* ASslContext, void* AExtraCAFile) {
    CURLcode error = CURLE_OK;
    X509_STORE* store = TakeStore(*static_cast<const QByteArray*>(AExtraCAFile), error);
    if (!store)
        return error;
    // The store that checks the peer's chain, apart from the context's own: libcurl sets up the
    // latter after this call (and may put a store it keeps per handle there), and never touches
    // this one, which other connections use at the same time.
    const long set = SSL_CTX_set1_verify_cert_store(static_cast<SSL_CTX*>(ASslContext), store);
    X509_STORE_free(store); // the context holds its own reference
    if (set != 1)
        return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
}

} // namespace

X509_STORE* NewTrustStore(const QByteArray& ASystemFile, const QByteArray& ASystemFolder,
                          const QByteArray& AExtraCAFile) {
    CURLcode error = CURLE_OK;
    return NewStore(ASystemFile, ASystemFolder, AExtraCAFile, error);
}

void UseSharedTrust(CURL* ACurl, const QByteArray& AExtraCAFile) {
    // Nothing for libcurl to read: the connection's set-up puts the shared store in place.
    curl_easy_setopt(ACurl, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(ACurl, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(ACurl, CURLOPT_SSL_CTX_FUNCTION, &TakeSharedStore);
    curl_easy_setopt(ACurl, CURLOPT_SSL_CTX_DATA, const_cast<QByteArray*>(&AExtraCAFile));
}
