// The rename, new-folder and about dialogs and the property sheet, on their own: their OK rules,
// the name selection, the about text, the rows of the sheet by item type, one sheet per item,
// Copy and Copy All.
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
#include <QLineEdit>
#include <QMutex>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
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
        {"", true},               // no other test is made here
        {"a:b", true},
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
    TZumoItem taken;
    taken.ItemType = piDirectory;
    taken.ItemName = QStringLiteral("Photos");
    items.AddCopy(&taken);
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

TEST_F(SmallDialogsTest, AboutNamesTheBuildsTlsLibraryAndOpensTheProjectPage) {
    TAboutForm form;
    const QString text = FillAboutText(form.Memo1->toPlainText());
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
