// The rename, new-folder and about dialogs and the property sheet, on their own: their OK rules
// and the reasons they give, the name selection, the about text, the rows of the sheet by item
// type, one sheet per item, Copy and Copy All.
#include "ModalDriver.h"
#include "UiTestSupport.h"
#include "UrlRecorder.h"
#include "client/ZumoItemList.h"
#include "ui/AboutForm.h"
#include "ui/MakeDirForm.h"
#include "ui/PropertyForm.h"
#include "ui/RenameForm.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <curl/curl.h>
#include <openssl/crypto.h>

using namespace zumotest;

namespace {

class SmallDialogsTest : public UiTest {
protected:
    void TearDown() override {
        for (TPropertyForm* form : OpenPropertyForms())
            delete form;
    }
    // The sheet's rows as "entry=value".
    static QStringList Rows(const TPropertyForm& AForm) {
        QStringList rows;
        const QTableWidget* grid = AForm.ValueListEditor_ValueList;
        for (int row = 0; row < grid->rowCount(); ++row)
            rows << grid->item(row, 0)->text() + u'=' + grid->item(row, 1)->text();
        return rows;
    }
    // A folder's items: one folder named "Photos".
    static void AddPhotos(TZumoItemList& AItems) {
        TZumoItem taken;
        taken.ItemType = piDirectory;
        taken.ItemName = QStringLiteral("Photos");
        AItems.AddCopy(&taken);
    }
    static QStringList Names(const TPropertyForm& AForm) {
        QStringList names;
        for (const QString& row : Rows(AForm))
            names << row.section(u'=', 0, 0);
        return names;
    }
};

TEST_F(SmallDialogsTest, RenameEnablesOkOnlyForAnotherName) {
    TRenameForm form(QStringLiteral("  report.txt "), false);
    QLineEdit* edit = form.LabeledEdit_NewName;
    EXPECT_EQ(edit->text(), QStringLiteral("report.txt"));
    EXPECT_FALSE(form.Button_OK->isEnabled());
    const std::pair<const char*, bool> cases[] = {
        {" report.txt  ", false}, // the old name with blanks around it
        {"Report.txt", true},     // letter case counts
        {"", false},              // the service takes no empty name
        {"a:b", true},            // a colon the service takes
    };
    for (const auto& [text, enabled] : cases) {
        edit->setText(QString::fromUtf8(text));
        EXPECT_EQ(form.Button_OK->isEnabled(), enabled) << text;
    }
}

TEST_F(SmallDialogsTest, RenameSelectsAFilesNameWithoutItsExtension) {
    {
        TRenameForm form(QStringLiteral("archive.tar.gz"), false);
        form.show();
        EXPECT_EQ(form.LabeledEdit_NewName->selectedText(), QStringLiteral("archive.tar"));
    }
    {
        TRenameForm form(QStringLiteral("Holidays 2023.old"), true);
        form.show();
        EXPECT_NE(form.LabeledEdit_NewName->selectedText(), QStringLiteral("Holidays 2023"));
    }
    QString name = QStringLiteral("old name");
    WhenModalShown([](QWidget* ADialog) {
        auto* form = qobject_cast<TRenameForm*>(ADialog);
        ASSERT_NE(form, nullptr);
        form->LabeledEdit_NewName->setText(QStringLiteral("  new name  "));
        form->Button_OK->click();
    });
    EXPECT_TRUE(RenameFormShowModal(name, false));
    EXPECT_EQ(name, QStringLiteral("new name"));
}

TEST_F(SmallDialogsTest, MakeDirectoryRefusesNamesTakenOrNotPermitted) {
    TZumoItemList items;
    AddPhotos(items);
    TMakeDirForm form(&items);
    EXPECT_FALSE(form.Button_Ok->isEnabled()); // empty at first
    const std::pair<const char*, bool> cases[] = {
        {"New folder", true}, {"  ", false},        {"photos", false}, // taken, letter case aside
        {"Photos ", false},   {"trailing.", false}, {"a:b", false},    {"a/b", false},
    };
    for (const auto& [text, enabled] : cases) {
        form.LabeledEdit_CreateDirName->setText(QString::fromUtf8(text));
        EXPECT_EQ(form.Button_Ok->isEnabled(), enabled) << text;
    }
    // Without a list only emptiness and the file-name rules decide.
    TMakeDirForm free(nullptr);
    free.LabeledEdit_CreateDirName->setText(QStringLiteral("Photos"));
    EXPECT_TRUE(free.Button_Ok->isEnabled());
}

// Both name dialogs keep OK disabled for a name the service would refuse, and say why in one
// line under the name; the new-folder dialog also for a name it does not permit or the folder
// has.
TEST_F(SmallDialogsTest, NameDialogsSayWhyOkIsDisabled) {
    TRenameForm rename(QStringLiteral("report.txt"), false);
    TZumoItemList items;
    AddPhotos(items);
    TMakeDirForm makeDir(&items);
    struct Dialog {
        const char* Name;
        QLineEdit* Edit;
        QPushButton* Ok;
        QLabel* Reason;
    };
    const Dialog dialogs[] = {
        {"rename", rename.LabeledEdit_NewName, rename.Button_OK, rename.Label_NameFault},
        {"make directory", makeDir.LabeledEdit_CreateDirName, makeDir.Button_Ok,
         makeDir.Label_NameFault},
    };
    const std::pair<QString, QString> cases[] = {
        {"x/y", "A name cannot contain \"/\"."},
        {"...", "A name cannot be dots only."},
        {" .. ", "A name cannot be dots only."},
        {"a\tb", "A name cannot contain control characters."},
        {QString(256, u'x'), "The name is longer than 255 bytes."},
        {"  ", "Enter a name."},
        {"New name", ""},
    };
    for (const Dialog& d : dialogs) {
        for (const auto& [text, reason] : cases) {
            SCOPED_TRACE(std::string(d.Name) + ": " + text.toStdString());
            d.Edit->setText(text);
            EXPECT_EQ(d.Ok->isEnabled(), reason.isEmpty());
            EXPECT_EQ(d.Reason->text(), reason);
        }
    }
    const std::pair<QString, QString> makeDirOnly[] = {
        {"a:b", "A folder name cannot contain \":\"."},
        {"a?b<c", "A folder name cannot contain \"?\"."},
        {"trailing.", "A folder name cannot end in \".\"."},
        {"photos", "An item with this name already exists."},
    };
    for (const auto& [text, reason] : makeDirOnly) {
        makeDir.LabeledEdit_CreateDirName->setText(text);
        EXPECT_FALSE(makeDir.Button_Ok->isEnabled()) << text.toStdString();
        EXPECT_EQ(makeDir.Label_NameFault->text(), reason);
    }
    // Rename: the unchanged name needs no reason; the dialog keeps its size as texts come and go.
    const QSize size = rename.size();
    rename.LabeledEdit_NewName->setText(QStringLiteral("report.txt"));
    EXPECT_FALSE(rename.Button_OK->isEnabled());
    EXPECT_EQ(rename.Label_NameFault->text(), QString());
    EXPECT_EQ(rename.size(), size);
}

TEST_F(SmallDialogsTest, AboutNamesTheBuildsTlsLibraryAndOpensTheProjectPage) {
    TAboutForm form;
    const QString text = FillAboutText(form.AboutText());
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("[Application]\nZumoviewer\n\n[Platform]\n64bit\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("[Author]\nThe Zumoviewer developers\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("[Web Site]\n") + ProjectPageUrl()));
    EXPECT_TRUE(text.contains(QStringLiteral("[SSL Lib.]\n") + QString::fromUtf8(curl_version()) +
                              u'\n' + QString::fromUtf8(OpenSSL_version(OPENSSL_VERSION))));
    EXPECT_FALSE(text.contains(u'%'));
    EXPECT_TRUE(text.contains(QString::fromUtf8("損害")));

    TUrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    WhenModalShown([](QWidget* ADialog) {
        ADialog->findChild<QPushButton*>(QStringLiteral("Button_WebSite"))->click();
    });
    AboutFormShowModal();
    EXPECT_TRUE(waitFor([&] { return !recorder.Urls().isEmpty(); }));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(recorder.Urls().value(0), QUrl(ProjectPageUrl()));
}

// The about box shows its sections as headings, each over the paragraph of its lines.
TEST_F(SmallDialogsTest, AboutShowsItsSectionsAsHeadedParagraphs) {
    TAboutForm form;
    form.SetAboutText(FillAboutText(form.AboutText()));
    QStringList headings;
    QStringList firstLines; // the text right under each heading
    QStringList bracketed;
    const QTextDocument* document = form.Memo1->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        if (block.blockFormat().headingLevel() > 0) {
            headings << text;
            firstLines << block.next().text().section(QChar::LineSeparator, 0, 0);
        }
        if (text.trimmed().startsWith(u'['))
            bracketed << text;
    }
    EXPECT_EQ(headings, QStringList({"Application", "Platform", "Version", "Author", "Web Site",
                                     "SSL Lib.", "Immunity"}));
    EXPECT_EQ(firstLines.value(0), QStringLiteral("Zumoviewer"));
    EXPECT_EQ(firstLines.value(1), QStringLiteral("64bit"));
    EXPECT_EQ(firstLines.value(4), ProjectPageUrl());
    EXPECT_EQ(firstLines.value(5), QString::fromUtf8(curl_version()));
    EXPECT_TRUE(bracketed.isEmpty()) << bracketed.join(u'|').toStdString();
    EXPECT_FALSE(document->toPlainText().contains(u'%'));

    // Markup in the text stays text; a bracket inside a line is no heading.
    EXPECT_EQ(AboutTextToHtml(QStringLiteral("[A & B]\n<b>x</b> [y]\n\nlast")),
              QStringLiteral("<h3>A &amp; B</h3><p>&lt;b&gt;x&lt;/b&gt; [y]</p><p>last</p>"));
}

TEST_F(SmallDialogsTest, PropertySheetRowsFollowTheItemsType) {
    TZumoItem device;
    device.ItemType = piDevice;
    device.ItemName = QStringLiteral("Home Dock");
    device.DeviceId = QStringLiteral("d1");
    device.Online = true;
    TZumoItem service;
    service.ItemType = piService;
    service.ItemName = QStringLiteral("Main Disk");
    service.DeviceId = QStringLiteral("d1");
    service.ServiceId = QStringLiteral("s1");
    service.TotalSpace = 1234567890;
    service.FreeSpace = 234567890;
    service.DeviceVersion = QStringLiteral("4.2");
    TZumoItem file;
    file.ItemType = piFile;
    file.ItemName = QStringLiteral("Readme.txt");
    file.DeviceId = QStringLiteral("d1");
    file.ServiceId = QStringLiteral("s1");
    file.ItemId = QStringLiteral("7");
    file.Size = 176;
    file.Path = QStringLiteral("Home Dock/Main Disk");

    ShowPropertyForm(&device, nullptr);
    ShowPropertyForm(&service, nullptr);
    ShowPropertyForm(&file, nullptr);
    const QList<TPropertyForm*> forms = OpenPropertyForms();
    ASSERT_EQ(forms.size(), 3);
    // A device without a version has no "Version" row; no direct access while signed out.
    EXPECT_EQ(Names(*forms[0]), QStringList({"Name", "Type", "Place", "State", "Device Id"}));
    EXPECT_TRUE(Rows(*forms[0]).contains("State=Online"));
    EXPECT_EQ(Names(*forms[1]), QStringList({"Name", "Type", "Version", "Place", "Space", "Free",
                                             "Use", "Device Id", "Service Id"}));
    EXPECT_TRUE(Rows(*forms[1]).contains("Space=1,234,567,890 bytes (1,206 MiB)"))
        << Rows(*forms[1]).join(u'|').toStdString();
    // A file without picture ids has neither row.
    EXPECT_EQ(Names(*forms[2]),
              QStringList({"Name", "Type", "Place", "Size", "Path", "MTime", "CTime", "OrigTime",
                           "Device Id", "Service Id", "Id"}));
    EXPECT_TRUE(Rows(*forms[2]).contains("Size=176 bytes"));
    EXPECT_EQ(forms[2]->windowTitle(), QStringLiteral("Readme.txt"));

    // The same file again: the one sheet, refreshed.
    file.PreviewId = QStringLiteral("p7");
    ShowPropertyForm(&file, nullptr);
    EXPECT_EQ(OpenPropertyForms().size(), 3);
    EXPECT_TRUE(Rows(*forms[2]).contains("Preview Id=p7"));

    // Copy with no row selected copies the first row's value; Copy All every row.
    forms[2]->ValueListEditor_ValueList->setCurrentCell(-1, -1);
    forms[2]->Button_CopyClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Readme.txt"));
    forms[0]->Button_CopyAllClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("Name=Home Dock\nType=") + device.ItemTypeString() +
                  QStringLiteral("\nPlace=WAN\nState=Online\nDevice Id=d1\n"));
}

} // namespace
