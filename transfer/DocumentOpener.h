#pragma once
// What opens a download that was asked to be opened when done: the program with a desktop (the
// window) sets it once at start; without one (`zumo`), nothing is opened.
#include <QString>

using TDocumentOpener = void (*)(const QString& APath);

void SetDocumentOpener(TDocumentOpener AOpener);
// Hands APath to the opener; false when there is none.
bool OpenDocument(const QString& APath);
