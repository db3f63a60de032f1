#pragma once
// The program's fixed names.
#include <QString>

// The application's title, shown in the main window's title.
inline QString ApplicationTitle() {
    return QStringLiteral("Zumoviewer");
}

// The topic on which a second start hands its download request to the running instance, and the
// main window's receiver of it.
inline QString HandOverTopic() {
    return QStringLiteral("Zumoviewer4");
}
