#pragma once
// Localisable texts. Every text the program shows is fetched by section and key with its English
// default at the moment it is shown (IniResourceString), and every window applies its own section
// of the language file to its controls once when it is created (IniResourceLoad). Without a
// language file, or without an entry, the built-in English text stays. An empty language file
// name means the default one (LanguageFile.h).
#include "common/StringListDef.h"
#include "common/widgets/FormatText.h"

#include <QString>
#include <span>

class QObject;

// The text of ASection/AKey from the language file, else ADefault. In both, the two characters
// backslash and "n" become a line break ("\n"; Qt's widgets break lines at LF).
QString IniResourceString(const QString& AFileName, const QString& ASection, const QString& AKey,
                          const QString& ADefault);
// The same from the default language file, with the program's built-in English text for that
// section and key as the default (the table below).
QString IniResourceString(const QString& ASection, const QString& AKey);
// The same, with "%s", "%d" and "%%" filled (FormatText.h) after the lookup.
QString IniResourceFormat(const QString& ASection, const QString& AKey,
                          std::initializer_list<TFormatArg> AArgs);

// One text the program asks for, with its built-in English default ("\\n" marks line breaks).
struct TIniResourceDefault {
    const char16_t* Section;
    const char16_t* Key;
    const char16_t* Text;
};
// Every section and key the program asks for, in one table.
std::span<const TIniResourceDefault> IniResourceDefaults();
// The built-in default of a section and key (letter case ignored), as written in the table;
// empty for a pair that is not in it.
QString IniResourceDefault(const QString& ASection, const QString& AKey);

// The entry name of a component: the part of its name after the first underscore when the
// underscore is at the second character or later, otherwise the whole name ("Button_Cancel" ->
// "Cancel", "Label2_AfterNextStart" -> "AfterNextStart", "_Name" -> "_Name").
QString CompoNameToIniEntryName(const QString& AName);

// Applies the entries of one window section to one component (objectName is the component's
// name): its caption, its tooltip (".Hint"), its accessible name (".Name"), the items of a
// drop-down list (".Item.N") and the column titles of a list view or grid (".Header.N").
// IniResourceLoad.cpp tells which Qt class stands for which kind of component.
void ResourceSetCaption(QObject* AComponent, const TStringListDef& AEntries);

// Applies section ASection of the language file to a window and every object below it, and the
// entry "_Caption" to the window's title.
void IniResourceLoad(QObject* AComponent, const QString& ASection,
                     const QString& AFileName = QString());
