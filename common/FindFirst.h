#pragma once
// Enumerates the entries matching one search path: a folder followed by a wildcard pattern
// ("*" and "?", letter case ignored, "*.*" for every name) or one entry's path.
#include "common/DateTime.h"

#include <QString>

#include <dirent.h>

// Entry attribute bits.
constexpr int faReadOnly = 0x00000001;  // the owner may not write
constexpr int faHidden = 0x00000002;    // name starts with "."
constexpr int faSysFile = 0x00000004;   // device, pipe or socket
constexpr int faDirectory = 0x00000010; // a folder (or a link to one)
constexpr int faSymLink = 0x00000400;   // a symbolic link
constexpr int faAnyFile = 0x000001FF;

struct TSearchRec {
    QString Name;            // the entry's name, without folder
    int Attr = 0;            // fa... bits
    qint64 Size = 0;         // bytes (0 for a folder)
    TDateTime TimeStamp = 0; // last-write time, local
};

class TFindFirst {
public:
    // Remembers the search; nothing is read until FileFind.
    TFindFirst(const QString& AFindPath, bool AFindFile, bool AFindDir);
    ~TFindFirst();
    TFindFirst(const TFindFirst&) = delete;
    TFindFirst& operator=(const TFindFirst&) = delete;

    // Moves to the next reported entry; false when there is none. Call before reading the first.
    bool FileFind();

    const TSearchRec& SearchRec() const { return FSR; }
    // Whether the current entry has any of the attribute bits AAttr.
    bool SearchType(int AAttr) const { return (FSR.Attr & AAttr) != 0; }
    bool SearchIsDir() const { return SearchType(faDirectory); }
    TDateTime SearchDateTime() const { return FSR.TimeStamp; }

private:
    // Fetches the next entry of the search into FSR; false when the search is exhausted.
    bool NextEntry();
    bool NextFolderEntry();
    bool FillRecord(int AFolderFd, const char* AName, const QString& ADisplayName);

    QString FFindPath;
    TSearchRec FSR;
    bool FFindFile;
    bool FFindDir;
    bool FFindAll;
    bool FFirstFind = false;
    bool FFoundTop = false;
    int FFoundTopCount = 0;

    QString FPattern;       // last component of the search path
    bool FWildcard = false; // pattern search in a folder rather than one entry
    bool FAllNames = false; // "*" or "*.*"
    DIR* FDir = nullptr;
    bool FSingleDone = false;
};
