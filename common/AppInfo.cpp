/*
 * Gives the program's version text, fixed at build time by ZUMO_VERSION.
 */
#include "common/AppInfo.h"

QString GetApplicationVersion() {
    return QStringLiteral(ZUMO_VERSION);
}
