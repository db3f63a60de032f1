#pragma once
// Signal handling for the programs' orderly ends: a handler that only notes the signal, installed
// in place of the handling in force, which is kept to be put back.
#include <csignal>

// Installs AHandler (or SIG_IGN) for ASignal, with system calls that it interrupts restarted;
// varPrevious receives the handling that was in force.
inline void SetSignalAction(int ASignal, void (*AHandler)(int), struct sigaction& varPrevious) {
    struct sigaction action {};
    action.sa_handler = AHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(ASignal, &action, &varPrevious);
}
