#pragma once
// The certificates that TLS connections are checked against, read once and shared.
//
// libcurl reads its trust store anew for every connection it opens: the system's file of some 140
// certificates (which OpenSSL 3 decodes one by one, some tens of milliseconds of processor time),
// then the extra CA file. A folder of small files opens a connection for each file under way at
// once, and a window opens several while it reads folders. So the request handles load nothing
// themselves: the TLS set-up of each connection is given one store, made from libcurl's own
// default file and folder and the extra CA file, kept while none of those files changes (a
// changed file is read again for the next connection).
typedef void CURL;
class QByteArray;

// Makes the TLS connections of the handle take the shared store (for the extra CA file named by
// AExtraCAFile, which must outlive the handle's requests; empty for none), in place of what
// libcurl would read for it. The checks themselves (peer, host name) are set elsewhere.
void UseSharedTrust(CURL* ACurl, const QByteArray& AExtraCAFile);
