#include "client/CurlTrust.h"

#include <QByteArray>
#include <curl/curl.h>
#include <mutex>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>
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

// A store as libcurl fills and flags one for a connection that checks its peer; null (with the
// error libcurl gives) when a file cannot be read.
X509_STORE* NewStore(const QByteArray& AExtraCAFile, CURLcode& varError) {
    const TSystemTrust& system = SystemTrust();
    X509_STORE* store = X509_STORE_new();
    if (!store) {
        varError = CURLE_OUT_OF_MEMORY;
        return nullptr;
    }
    // A chain built from the trusted certificates first; a trusted intermediate is an anchor.
    X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
    const bool read =
        (system.File.isEmpty() || X509_STORE_load_file(store, system.File.constData()) == 1) &&
        (system.Folder.isEmpty() || X509_STORE_load_path(store, system.Folder.constData()) == 1) &&
        (AExtraCAFile.isEmpty() || X509_STORE_load_file(store, AExtraCAFile.constData()) == 1);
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
        X509_STORE* store = NewStore(AExtraCAFile, varError);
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

void UseSharedTrust(CURL* ACurl, const QByteArray& AExtraCAFile) {
    // Nothing for libcurl to read: the connection's set-up puts the shared store in place.
    curl_easy_setopt(ACurl, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(ACurl, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(ACurl, CURLOPT_SSL_CTX_FUNCTION, &TakeSharedStore);
    curl_easy_setopt(ACurl, CURLOPT_SSL_CTX_DATA, const_cast<QByteArray*>(&AExtraCAFile));
}
