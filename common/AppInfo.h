#pragma once
// Facts about the running program.
#include <QString>

// The program's version text (from the build).
QString GetApplicationVersion();
// True in a 64-bit build.
constexpr bool Is64bitCompile() {
    return sizeof(void*) == 8;
}
