#pragma once
// A self-signed certificate for 127.0.0.1 / localhost, written as PEM files for test servers.
// It is valid from AValidFrom to AValidTo, both counted from now (an hour ago to a day ahead
// unless given).
#include <QString>
#include <chrono>

bool MakeSelfSignedCert(const QString& ACertFile, const QString& AKeyFile,
                        std::chrono::seconds AValidFrom = std::chrono::hours(-1),
                        std::chrono::seconds AValidTo = std::chrono::hours(24));
