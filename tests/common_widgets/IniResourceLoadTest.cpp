// A window's language section applied to its components.
#include "LanguageFileFixture.h"
#include "common/widgets/IniResource.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

namespace {

// Everything up to and including the first underscore is dropped, so "Act_Download_All" keeps
// "Download_All". A name with no underscore, or one that starts with one, stays whole, and "B_"
// gives the empty string.
TEST(CompoNameToIniEntryName, TakesThePartAfterTheFirstUnderscore) {
    const std::pair<const char*, const char*> cases[] = {
        {"Button_Cancel", "Cancel"},
        {"Label2_AfterNextStart", "AfterNextStart"},
        {"Label_AfterNextStart", "AfterNextStart"},
        {"Labeled_ProxyHost", "ProxyHost"},
        {"Act_Download_All", "Download_All"},
        {"PreviewPanel", "PreviewPanel"},
        {"_Underscored", "_Underscored"},
        {"B_", ""},
        {"", ""},
    };
    for (const auto& [name, entry] : cases)
        EXPECT_EQ(CompoNameToIniEntryName(name), entry) << name;
}

// A cut-down options dialog with one component of each kind.
struct SetupForm {
    // The dialog is owned here; every other component is its descendant, so destroying the dialog
    // frees them all.
    std::unique_ptr<QDialog> form = std::make_unique<QDialog>();
    QTabWidget* pages = nullptr;
    QWidget *signinPage = nullptr, *networkPage = nullptr;
    QLabel *afterNextStart = nullptr, *afterNextStart2 = nullptr, *cacheExpiration = nullptr;
    QLabel *underscored = nullptr, *plain = nullptr, *selectFolderLabel = nullptr;
    QLineEdit *selectFolder = nullptr, *cacheTime = nullptr;
    QToolButton* speedButton = nullptr;
    QComboBox* cacheUnit = nullptr;
    QGroupBox* group = nullptr;
    QPushButton *ok = nullptr, *cancel = nullptr;
    QCheckBox* fullSsl = nullptr;
    QTreeWidget* hosts = nullptr;
    QTableWidget* grid = nullptr;
    QAction* reload = nullptr;
    QMenu* menu = nullptr;

    // Creates, names and lays out one component. The parent must already have a layout, which is
    // why the form and the network page get one before any Make on them.
    template <typename T> T* Make(const char* name, QWidget* parent) {
        auto* w = new T(parent);
        w->setObjectName(name);
        parent->layout()->addWidget(w);
        return w;
    }

    SetupForm() {
        form->setObjectName("SetupForm");
        form->setWindowTitle("Options");
        new QVBoxLayout(form.get());
        pages = Make<QTabWidget>("PageControl_OptionPage", form.get());
        // The sign-in page gets no layout because nothing is made on it; it only supplies a tab
        // title.
        signinPage = new QWidget;
        signinPage->setObjectName("TabSheet_Signin");
        networkPage = new QWidget;
        networkPage->setObjectName("TabSheet_Network");
        new QVBoxLayout(networkPage);
        // Adding the pages as tabs makes them children of the tab widget, so the form owns them
        // too.
        pages->addTab(signinPage, "Signin");
        pages->addTab(networkPage, "Network");

        // The two labels differ only before the underscore, so one entry reaches both.
        afterNextStart = Make<QLabel>("Label_AfterNextStart", networkPage);
        afterNextStart2 = Make<QLabel>("Label2_AfterNextStart", networkPage);
        afterNextStart->setText("#After the next Start");
        afterNextStart2->setText("#After the next Start");
        cacheExpiration = Make<QLabel>("Label_CacheExpiration", networkPage);
        cacheExpiration->setText("&Cache expiration:");
        cacheTime = Make<QLineEdit>("Edit_CacheTime", networkPage);
        // The buddy link lets the test check that an entry for the edit box, "CacheTime", is not
        // taken as its label's caption.
        cacheExpiration->setBuddy(cacheTime);
        cacheUnit = Make<QComboBox>("ComboBox_CacheUnit", networkPage);
        cacheUnit->addItems({"Min", "Hour", "Day"});
        // Selecting the last item lets the tests check that rewriting item texts leaves the
        // selection alone.
        cacheUnit->setCurrentIndex(2);
        // A labelled edit box: its label has no name of its own.
        selectFolderLabel = new QLabel("S&elect Folder:", networkPage);
        networkPage->layout()->addWidget(selectFolderLabel);
        selectFolder = Make<QLineEdit>("LabeledEdit_SelectFolder", networkPage);
        selectFolderLabel->setBuddy(selectFolder);
        speedButton = Make<QToolButton>("SpeedButton_SelectFolderButton", networkPage);
        speedButton->setText("...");
        // A designed accessible name, so the test can show that an empty ".Name" entry keeps it.
        speedButton->setAccessibleName("Select Folder");
        // Without the underscore rule this name would map to "Underscored"; the file holds both
        // entries to show which one is used.
        underscored = Make<QLabel>("_Underscored", networkPage);
        plain = Make<QLabel>("PreviewPanel", networkPage);
        plain->setText("Select a file to preview.");

        group = Make<QGroupBox>("GroupBox_DeleteEoa", form.get());
        group->setTitle("Delete at the end of the application");
        ok = Make<QPushButton>("Button_Ok", form.get());
        ok->setText("OK");
        cancel = Make<QPushButton>("Button_Cancel", form.get());
        cancel->setText("Cancel");
        fullSsl = Make<QCheckBox>("CheckBox_FullSSL", form.get());
        fullSsl->setText("Full &SSL");
        fullSsl->setToolTip("Encrypt every request");
        hosts = Make<QTreeWidget>("ListView_Hosts", form.get());
        hosts->setHeaderLabels({"Name", "Host"});
        grid = Make<QTableWidget>("ValueListEditor_Props", form.get());
        grid->setColumnCount(2);
        grid->setHorizontalHeaderLabels({"Key", "Value"});
        // The action and the menu are in no layout; they are reachable only as children of the
        // form.
        reload = new QAction("&Reload", form.get());
        reload->setObjectName("Act_Reload");
        reload->setToolTip("Reload");
        menu = new QMenu("&File", form.get());
        menu->setObjectName("Menu_File");
    }

    // Reads a column title from the view's model, which serves both the tree and the table
    // headers.
    QString HeaderOf(QAbstractItemView* view, int column) const {
        return view->model()->headerData(column, Qt::Horizontal).toString();
    }

    // Every text that a language file may change, for comparing before and after.
    QStringList Texts() const {
        // The fixed order lets the results of two calls be compared element by element.
        QStringList t{form->windowTitle(),
                      pages->tabText(0),
                      pages->tabText(1),
                      afterNextStart->text(),
                      afterNextStart2->text(),
                      cacheExpiration->text(),
                      selectFolderLabel->text(),
                      speedButton->text(),
                      speedButton->toolTip(),
                      speedButton->accessibleName(),
                      hosts->accessibleName(),
                      underscored->text(),
                      plain->text(),
                      group->title(),
                      ok->text(),
                      cancel->text(),
                      cancel->toolTip(),
                      fullSsl->text(),
                      fullSsl->toolTip(),
                      HeaderOf(hosts, 0),
                      HeaderOf(hosts, 1),
                      HeaderOf(grid, 0),
                      HeaderOf(grid, 1),
                      reload->text(),
                      reload->toolTip(),
                      menu->title()};
        // Combo items are appended after the fixed list, one per item.
        for (int i = 0; i < cacheUnit->count(); ++i)
            t << cacheUnit->itemText(i);
        return t;
    }
};

using IniResourceLoad_ = LanguageFileTest;

// The file covers each kind of entry: a bare name sets a caption, ".Hint" a tooltip, ".Item.N" one
// list item, ".Header.N" one column title and ".Name" the accessible name. Several entries are
// empty or name no component.
TEST_F(IniResourceLoad_, AppliesEachEntryToItsKindOfComponent) {
    WriteLanguageFile("[SetupForm]\n"
                      "_Caption=Einstellungen\n"
                      "OK=&Gut\n"
                      "Cancel.Hint=Close without saving\n"
                      "AfterNextStart=#Nach dem n\xc3\xa4"
                      "chsten Start\n"
                      "CacheUnit.Item.1=Stunde\n"
                      "SelectFolder=&Ordner:\n"
                      "SelectFolderButton=Choose a folder\n"
                      "CacheTime=not a label of its own\n"
                      "DeleteEoa=Beim Beenden l\xc3\xb6schen\n"
                      "Signin=Anmeldung\n"
                      "Hosts.Header.1=Rechner\n"
                      "Hosts.Name=Rechnerliste\n"
                      "SelectFolderButton.Name=\n"
                      "Props.Header.0=Schl\xc3\xbcssel\n"
                      "Props.Header.1=\n"
                      "Reload=&Neu laden\n"
                      "Reload.Hint=Ordner neu lesen\n"
                      "File=&Datei\n"
                      "_Underscored=Whole name\n"
                      "Underscored=Wrong entry\n"
                      "PreviewPanel=Line\\nBreak\n"
                      "FullSSL=\n"
                      "FullSSL.Hint=\n");
    SetupForm f;
    // The section name is passed apart from the form; here it equals the dialog's object name.
    IniResourceLoad(f.form.get(), "SetupForm");

    EXPECT_EQ(f.form->windowTitle(), "Einstellungen");
    // The match works despite the different case of "Ok" and "OK", which the letter-case test
    // below checks in general.
    EXPECT_EQ(f.ok->text(), "&Gut"); // "Button_Ok" is found under "OK"
    // Only the hint is given for Cancel, so its caption stays as designed.
    EXPECT_EQ(f.cancel->text(), "Cancel");
    EXPECT_EQ(f.cancel->toolTip(), "Close without saving");
    // One entry serves both labels.
    EXPECT_EQ(f.afterNextStart->text(), QString::fromUtf8("#Nach dem n\xc3\xa4"
                                                          "chsten Start"));
    EXPECT_EQ(f.afterNextStart2->text(), f.afterNextStart->text());
    // Only the second item changes, and the selection stays.
    EXPECT_EQ(f.cacheUnit->itemText(0), "Min");
    EXPECT_EQ(f.cacheUnit->itemText(1), "Stunde");
    EXPECT_EQ(f.cacheUnit->itemText(2), "Day");
    EXPECT_EQ(f.cacheUnit->currentIndex(), 2);
    // The labelled edit box's own label changes; a plain edit box has no caption.
    EXPECT_EQ(f.selectFolderLabel->text(), "&Ordner:");
    // The "CacheTime" entry belongs to the edit box, so the label that is its buddy keeps its own
    // caption.
    EXPECT_EQ(f.cacheExpiration->text(), "&Cache expiration:");
    // A speed button shows its caption as a tooltip.
    EXPECT_EQ(f.speedButton->toolTip(), "Choose a folder");
    // The speed button's own text stays "..."; only its tooltip takes the caption.
    EXPECT_EQ(f.speedButton->text(), "...");
    // A name entry gives the accessible name; an empty one keeps the designed name.
    EXPECT_EQ(f.hosts->accessibleName(), "Rechnerliste");
    EXPECT_EQ(f.speedButton->accessibleName(), "Select Folder");
    EXPECT_EQ(f.group->title(), QString::fromUtf8("Beim Beenden l\xc3\xb6schen"));
    EXPECT_EQ(f.pages->tabText(0), "Anmeldung");
    // Network has no entry, so its tab keeps the text given at addTab.
    EXPECT_EQ(f.pages->tabText(1), "Network");
    EXPECT_EQ(f.HeaderOf(f.hosts, 0), "Name");
    EXPECT_EQ(f.HeaderOf(f.hosts, 1), "Rechner");
    EXPECT_EQ(f.HeaderOf(f.grid, 0), QString::fromUtf8("Schl\xc3\xbcssel"));
    EXPECT_EQ(f.HeaderOf(f.grid, 1), ""); // an empty entry empties a column title
    EXPECT_EQ(f.reload->text(), "&Neu laden");
    EXPECT_EQ(f.reload->toolTip(), "Ordner neu lesen");
    EXPECT_EQ(f.menu->title(), "&Datei");
    // A name that begins with an underscore is looked up whole.
    EXPECT_EQ(f.underscored->text(), "Whole name");
    // Captions keep a backslash-n as written.
    EXPECT_EQ(f.plain->text(), "Line\\nBreak");
    // Empty caption and hint entries leave the component as it was.
    EXPECT_EQ(f.fullSsl->text(), "Full &SSL");
    EXPECT_EQ(f.fullSsl->toolTip(), "Encrypt every request");
}

// Section and keys are written in other letter cases than the names in the form and are still
// expected to apply.
TEST_F(IniResourceLoad_, EntriesMatchWithoutRegardToLetterCase) {
    WriteLanguageFile("[setupform]\n_caption=Optionen\nok=Gut\ncacheunit.item.0=Minute\n"
                      "CANCEL.HINT=Abbrechen\n");
    SetupForm f;
    IniResourceLoad(f.form.get(), "SetupForm");
    EXPECT_EQ(f.form->windowTitle(), "Optionen");
    EXPECT_EQ(f.ok->text(), "Gut");
    EXPECT_EQ(f.cacheUnit->itemText(0), "Minute");
    EXPECT_EQ(f.cancel->toolTip(), "Abbrechen");
}

// Unlike an empty caption or hint, which is ignored, an empty item entry clears that item's text.
TEST_F(IniResourceLoad_, AnEmptyItemEntryEmptiesTheItemAndKeepsTheSelection) {
    WriteLanguageFile("[SetupForm]\nCacheUnit.Item.2=\n");
    SetupForm f;
    IniResourceLoad(f.form.get(), "SetupForm");
    EXPECT_EQ(f.cacheUnit->itemText(2), "");
    EXPECT_EQ(f.cacheUnit->currentIndex(), 2);
}

// Comparing Texts() before and after shows that a missing file, an empty section and a section for
// another window each leave every text untouched.
TEST_F(IniResourceLoad_, NoFileNoSectionOrAnotherSectionChangesNothing) {
    SetupForm f;
    const QStringList before = f.Texts();
    IniResourceLoad(f.form.get(), "SetupForm"); // no file yet
    EXPECT_EQ(f.Texts(), before);

    // The "OK" entry sits under another section, so the form's OK button must not pick it up.
    WriteLanguageFile("[ExplorerForm]\n_Caption=Explorer\nOK=Gut\n[SetupForm]\n");
    IniResourceLoad(f.form.get(), "SetupForm"); // empty section
    EXPECT_EQ(f.Texts(), before);
    IniResourceLoad(f.form.get(), "RenameForm"); // missing section
    EXPECT_EQ(f.Texts(), before);
}

} // namespace
