// The layout the main window keeps in the settings file, through real windows: read at creation,
// written when the window closes, and read back by the next window.
#include "UiTestSupport.h"
#include "common/IniFile.h"
#include "ui/SortCodes.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTreeView>
#include <QWindow>

using namespace zumotest;

namespace {

// Helpers that read back what a closed window wrote into InstalledIni(). Each read opens a new
// TIniFile, so a read made after CloseForm sees the file as it was left on disk.
class ExplorerFormPositionTest : public UiTest {
protected:
    // Returns the integer stored under ASection/AKey. The default of -12345 is a value no test
    // writes, so getting it back means the key is absent, as in the ColWidth0 check.
    int Read(const char* ASection, const QString& AKey, int ADefault = -12345) const {
        const TIniFile ini(InstalledIni());
        return ini.ReadInteger(QLatin1String(ASection), AKey, ADefault);
    }
    // Returns the section's entries as "key=value" strings, and tests compare them as ordered
    // lists. The order of writing is therefore part of what they check, as in the DownloadPlace
    // checks.
    QStringList Section(const char* ASection) const {
        const TIniFile ini(InstalledIni());
        return ini.ReadSectionValues(QLatin1String(ASection));
    }
    // Collects the width of every header section by index, column 0 included. Callers drop column
    // 0 with mid(1) because the settings keys start at ColWidth1, so section i matches key
    // ColWidth<i>.
    static QList<int> ColumnWidths(const QTreeView* AView) {
        QList<int> widths;
        for (int i = 0; i < AView->header()->count(); ++i)
            widths << AView->header()->sectionSize(i);
        return widths;
    }
};

// With no settings file at the start, closing the window writes the designed layout into a fresh
// one. Height is only bounded below, while the other values must match exactly.
TEST_F(ExplorerFormPositionTest, DesignedLayoutIsWrittenWhenThereIsNoSettingsFile) {
    auto form = NewForm();
    ShowForm(*form);
    ASSERT_TRUE(CloseForm(*form));

    EXPECT_EQ(Read("ExplorerForm", "State"), 1);
    EXPECT_EQ(Read("ExplorerForm", "Width"), 976);
    EXPECT_GT(Read("ExplorerForm", "Height"), 499);
    EXPECT_EQ(Read("FileView", "Sort"), 1);
    EXPECT_EQ(Read("FileView", "ColWidth1"), 110);
    EXPECT_EQ(Read("FileView", "ColWidth2"), 120);
    EXPECT_EQ(Read("FileView", "ColWidth3"), 120);
    EXPECT_EQ(Read("FileView", "Preview"), 0);
    EXPECT_EQ(Read("FileView", "PreviewWidth"), 200);
    EXPECT_EQ(Read("TreeView", "Width"), 177);
    EXPECT_EQ(Read("StreamView", "Height"), 89);
    // Key ColWidth<i> is compared with streamWidths[i - 1]; for example, ColWidth4 must be
    // streamWidths[3], which is 120.
    const int streamWidths[] = {160, 160, 80, 120, 100, 100};
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(Read("StreamView", QStringLiteral("ColWidth%1").arg(i)), streamWidths[i - 1]);
    // The first stream column takes the remaining width; it is not written.
    EXPECT_EQ(Read("StreamView", "ColWidth0"), -12345);
    // No download place has been added, so the window writes nothing under DownloadPlace.
    EXPECT_TRUE(Section("DownloadPlace").isEmpty());
}

// Every layout value read at creation must show in the widgets, and after the user changes some of
// them, the values written at close must be the ones a new window restores.
TEST_F(ExplorerFormPositionTest, NormalLayoutRoundTripsThroughTheSettingsFile) {
    // Sort=-3 stands for psSizeDesc by the table in SortCodesOfTheSettingsFile. Top is listed
    // before Left here, so the file's key order does not matter for reading.
    WriteTextFile(InstalledIni(),
                  "[ExplorerForm]\nState=1\nTop=40\nLeft=30\nWidth=800\n"
                  "Height=600\n"
                  "[FileView]\nSort=-3\nColWidth1=90\nColWidth2=140\nColWidth3=150\n"
                  "[TreeView]\nWidth=230\n"
                  "[StreamView]\nHeight=120\nColWidth1=170\nColWidth2=171\n"
                  "ColWidth3=81\nColWidth4=121\nColWidth5=101\nColWidth6=99\n"
                  "[DownloadPlace]\n0=/data/one\n1=/data/two\n2=/data/three\n");
    auto form = NewForm();
    ShowForm(*form);
    // QRect takes (x, y, w, h), so Left=30 becomes x and Top=40 becomes y.
    EXPECT_EQ(form->geometry(), QRect(30, 40, 800, 600));
    EXPECT_EQ(form->SortType(), psSizeDesc);
    auto* list = Child<QTreeView>(*form, "FileListView");
    EXPECT_EQ(ColumnWidths(list).mid(1), QList<int>({90, 140, 150}));
    EXPECT_EQ(ColumnWidths(Child<QTreeView>(*form, "StreamListView")).mid(1),
              QList<int>({170, 171, 81, 121, 101, 99}));
    // The tree's width is polled with waitFor rather than read once, because it is checked only
    // after it has settled.
    EXPECT_TRUE(waitFor([&] { return Child<QTreeView>(*form, "DirTreeView")->width() == 230; }));
    EXPECT_EQ(form->DownloadPlaces(), QStringList({"/data/one", "/data/two", "/data/three"}));

    // The user drags the tree wider and a column narrower.
    auto* splitter = Child<QSplitter>(*form, "Splitter1");
    // The tree gets 260 pixels and the file list gets the rest of the splitter, so TreeView/Width
    // should be written as 260.
    splitter->setSizes({260, splitter->width() - 260});
    // Section 2 of the file list is stored as ColWidth2, so 111 is expected under that key.
    list->header()->resizeSection(2, 111);
    form->setGeometry(50, 60, 820, 610);
    // setGeometry on a shown window can take effect later, so the test waits for it before
    // closing.
    ASSERT_TRUE(waitFor([&] { return form->geometry() == QRect(50, 60, 820, 610); }));
    ASSERT_TRUE(CloseForm(*form));
    // The first window is destroyed before the file is read and before the second window is made,
    // so the second one learns its layout only from the file.
    form.reset();

    EXPECT_EQ(Read("ExplorerForm", "Left"), 50);
    EXPECT_EQ(Read("ExplorerForm", "Top"), 60);
    EXPECT_EQ(Read("ExplorerForm", "Width"), 820);
    EXPECT_EQ(Read("ExplorerForm", "Height"), 610);
    // Values the user did not touch (Sort, StreamView Height and ColWidth6) are written back as
    // they were read.
    EXPECT_EQ(Read("FileView", "Sort"), -3);
    EXPECT_EQ(Read("FileView", "ColWidth2"), 111);
    EXPECT_EQ(Read("TreeView", "Width"), 260);
    EXPECT_EQ(Read("StreamView", "Height"), 120);
    EXPECT_EQ(Read("StreamView", "ColWidth6"), 99);
    // Written from the last place to the first, each under its index.
    EXPECT_EQ(Section("DownloadPlace"),
              QStringList({"2=/data/three", "1=/data/two", "0=/data/one"}));

    // And the next window comes back as the last one was left.
    auto next = NewForm();
    // A second window reads the file left by the first and restores its bounds, tree width and
    // column width.
    ShowForm(*next);
    EXPECT_EQ(next->geometry(), QRect(50, 60, 820, 610));
    EXPECT_TRUE(waitFor([&] { return Child<QTreeView>(*next, "DirTreeView")->width() == 260; }));
    EXPECT_EQ(Child<QTreeView>(*next, "FileListView")->header()->sectionSize(2), 111);
}

// Closing while maximised records State=2 but keeps the last normal bounds (10,20,700,500), not
// the maximised size, so restoring later returns to them.
TEST_F(ExplorerFormPositionTest, MaximisedWindowKeepsItsNormalBoundsInTheFile) {
    WriteTextFile(InstalledIni(), "[ExplorerForm]\nState=1\nTop=20\nLeft=10\nWidth=700\n"
                                  "Height=500\n");
    {
        auto form = NewForm();
        ShowForm(*form);
        // The window is maximised only after it has been shown at the bounds from the file, so
        // those are the bounds it has to remember.
        form->showMaximized();
        ASSERT_TRUE(waitFor([&] { return form->isMaximized(); }));
        ASSERT_TRUE(CloseForm(*form));
    }
    EXPECT_EQ(Read("ExplorerForm", "State"), 2);
    EXPECT_EQ(Read("ExplorerForm", "Left"), 10);
    EXPECT_EQ(Read("ExplorerForm", "Top"), 20);
    EXPECT_EQ(Read("ExplorerForm", "Width"), 700);
    EXPECT_EQ(Read("ExplorerForm", "Height"), 500);

    // The next run opens maximised and, when restored, returns to those bounds.
    auto form = NewForm();
    ShowForm(*form);
    // State=2 in the file makes the new window open maximised.
    EXPECT_TRUE(form->isMaximized());
    form->showNormal();
    // On failure, the actual geometry is printed as x,y wxh.
    EXPECT_TRUE(waitFor([&] { return form->geometry() == QRect(10, 20, 700, 500); }))
        << form->geometry().x() << "," << form->geometry().y() << " " << form->geometry().width()
        << "x" << form->geometry().height();
}

// State=0 makes the window open minimised. Closing it in that state must leave the section exactly
// as it was: the same five entries in the same order, none rewritten.
TEST_F(ExplorerFormPositionTest, MinimisedWindowWritesNoBounds) {
    WriteTextFile(InstalledIni(), "[ExplorerForm]\nState=0\nTop=20\nLeft=10\nWidth=700\n"
                                  "Height=500\n");
    auto form = NewForm();
    // The window is already minimised right after creation, before show() is called.
    EXPECT_TRUE(form->windowState() & Qt::WindowMinimized);
    form->show();
    ASSERT_TRUE(CloseForm(*form));
    EXPECT_EQ(Section("ExplorerForm"),
              QStringList({"State=0", "Top=20", "Left=10", "Width=700", "Height=500"}));
}

// Checks the mapping between sort types and the integers stored under FileView/Sort, in both
// directions, and then through a real window.
TEST_F(ExplorerFormPositionTest, SortCodesOfTheSettingsFile) {
    // Both create-date orders are written as 1, the same code as psName, so they come back as name
    // order after a round trip.
    const std::pair<TZumoSortType, int> written[] = {
        {psNone, 0},      {psName, 1},       {psNameDesc, -1},     {psDate, 2},
        {psDateDesc, -2}, {psSize, 3},       {psSizeDesc, -3},     {psType, 4},
        {psTypeDesc, -4}, {psCreateDate, 1}, {psCreateDateDesc, 1}};
    for (const auto& [type, code] : written)
        EXPECT_EQ(SortTypeToSettingCode(type), code) << int(type);

    // Only 0 and ±1 to ±4 have their own sort types. Any other code, such as 5, -5 or 99, reads as
    // psName.
    const std::pair<int, TZumoSortType> read[] = {
        {0, psNone},      {1, psName}, {-1, psNameDesc}, {2, psDate},
        {-2, psDateDesc}, {3, psSize}, {-3, psSizeDesc}, {4, psType},
        {-4, psTypeDesc}, {5, psName}, {-5, psName},     {99, psName}};
    for (const auto& [code, type] : read)
        EXPECT_EQ(SettingCodeToSortType(code), type) << code;

    // Through a window: a code outside the table opens in name order and is written back so.
    for (const auto& [setting, type, back] :
         {std::tuple{"5", psName, 1}, std::tuple{"-4", psTypeDesc, -4},
          std::tuple{"x", psName, 1}}) {
        // Each case replaces the whole file, so nothing left over from the previous case can
        // affect the next.
        WriteTextFile(InstalledIni(), QByteArray("[FileView]\nSort=") + setting + '\n');
        auto form = NewForm();
        EXPECT_EQ(form->SortType(), type) << setting;
        ASSERT_TRUE(CloseForm(*form));
        EXPECT_EQ(Read("FileView", "Sort"), back) << setting;
    }
}

// Preview=1 with PreviewWidth=260 must show the pane at that width with the Preview command
// checked. Hiding the pane must write Preview=0 but keep the width.
TEST_F(ExplorerFormPositionTest, PreviewPaneVisibilityAndWidthRoundTrip) {
    WriteTextFile(InstalledIni(), "[FileView]\nPreview=1\nPreviewWidth=260\n");
    auto form = NewForm();
    ShowForm(*form);
    auto* pane = Child<QLabel>(*form, "PreviewPanel");
    auto* preview = Child<QAction>(*form, "Act_Preview");
    EXPECT_TRUE(pane->isVisible());
    EXPECT_TRUE(preview->isChecked());
    // The pane's width is polled and printed on failure, since the splitter may settle after the
    // window is shown.
    EXPECT_TRUE(waitFor([&] { return pane->width() == 260; })) << pane->width();
    ASSERT_TRUE(CloseForm(*form));
    EXPECT_EQ(Read("FileView", "Preview"), 1);
    EXPECT_EQ(Read("FileView", "PreviewWidth"), 260);

    // Hidden again, the pane keeps its width for the next time.
    ShowForm(*form);
    // Triggering the checked Preview action unchecks it and hides the pane.
    preview->trigger();
    EXPECT_FALSE(pane->isVisible());
    EXPECT_FALSE(preview->isChecked());
    ASSERT_TRUE(CloseForm(*form));
    EXPECT_EQ(Read("FileView", "Preview"), 0);
    EXPECT_EQ(Read("FileView", "PreviewWidth"), 260);
}

// The file holds 17 places, /p/0 to /p/16.
TEST_F(ExplorerFormPositionTest, AtMostSixteenDownloadPlacesAreReadAndFifteenKept) {
    QByteArray places = "[DownloadPlace]\n";
    for (int i = 0; i < 17; ++i)
        places += QByteArray::number(i) + "=/p/" + QByteArray::number(i) + '\n';
    WriteTextFile(InstalledIni(), places);
    auto form = NewForm();
    // Only 15 places are loaded, from /p/0 to /p/14, and each gets one entry in the download menu.
    ASSERT_EQ(form->DownloadPlaces().size(), 15);
    EXPECT_EQ(form->DownloadPlaces().constLast(), QStringLiteral("/p/14"));
    const QList<QAction*> entries = Child<QMenu>(*form, "DownloadPopupMenu")->actions();
    ASSERT_EQ(entries.size(), 15);
    // Menu entries carry an access key before the path: index 0 gets &1 and index 14 gets &F.
    EXPECT_EQ(entries.at(0)->text(), QStringLiteral("&1 /p/0"));
    EXPECT_EQ(entries.at(14)->text(), QStringLiteral("&F /p/14"));

    // A place used again moves to the front (letter case ignored); a new one makes sixteen, the
    // last of which gets the access key 10.
    form->AddDownloadPlace(QStringLiteral("/P/3"));
    EXPECT_EQ(form->DownloadPlaces().size(), 15);
    EXPECT_EQ(form->DownloadPlaces().constFirst(), QStringLiteral("/P/3"));
    EXPECT_FALSE(form->DownloadPlaces().contains(QStringLiteral("/p/3")));
    // Adding a place that is not already there grows the list to 16, one more than were loaded.
    form->AddDownloadPlace(QStringLiteral("/new"));
    EXPECT_EQ(form->DownloadPlaces().size(), 16);
    EXPECT_EQ(Child<QMenu>(*form, "DownloadPopupMenu")->actions().at(15)->text(),
              QStringLiteral("&10 /p/14"));

    // Closing writes all 16 places, from the last to the first. The first key written is 15 with
    // /p/14, the end of the list, and the last is 0 with /new, its front.
    ASSERT_TRUE(CloseForm(*form));
    const QStringList written = Section("DownloadPlace");
    ASSERT_EQ(written.size(), 16);
    EXPECT_EQ(written.constFirst(), QStringLiteral("15=/p/14"));
    EXPECT_EQ(written.constLast(), QStringLiteral("0=/new"));
}

// Each pair is the menu that holds a submenu and the submenu filled from the two stored places.
// mn_DownloadFolders is its own holder.
TEST_F(ExplorerFormPositionTest, RecentPlacesFillTheDownloadSubmenus) {
    WriteTextFile(InstalledIni(), "[DownloadPlace]\n0=/data/one\n1=/data/two\n");
    auto form = NewForm();
    // Each submenu is filled as the menu that holds it opens.
    const std::pair<const char*, const char*> menus[] = {
        {"mn_Stream", "mn_DownloadRoot"},
        {"PopupMenu_FileList", "pop_DownloadRoot"},
        {"mn_DownloadFolders", "mn_DownloadFolders"},
        {"PopupMenu_StreamList", "pop_DownloadFolder"}};
    for (const auto& [holder, name] : menus) {
        // Emitting aboutToShow from the holder is what fills the submenu, as if the user had
        // opened it.
        Q_EMIT Child<QMenu>(*form, holder)->aboutToShow();
        auto* menu = Child<QMenu>(*form, name);
        QStringList captions;
        for (const QAction* entry : menu->actions())
            captions << (entry->isSeparator() ? QStringLiteral("-") : entry->text());
        // Submenus whose name contains "Folder" hold only the places. The root submenus put
        // "&Download..." and a separator before them.
        if (QByteArray(name).contains("Folder"))
            EXPECT_EQ(captions, QStringList({"&1 /data/one", "&2 /data/two"})) << name;
        else
            EXPECT_EQ(captions, QStringList({"&Download...", "-", "&1 /data/one", "&2 /data/two"}))
                << name;
    }
    // With places stored, the download-folder command and the stream list's folder submenu are
    // enabled.
    EXPECT_TRUE(Child<QAction>(*form, "Act_DownloadFolders")->isEnabled());
    EXPECT_TRUE(Child<QMenu>(*form, "pop_DownloadFolder")->menuAction()->isEnabled());
}

// LogicalSort=-1 reads as true and 0 as false. Each NewForm() here is a temporary that is
// destroyed at the end of its statement.
TEST_F(ExplorerFormPositionTest, ExtendedOptionsAreReadAtCreation) {
    WriteTextFile(InstalledIni(), "[ExtOptions]\nLogicalSort=-1\n");
    EXPECT_TRUE(NewForm()->LogicalSort());
    WriteTextFile(InstalledIni(), "[ExtOptions]\nLogicalSort=0\n");
    EXPECT_FALSE(NewForm()->LogicalSort());
}

} // namespace
