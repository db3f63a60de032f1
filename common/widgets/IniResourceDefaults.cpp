// The program's built-in English texts, by section and key. A language file replaces them key by
// key; "\\n" stands for a line break, "%s" and "%d" are filled in by the caller.
#include "common/widgets/IniResource.h"

#include <array>

namespace {

// The size 87 must match the number of rows below, and one row more than the size does not
// compile. The rows run by section and then key in alphabetical order, but IniResourceDefault
// scans them one after another, so the order is for readers only and a new row may go anywhere. If
// a section and key pair appeared twice, with letter case ignored, the first row would win. Each
// field is a null-terminated UTF-16 literal with static storage, so the pointers stay valid for
// the whole run of the program.
constexpr std::array<TIniResourceDefault, 87> KDefaults{{
    {u"Common", u"SecUnit", u"sec"},
    {u"Dialogs", u"ClearCache", u"Are you sure you want to delete the cache of all?"},
    {u"Dialogs", u"Delete", u"Are you sure you want to delete the selected item?"},
    {u"Dialogs", u"DeleteFailed", u"Failed to remove."},
    {u"Dialogs", u"DllNotFound",
     u"Required libraries can not be found. \\nDo you want to open the support site?"},
    {u"Dialogs", u"DownloadExists",
     u"Download original is transferring.\\nDo you want to continue to exclude?"},
    {u"Dialogs", u"DownloadOverwrite", u"Are you sure you want to overwrite the item?\\n\"%s\""},
    {u"Dialogs", u"DownloadOverwriteMarge", u"&Marge Folder"},
    {u"Dialogs", u"DownloadOverwriteTrash", u"Move &Trash"},
    {u"Dialogs", u"FindSelect", u"Enter the name of the file you want to select"},
    {u"Dialogs", u"FindSelectCaption", u"Find and Select"},
    {u"Dialogs", u"MakeDirectoryFailed", u"Failed to create the directory."},
    {u"Dialogs", u"NameCharacter", u"A folder name cannot contain \"%s\"."},
    {u"Dialogs", u"NameControl", u"A name cannot contain control characters."},
    {u"Dialogs", u"NameEmpty", u"Enter a name."},
    {u"Dialogs", u"NameEndsInDot", u"A folder name cannot end in \".\"."},
    {u"Dialogs", u"NameExists", u"An item with this name already exists."},
    {u"Dialogs", u"NameOnlyDots", u"A name cannot be dots only."},
    {u"Dialogs", u"NameSlash", u"A name cannot contain \"/\"."},
    {u"Dialogs", u"NameTooLong", u"The name is longer than 255 bytes."},
    {u"Dialogs", u"RenameFailed", u"Failed to change the name."},
    {u"Dialogs", u"SelectCacheFolder", u"Cache Folder"},
    {u"Dialogs", u"SelectDirectory", u"Select the folder where you want to save the file."},
    {u"Dialogs", u"Signout", u"While signed out, you sure you want to exit the application?"},
    {u"Dialogs", u"StreamCloseQuery",
     u"There is a stream running.\\nDo you want to continue in the task tray?"},
    {u"Dialogs", u"UploadExists",
     u"Upload with the same name exists.\\nDo you want to continue to exclude?"},
    {u"Dialogs", u"UploadOverwrite", u"Are you sure you want to overwrite the item?\\n\"%s\""},
    {u"Dialogs", u"UploadOverwriteMarge", u"&Marge Directory"},
    {u"Dialogs", u"WithoutEncryption", u"Token is stored in a file without encryption."},
    {u"Dialogs", u"WrongPin", u"The PIN is wrong."},
    {u"DirectAccessListForm", u"DeleteQuery",
     u"Are you sure you want to delete the selected item?"},
    {u"ExplorerForm", u"PreviewDownloading", u"Downloading..."},
    {u"ExplorerForm", u"PreviewNoAvailable", u"No preview available."},
    {u"ExplorerForm", u"PreviewSelect", u"Select a file to preview."},
    {u"ExplorerForm", u"StreamListViewTempFolder", u"<Temp folder>"},
    {u"Notice", u"CopiesDone", u"%d copies done"},
    {u"Notice", u"CopyDone", u"1 copy done"},
    {u"Notice", u"DownloadDone", u"1 download done"},
    {u"Notice", u"DownloadsDone", u"%d downloads done"},
    {u"Notice", u"Failed", u"%d failed"},
    {u"Notice", u"OpenFolder", u"Open folder"},
    {u"Notice", u"ShowStreamList", u"Show transfers"},
    {u"Notice", u"Title", u"Transfers finished"},
    {u"Notice", u"TitleFailed", u"Transfers finished with errors"},
    {u"Notice", u"UploadDone", u"1 upload done"},
    {u"Notice", u"UploadsDone", u"%d uploads done"},
    {u"StatusBar", u"BandwidthLimit", u"Limit: %s"},
    {u"StatusBar", u"BandwidthLimitUpDown", u"Limit: up %s, down %s"},
    {u"StatusBar", u"CommandCancel", u"Cancel"},
    {u"StatusBar", u"CopyToClipboard", u"Copy to clipboard"},
    {u"StatusBar", u"CutToClipboard", u"Cut to clipboard"},
    {u"StatusBar", u"Deleting", u"Deleting %s of %s"},
    {u"StatusBar", u"DeviceOffline", u"The device is offline"},
    {u"StatusBar", u"ItemCount", u"%d Items"},
    {u"StatusBar", u"ItemSelCount", u"%d/%d Items"},
    {u"StatusBar", u"NoKeyring",
     u"No keyring runs: the token and the proxy password stay in the settings file"},
    {u"StatusBar", u"OrderByCreateTime", u"Order by Create Time"},
    {u"StatusBar", u"OrderByCreateTimeDesc", u"Descending order by Create Time"},
    {u"StatusBar", u"OrderByName", u"Order by Name"},
    {u"StatusBar", u"OrderByNameDesc", u"Descending order by Name"},
    {u"StatusBar", u"OrderBySize", u"Order by Size"},
    {u"StatusBar", u"OrderBySizeDesc", u"Descending order by Size"},
    {u"StatusBar", u"OrderByTimeStamp", u"Order by Time Stamp"},
    {u"StatusBar", u"OrderByTimeStampDesc", u"Descending order by Time Stamp"},
    {u"StatusBar", u"ReadDirDone", u"Done"},
    {u"StatusBar", u"ReadDirDoneCache", u"Done(Cache)"},
    {u"StatusBar", u"ReadDirFailed", u"Failed"},
    {u"StatusBar", u"ReadDirectory", u"Read Directory..."},
    {u"StatusBar", u"Rename", u"\"%s\" -> \"%s\""},
    {u"StatusBar", u"RenameDone", u"\"%s\" -> \"%s\" Successfully"},
    {u"StatusBar", u"RenameFailed", u"\"%s\" -> \"%s\" Failed"},
    {u"StatusBar", u"SigninFailed", u"Failed to sign-in"},
    {u"StatusBar", u"SigninSuccess", u"Sign-in success"},
    {u"StatusBar", u"SigninToken", u"Sign-in(Token)..."},
    {u"StatusBar", u"SigninTry", u"Sign-in..."},
    {u"StreamState", u"AfterWork", u"After Wait"},
    {u"StreamState", u"BeforeWork", u"Before Work"},
    {u"StreamState", u"Cancel", u"Cancel"},
    {u"StreamState", u"Done", u"Done[%s]"},
    {u"StreamState", u"DoneSimple", u"Done"},
    {u"StreamState", u"Error", u"Error"},
    {u"StreamState", u"Finishing", u"Finishing"},
    {u"StreamState", u"Paused", u"Paused"},
    {u"StreamState", u"RetryIn", u"Retry in %s"},
    {u"StreamState", u"TransferError", u"No Monitor"},
    {u"StreamState", u"Wait", u"Wait"},
    {u"StreamState", u"Work", u"%d %%"},
}};

} // namespace

// Returns a view of the whole table in table order. The array has static storage, so the view
// never dangles, and a caller can walk every section and key the program asks for.
std::span<const TIniResourceDefault> IniResourceDefaults() {
    return KDefaults;
}

// Compares both section and key without regard to letter case, so ("statusbar", "ITEMCOUNT") gives
// "%d Items". The text is returned as written: "\\n" stays two characters and place-holders stay
// unfilled, and IniResourceString and IniResourceFormat add the line break and the values. For
// example, "Work" filled with 42 gives "42 %".
QString IniResourceDefault(const QString& ASection, const QString& AKey) {
    // Each lookup is a linear scan of all 87 rows with no index or cache. Because &&
    // short-circuits, the key is compared only for rows whose section matches.
    for (const TIniResourceDefault& d : KDefaults) {
        // QStringView reads the char16_t literal up to its terminating zero, so no QString is
        // built for rows that do not match. fromUtf16 copies only the matched text.
        if (ASection.compare(QStringView(d.Section), Qt::CaseInsensitive) == 0 &&
            AKey.compare(QStringView(d.Key), Qt::CaseInsensitive) == 0)
            return QString::fromUtf16(d.Text);
    }
    // An unknown pair gives an empty string. Every row here has a non-empty text, so empty always
    // means not found.
    return {};
}
