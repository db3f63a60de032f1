/*
 * Beeps through a replaceable handler kept in a function-local static, and falls back to
 * QApplication::beep when no handler is set.
 */
#include "common/widgets/SystemBeep.h"

#include <QApplication>

namespace {

std::function<void()>& BeepHandler() {
    static std::function<void()> handler;
    return handler;
}

} // namespace

void SystemBeep() {
    if (BeepHandler())
        BeepHandler()();
    else
        QApplication::beep();
}

void SetSystemBeepHandler(std::function<void()> AHandler) {
    BeepHandler() = std::move(AHandler);
}
