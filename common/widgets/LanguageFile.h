#pragma once
// The language file: the translators' texts in ini form. It lies beside the executable with the
// executable's name and the extension ".lng" (zumoviewer.lng) and is only ever read. It is
// parsed once and parsed again only when it changes on disk, because texts are fetched each
// time they are shown.
#include "common/IniFile.h"

#include <QString>
#include <memory>

// The executable's full path with its extension replaced by ".lng", or the name set below.
QString DefaultLanguageFileName();
// Uses another file in place of the executable's (tests, or a translator trying a file); an empty
// name goes back to the executable's.
void SetDefaultLanguageFileName(const QString& AFileName);

// The parsed file (the default one for an empty name), or null when it does not exist. Safe to
// call from any thread; the object returned stays valid while it is held.
std::shared_ptr<const TIniFile> LanguageFile(const QString& AFileName);
