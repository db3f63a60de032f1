#pragma once
// The program-wide mouse cursor: one shape for the whole application, set and reset as a single
// value (not a stack), so that a busy cursor set by one command and reset by another never
// leaves a stale shape behind.
#include <Qt>

// Arrow resets to the widgets' own cursors; any other shape is shown over the whole application.
void SetScreenCursor(Qt::CursorShape AShape);
// The shape set last; Arrow when none is set.
Qt::CursorShape ScreenCursor();
