// The options dialog: what it shows of the settings and what OK stores, the rules that keep its
// controls consistent, the window's Option command, and saving options while a transfer runs.
#include "ui/SetupForm.h"
#include "ModalDriver.h"
#include "UiTestSupport.h"
#include "ZumoServerProcess.h"
#include "client/ZumoBandwidth.h"
#include "client/ZumoFileSystem4.h"
#include "client/ZumoItemList.h"
#include "client/ZumoReadDirThread.h"
#include "common/IniFile.h"
#include "common/StringListDef.h"
#include "transfer/ZumoTransferFactory.h"
#include "ui/VisualStyles.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace zumotest;

namespace {

// Fixture for the options dialog; every dialog it builds reads and writes through a client whose
// settings file is InstalledIni().
class SetupFormTest : public UiTest {
protected:
    // A client with its settings in the test's folder; AIni is the file's text.
    std::unique_ptr<TZumoFileSystem4> Client(const QByteArray& AIni = {}) {
        // Each call first overwrites the settings file, so a client made later in a test starts
        // from AIni and not from what an earlier dialog saved.
        WriteTextFile(InstalledIni(), AIni);
        return std::make_unique<TZumoFileSystem4>(InstalledIni());
    }
    // A loaded dialog, shown (the rules that run on showing have run).
    static std::unique_ptr<TSetupForm> Loaded(TZumoFileSystem4& AClient) {
        auto form = std::make_unique<TSetupForm>();
        form->ZumoFs = &AClient;
        // ZumoFs is set before LoadConfig, which fills the controls from that client; show() comes
        // last so the rules that run on showing see the loaded values.
        form->LoadConfig();
        form->show();
        return form;
    }
};

TEST_F(SetupFormTest, CacheExpirationShowsTheLargestWholeUnitAndSavesWhatItShows) {
    struct Case {
        double Minutes;
        const char* Unit;
        int Shown;
        double SavedMinutes;
    };
    // The time is truncated to the largest unit with at least one whole step: 90 minutes shows as
    // 1 hour and saves as 60, and 1439 shows as 23 hours and saves as 1380. 0 shows as the spin
    // box minimum of 1 minute and saves as 1. 400 days is capped at 365.
    const Case cases[] = {
        {90, "Hour", 1, 60},
        {1440, "Day", 1, 1440},
        {1439, "Hour", 23, 1380},
        {30, "Min", 30, 30},
        {0, "Min", 1, 1},
        {10080, "Day", 7, 10080},
        {400 * 1440.0, "Day", 365, 365 * 1440.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Minutes);
        auto client = Client();
        // SetDirCacheTime takes days, so 90 minutes is passed as 90 / 1440 = 0.0625.
        client->SetDirCacheTime(c.Minutes / 1440);
        auto form = Loaded(*client);
        EXPECT_EQ(form->ComboBox_CacheUnit->currentText(), QLatin1String(c.Unit));
        EXPECT_EQ(form->UpDown_CacheTime->value(), c.Shown);
        form->SaveConfig();
        // The stored value is a fraction of a day, so it is compared in minutes with a tolerance.
        EXPECT_NEAR(client->DirCacheTime() * 1440, c.SavedMinutes, 1e-6);
    }

    // A unit with a smaller range lowers the value.
    auto client = Client();
    // 200 days, which shows as Day with 200.
    client->SetDirCacheTime(200);
    auto form = Loaded(*client);
    EXPECT_EQ(form->UpDown_CacheTime->value(), 200);
    // Index 1 clamps 200 to its maximum of 23; it does not convert days into hours.
    form->ComboBox_CacheUnit->setCurrentIndex(1);
    EXPECT_EQ(form->UpDown_CacheTime->value(), 23);
    form->ComboBox_CacheUnit->setCurrentIndex(0);
    // Index 0's range ends at 59.
    EXPECT_EQ(form->UpDown_CacheTime->maximum(), 59);
}

TEST_F(SetupFormTest, GroupsFollowTheirSwitchesAndKeepTheirValues) {
    auto client = Client();
    // 2048000 bytes is 2000 in the spin box's unit of 1024 bytes (compare the save below); one
    // session leaves splitting off.
    client->SetDownloadRange({2048000, 1, QStringLiteral("4.0")});
    client->ExtOptions().WriteBool(QStringLiteral("DeleteTempFile"), true);
    client->SetProxy(
        {QStringLiteral("proxy.lan"), QStringLiteral("me"), QStringLiteral("secret"), 3128, false});
    auto form = Loaded(*client);

    // Download splitting: the details only with more than one session.
    EXPECT_FALSE(form->UpDown_DownRangeMinSize->isEnabled());
    EXPECT_FALSE(form->Edit_DownRangeExclusionVersion->isEnabled());
    form->UpDown_DownRangeSessions->setValue(2);
    EXPECT_TRUE(form->UpDown_DownRangeMinSize->isEnabled());
    EXPECT_TRUE(form->Edit_DownRangeExclusionVersion->isEnabled());
    // The upload group follows the same rule against its own session count, whatever value it
    // loaded.
    EXPECT_EQ(form->UpDown_UpRangeMinSize->isEnabled(), form->UpDown_UpRangeSessions->value() > 1);

    // Privacy: "all" switches off the details, which keep their states.
    form->CheckBox_PrivacyCacheAll->click();
    // DeleteTempFile was true in the settings, so that box started checked; All disables it
    // without unchecking it.
    EXPECT_FALSE(form->CheckBox_PrivacyExpiredCache->isEnabled());
    EXPECT_FALSE(form->CheckBox_PrivacyTempFile->isEnabled());
    EXPECT_TRUE(form->CheckBox_PrivacyTempFile->isChecked());

    // Move to trash switches off merging, whose value stays.
    form->CheckBox_DownMargeFolder->setChecked(true);
    // Clicked only when unchecked, so the box ends checked whatever was loaded; merging was
    // checked just before, so its kept value is true.
    if (!form->CheckBox_DownMoveTrash->isChecked())
        form->CheckBox_DownMoveTrash->click();
    EXPECT_FALSE(form->CheckBox_DownMargeFolder->isEnabled());

    // The proxy fields only with the proxy in use; they are saved either way.
    EXPECT_FALSE(form->Labeled_ProxyHost->isEnabled());
    // The proxy was stored with Enabled false, so its fields start disabled; the password is
    // masked either way.
    EXPECT_FALSE(form->LabeledEdit_ProxyPass->isEnabled());
    EXPECT_EQ(form->LabeledEdit_ProxyPass->echoMode(), QLineEdit::Password);
    form->CheckBox_ProxyUse->click();
    EXPECT_TRUE(form->Labeled_ProxyPort->isEnabled());
    // The second click leaves the proxy unused again, and the save below shows that its fields are
    // kept anyway.
    form->CheckBox_ProxyUse->click();

    // 32767 units of 1024 bytes are saved as 33553408 bytes.
    form->UpDown_DownRangeMinSize->setValue(32767);
    form->SaveConfig();
    EXPECT_EQ(client->DownloadRange().MinSize, 33553408);
    EXPECT_EQ(client->DownloadRange().SplitCount, 2);
    EXPECT_EQ(client->DownloadRange().ExcludeZumoVersions, QStringLiteral("4.0"));
    // Both the All flag and the disabled detail's checked state are written.
    EXPECT_TRUE(client->ExtOptions().ReadBool(QStringLiteral("DeleteCacheTempAll"), false));
    EXPECT_TRUE(client->ExtOptions().ReadBool(QStringLiteral("DeleteTempFile"), false));
    // Merging is saved as checked even though moving to trash disabled its box.
    EXPECT_TRUE(client->MargeDownload());
    EXPECT_TRUE(client->DownloadMoveTrash());
    const THostData proxy = client->Proxy();
    EXPECT_FALSE(proxy.Enabled);
    EXPECT_EQ(proxy.Host, QStringLiteral("proxy.lan"));
    EXPECT_EQ(proxy.Pass, QStringLiteral("secret"));
    EXPECT_EQ(proxy.Port, 3128);

    // An empty port is stored as 8080.
    auto again = Loaded(*client);
    again->Labeled_ProxyPort->clear();
    again->SaveConfig();
    EXPECT_EQ(client->Proxy().Port, 8080);
}

TEST_F(SetupFormTest, OkStoresTheSettingsAndTellsWhetherTheSigninTypeChanged) {
    // No Signin Type, an unknown style name and a folder path that contains a space.
    auto client = Client("[View]\nStyle=NoSuchStyle\n[Network]\nCacheFolderType=2\n"
                         "SelectCacheFolder=/tmp/cache here\n");
    {
        auto form = Loaded(*client);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Options"));
        QStringList pages;
        for (int i = 0; i < form->PageControl_OptionPage->count(); ++i)
            pages << form->PageControl_OptionPage->tabText(i);
        EXPECT_EQ(pages, QStringList({"Signin", "View", "Network", "Privacy", "Download", "Upload",
                                      "Proxy", "Transfers"}));
        EXPECT_EQ(form->ComboBox_SigninInfo->currentIndex(), 2); // absent: Token
        EXPECT_EQ(form->ComboBox_StyleItem->currentIndex(), 0);  // unknown: the first
        EXPECT_EQ(form->ComboBox_StyleItem->currentText(), SystemStyleName());
        // CacheFolderType 2 enables the folder field; index 0 disables it.
        EXPECT_TRUE(form->LabeledEdit_SelectFolder->isEnabled());
        form->ComboBox_CacheFolderType->setCurrentIndex(0);
        EXPECT_FALSE(form->LabeledEdit_SelectFolder->isEnabled());
    }

    // OK without a change: stored, and the type did not change.
    bool changed = true;
    // The callback is registered before SetupFormShowModal, because that call returns only once
    // the dialog has closed.
    WhenModalShown(
        [](QWidget* ADialog) { qobject_cast<TSetupForm*>(ADialog)->Button_Ok->click(); });
    // OK returns true, and changed comes back false because the absent type was shown as 2 and
    // saved as 2.
    EXPECT_TRUE(SetupFormShowModal(client.get(), changed));
    EXPECT_FALSE(changed);
    {
        const TIniFile ini(InstalledIni());
        EXPECT_EQ(ini.ReadInteger("Signin", "Type", -1), 2);
        // The unknown style is replaced by the system style name, and the path keeps its space.
        EXPECT_EQ(ini.ReadString("View", "Style", QString()), SystemStyleName());
        EXPECT_EQ(ini.ReadString("Network", "SelectCacheFolder", QString()), "/tmp/cache here");
    }

    // A new type and list count: changed, and the settings file has them.
    WhenModalShown([](QWidget* ADialog) {
        auto* form = qobject_cast<TSetupForm*>(ADialog);
        // Index 1 differs from the stored 2, so changed comes back true.
        form->ComboBox_SigninInfo->setCurrentIndex(1);
        form->UpDown_MaxListCount->setValue(500);
        form->Button_Ok->click();
    });
    EXPECT_TRUE(SetupFormShowModal(client.get(), changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(TIniFile(InstalledIni()).ReadInteger("Signin", "Type", -1), 1);
    // A fresh client that reads the file sees the new list count.
    EXPECT_EQ(TZumoFileSystem4(InstalledIni()).MaxCount(), 500);

    // Cancel: nothing stored, the flag untouched.
    WhenModalShown([](QWidget* ADialog) {
        auto* form = qobject_cast<TSetupForm*>(ADialog);
        form->ComboBox_SigninInfo->setCurrentIndex(0);
        form->Button_Cancel->click();
    });
    // Set beforehand so the test can see that Cancel leaves it as it was.
    changed = true;
    EXPECT_FALSE(SetupFormShowModal(client.get(), changed));
    EXPECT_TRUE(changed);
    // The Type stays 1 although index 0 was chosen before Cancel.
    EXPECT_EQ(TIniFile(InstalledIni()).ReadInteger("Signin", "Type", -1), 1);
}

TEST_F(SetupFormTest, TheBandwidthTimetableIsCheckedBeforeOkAndPutInForce) {
    // The edit box is filled from Network/BandwidthLimit.
    auto client = Client("[Network]\nBandwidthLimit=1M\n");
    auto form = Loaded(*client);
    EXPECT_EQ(form->Edit_BandwidthLimit->text(), "1M");
    EXPECT_TRUE(form->Label_BandwidthLimitError->text().isEmpty());
    // A bad timetable says why as it is typed, and OK does not close the dialog.
    form->PageControl_OptionPage->setCurrentIndex(0);
    // Hour 25 is not valid, and the error label names that entry as soon as the text changes.
    form->Edit_BandwidthLimit->setText("08:00,1M 25:00,off");
    EXPECT_TRUE(form->Label_BandwidthLimitError->text().contains("25:00"));
    // OK is refused: the dialog stays open, moves to the Transfers page that holds the bad field,
    // and the client keeps 1M.
    form->Button_Ok->click();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->PageControl_OptionPage->currentWidget()->objectName(), "TabSheet_Transfers");
    EXPECT_EQ(client->BandwidthLimit(), "1M");
    // A good one closes it, is in force at once and is in the settings file.
    form->Edit_BandwidthLimit->setText("256k:2M");
    EXPECT_TRUE(form->Label_BandwidthLimitError->text().isEmpty());
    form->Button_Ok->click();
    EXPECT_FALSE(form->isVisible());
    // 256k and 2M become 256 * 1024 and 2 * 1024 * 1024 in the rate in force.
    form->SaveConfig();
    EXPECT_EQ(Bandwidth().InForce(), (TBandwidthRate{256 * 1024, 2 * 1024 * 1024}));
    EXPECT_EQ(TIniFile(InstalledIni()).ReadString("Network", "BandwidthLimit", ""), "256k:2M");
    // The limit in force outlives the dialog, so it is cleared for the tests that follow.
    Bandwidth().SetSchedule({});
}

// The status bar shows the limit in force, and follows the options dialog at once.
TEST_F(SetupFormTest, TheStatusBarShowsTheBandwidthLimitInForce) {
    // The window reads the limit at start; 512k:1M shows as up 512 KiB/s and down 1 MiB/s, so the
    // first figure is the upload rate.
    WriteTextFile(InstalledIni(), "[Network]\nBandwidthLimit=512k:1M\n");
    auto form = NewForm();
    ShowForm(*form);
    auto* panel = Child<QLabel>(*form, "Panel_BandwidthLimit");
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->text(), "Limit: up 512 KiB/s, down 1 MiB/s");
    const struct {
        const char* limit;
        const char* shown; // empty: the panel is hidden
    } cases[] = {{"2M", "Limit: 2 MiB/s"}, {"off", ""}};
    // Each pass opens the options through the window's Option command and confirms a new limit;
    // the panel has to follow without a restart.
    for (const auto& c : cases) {
        WhenModalShown([&c](QWidget* ADialog) {
            auto* options = qobject_cast<TSetupForm*>(ADialog);
            ASSERT_NE(options, nullptr);
            options->Edit_BandwidthLimit->setText(c.limit);
            options->Button_Ok->click();
        });
        Child<QAction>(*form, "Act_Option")->trigger();
        // *c.shown != 0 tests for a non-empty string, so "off" expects the panel hidden.
        EXPECT_EQ(panel->isVisible(), *c.shown != 0) << c.limit;
        if (*c.shown) {
            EXPECT_EQ(panel->text(), c.shown);
        }
    }
    // The limit in force is cleared here too.
    Bandwidth().SetSchedule({});
}

TEST_F(SetupFormTest, TheOptionCommandRereadsTheWindowsOptions) {
    auto form = NewForm();
    ShowForm(*form);
    // Logical sort starts off, so one click in the dialog turns it on.
    ASSERT_FALSE(form->LogicalSort());
    QAction* command = Child<QAction>(*form, "Act_Option");
    ASSERT_TRUE(command->isEnabled());
    WhenModalShown([](QWidget* ADialog) {
        auto* options = qobject_cast<TSetupForm*>(ADialog);
        ASSERT_NE(options, nullptr);
        options->CheckBox_LogicalSort->click();
        options->Button_Ok->click();
    });
    command->trigger();
    // The window has taken the option over from the dialog's OK.
    EXPECT_TRUE(form->LogicalSort());
}

// Options saved while a download runs: the download's threads read the settings they change
// (the proxy, the split settings) under the client's lock. Run under ThreadSanitizer.
TEST_F(SetupFormTest, SavingOptionsWhileATransferRuns) {
    // A demo server; its log is printed if it fails to start.
    ZumoServerProcess server({.demo = true});
    ASSERT_TRUE(server.start()) << server.logText().toStdString();
    auto client = Client(QString("[Network]\nDefaultHost=%1\nCAFile=%2\n")
                             .arg(server.host(), server.caFile())
                             .toUtf8());
    ASSERT_TRUE(client->SignIn(server.demoEmail(), server.demoPassword()));
    std::unique_ptr<TZumoItem> sample;
    // Walks down the tree by name, one directory read per level, starting from the root while
    // sample is null; the last name is the file to download.
    for (const char* name : {"Home Dock", "Main Disk", "Media", "Sample 8 MB.bin"}) {
        TZumoItemList items;
        ASSERT_EQ(TZumoReadDirThread::ReadWaited(client.get(), sample.get(), false, items), 0);
        std::unique_ptr<TZumoItem> next;
        for (int i = 0; i < items.Count() && !next; ++i) {
            if (items.Items(i)->ItemName == QLatin1String(name))
                next = std::make_unique<TZumoItem>(*items.Items(i));
        }
        ASSERT_TRUE(next) << name;
        sample = std::move(next);
    }
    // Throttle the server so the download is still running when the options are saved.
    server.setFaults({.rateLimit = 2000000});
    QTemporaryDir local;
    auto worker = Download(client.get(), sample.get(), local.path(), false, false, true, false);
    // Wait until bytes have arrived, so that the save lands in the middle of the transfer.
    ASSERT_TRUE(waitFor([&] { return worker->DoneSize() > 0; }));
    WhenModalShown([](QWidget* ADialog) {
        auto* form = qobject_cast<TSetupForm*>(ADialog);
        form->CheckBox_ProxyUse->click();
        form->Labeled_ProxyHost->setText(QStringLiteral("127.0.0.1"));
        // The proxy and the session count are the settings the download's threads read.
        form->UpDown_DownRangeSessions->setValue(2);
        form->Button_Ok->click();
    });
    bool changed = false;
    EXPECT_TRUE(SetupFormShowModal(client.get(), changed));
    // Lift the throttle so the rest can finish within the wait.
    server.clearFaults();
    ASSERT_TRUE(waitFor([&] { return worker->isFinished(); }, std::chrono::seconds(60)));
    // The whole file arrived although the settings changed under it.
    EXPECT_EQ(worker->DoneSize(), sample->Size);
}

} // namespace
