#pragma once
// The certificates that TLS connections are checked against, read once and shared.
//
// libcurl reads its trust store anew for every connection it opens: the system's file of some 140
// certificates (which OpenSSL 3 decodes one by one, some tens of milliseconds of processor time),
// then the extra CA file. A folder of small files opens a connection for each file under way at
// once, and a window opens several while it reads folders. So the request handles load nothing
// themselves: the TLS set-up of each connection is given one store, made from libcurl's own
// default file and folder and the extra CA file, kept while none of those files changes (a
// changed file is read again for the next connection). The system's file is read into the store
// only when a chain needs a certificate that the store does not hold yet: a service checked
// against the extra CA file alone is never kept waiting for it.
typedef void CURL;
typedef struct x509_store_st X509_STORE;
class QByteArray;

// Makes the TLS connections of the handle take the shared store (for the extra CA file named by
// AExtraCAFile, which must outlive the handle's requests; empty for none), in place of what
// libcurl would read for it. The checks themselves (peer, host name) are set elsewhere.
void UseSharedTrust(CURL* ACurl, const QByteArray& AExtraCAFile);

// The store such connections are checked against, for the system's trust file and folder
// (libcurl's defaults there) and an extra CA file (each empty for none), with a reference for
// the caller; null when one of them cannot be read.
X509_STORE* NewTrustStore(const QByteArray& ASystemFile, const QByteArray& ASystemFolder,
                          const QByteArray& AExtraCAFile);
