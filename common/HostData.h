#pragma once
// Proxy settings applied to every web request.
#include <QString>

struct THostData {
    QString Host;
    QString User;
    QString Pass;
    int Port = 0;
    bool Enabled = false;
};
