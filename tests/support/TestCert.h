#pragma once
// A self-signed certificate for 127.0.0.1 / localhost, written as PEM files for test servers.
#include <QString>

bool MakeSelfSignedCert(const QString& ACertFile, const QString& AKeyFile);
