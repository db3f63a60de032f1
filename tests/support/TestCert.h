#pragma once
// A self-signed certificate for 127.0.0.1 / localhost, written as PEM files for test servers.
// It is valid from AValidFrom to AValidTo, both counted from now (an hour ago to a day ahead
// unless given). A CA certificate by default; with ALeaf one that can only serve TLS (CA:FALSE,
// digital signature, server authentication).
#include <QString>
#include <chrono>

bool MakeSelfSignedCert(const QString& ACertFile, const QString& AKeyFile,
                        std::chrono::seconds AValidFrom = std::chrono::hours(-1),
                        std::chrono::seconds AValidTo = std::chrono::hours(24), bool ALeaf = false);
