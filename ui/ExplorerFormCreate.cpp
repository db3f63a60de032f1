// The main window's creation, showing, resizing and the application events it follows.
#include "client/ZumoSecretStore.h"
#include "common/AppInfo.h"
#include "common/DateTime.h"
#include "common/IniFile.h"
#include "common/desktop/DesktopOpen.h"
#include "common/widgets/IniResource.h"
#include "transfer/DocumentOpener.h"
#include "ui/AppNames.h"
#include "ui/ApplicationEvents.h"
#include "ui/ExplorerForm.h"
#include "ui/FileListModel.h"
#include "ui/SingleInstance.h"
#include "ui/VisualStyles.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>

TExplorerForm::TExplorerForm(const QString& AExecutablePath, const QStringList& AArguments,
                             QWidget* AParent)
    : QMainWindow(AParent), FExecutablePath(AExecutablePath), FArguments(AArguments) {
    setObjectName(QStringLiteral("ExplorerForm"));
    FormCreate();
}

void TExplorerForm::FormCreate() {
    // The designed components exist before the creation handler runs.
    CreateComponents();

    FFirstSignin = true;
    FFirstConnected = true;

    ChooseSettingsMode();

    // The keyring is asked before the window shows (a locked one prompts now, not mid-sign-in);
    // a token an earlier run left in the settings file moves into it.
    SetSecretFallbackNotice([this](const QString&) {
        QMetaObject::invokeMethod(this, [this] {
            StatusText(IniResourceString(QStringLiteral("StatusBar"), QStringLiteral("NoKeyring")),
                       10);
        });
    });
    OpenSecretStore(FSettingsFileName);
    FStartToken = ReadSecret(TIniFile(FSettingsFileName), QStringLiteral("Signin"),
                             QStringLiteral("Valtoken"));
    ZumoFs = std::make_unique<TZumoFileSystem4>(FSettingsFileName);
    // A download asked to be opened when done goes to the program the desktop has for its type.
    SetDocumentOpener([](const QString& APath) { ShellExec(APath, QString(), false); });
    RouteClientEvents();
    LimitTimerTimer();
    CreateNotifier();

    DefaultTimeZoneBias = GetTimeZoneBias();
    FileListModel->SetTimeZoneBias(DefaultTimeZoneBias);

    SetDefaultFolderIcon();
    DefaultIconMaxCount = int(IconImageList.size()) - 1;

    ChangeSelectStart();
    ChangeStateForGo();

    ApplyViewFont();

    LoadPositionInfo();
    ShowStreamList(false);

    QString title = windowTitle();
    FDebugMode = !FArguments.isEmpty() && FArguments.constFirst().compare(QStringLiteral("/debug"),
                                                                          Qt::CaseInsensitive) == 0;
    mn_Debug->menuAction()->setVisible(FDebugMode);
    if (FDebugMode)
        title += u' ' + GetApplicationVersion();
    if (Is64bitCompile())
        title += QStringLiteral(" - x64");
    setWindowTitle(title);

    IniResourceLoad(this, QStringLiteral("ExplorerForm"));
    ReadStateTexts();

    ApplyVisualStyleSetting();

    // The hand-over receiver serves from here to the window's destruction.
    Zumoviewer4->Serve(HandOverTopic(), GuardNameOf(FExecutablePath));

    StartInFlightRepair();
    InstallTerminationSignals();
}

// Installed (the executable is "zumoviewer") keeps its settings in the user's config folder;
// any other name runs portable, with the settings file beside the executable.
void TExplorerForm::ChooseSettingsMode() {
    const QFileInfo exe(FExecutablePath);
    FPortable = exe.fileName().compare(QStringLiteral("zumoviewer"), Qt::CaseInsensitive) != 0;
    if (FPortable) {
        FSettingsFileName = exe.path() + u'/' + exe.completeBaseName() + QStringLiteral(".ini");
        setWindowTitle(ApplicationTitle() + QStringLiteral(" Portable"));
    } else {
        FSettingsFileName = TZumoFileSystem4::DefaultIniFileName(exe.completeBaseName());
        setWindowTitle(ApplicationTitle());
    }
}

void TExplorerForm::ApplyViewFont() {
    const QFont statusFont = statusBar()->font();
    for (QWidget* view :
         {static_cast<QWidget*>(FileListView), static_cast<QWidget*>(DirTreeView),
          static_cast<QWidget*>(Panel_DirLoadWait), static_cast<QWidget*>(StreamListView)}) {
        QFont font = view->font();
        font.setFamily(statusFont.family());
        if (statusFont.pointSizeF() > 0)
            font.setPointSizeF(statusFont.pointSizeF());
        else
            font.setPixelSize(statusFont.pixelSize());
        view->setFont(font);
    }
}

// The options the window keeps in fields; each keeps its current value when the option is
// missing. Read at creation and again after the options dialog.
void TExplorerForm::ReadExtOptionFields() {
    const TStringListDef& options = ZumoFs->ExtOptions();
    FLogicalSort = options.ReadBool(QStringLiteral("LogicalSort"), FLogicalSort);
    FUseFileIcon = options.ReadBool(QStringLiteral("AssociatedIcon"), FUseFileIcon);
    FAutoStreamClear = options.ReadBool(QStringLiteral("RemoveStreamList"), FAutoStreamClear);
    FTransferContinue = options.ReadBool(QStringLiteral("TransferMonitor"), FTransferContinue);
    FDownloadMaxCount = options.ReadInteger(QStringLiteral("MaxDownload"), FDownloadMaxCount);
    FUploadMaxCount = options.ReadInteger(QStringLiteral("MaxUpload"), FUploadMaxCount);
    FNoticeMode = std::clamp(options.ReadInteger(QStringLiteral("Notifications"), FNoticeMode),
                             int(nmOn), int(nmOff));
    FRetryRule.MaxRetries =
        qBound(0, options.ReadInteger(QStringLiteral("AutoRetry"), FRetryRule.MaxRetries), 100);
}

void TExplorerForm::ReadStateTexts() {
    const QString section = QStringLiteral("StreamState");
    StrWait = IniResourceString(section, QStringLiteral("Wait"));
    StrBeforeWork = IniResourceString(section, QStringLiteral("BeforeWork"));
    StrWork = IniResourceString(section, QStringLiteral("Work"));
    StrAfterWork = IniResourceString(section, QStringLiteral("AfterWork"));
    StrDone = IniResourceString(section, QStringLiteral("Done"));
    StrDoneSimple = IniResourceString(section, QStringLiteral("DoneSimple"));
    StrCancel = IniResourceString(section, QStringLiteral("Cancel"));
    StrError = IniResourceString(section, QStringLiteral("Error"));
    StrTransferCheckError = IniResourceString(section, QStringLiteral("TransferError"));
    SecString = IniResourceString(QStringLiteral("Common"), QStringLiteral("SecUnit"));
    SetPreviewCaption(u"PreviewSelect");
}

void TExplorerForm::ApplyVisualStyleSetting() {
    const TIniFile ini(ZumoFs->IniFileName());
    ApplyVisualStyle(
        ini.ReadString(QStringLiteral("View"), QStringLiteral("Style"), SystemStyleName()));
}

void TExplorerForm::showEvent(QShowEvent* AEvent) {
    QMainWindow::showEvent(AEvent);
    if (AEvent->spontaneous())
        return;
    if (!FPaneSizesApplied) {
        FPaneSizesApplied = true;
        ApplyPaneSizes();
    }
    // After the window has been painted, so that a sign-in dialog appears over a drawn window.
    QMetaObject::invokeMethod(this, &TExplorerForm::FormShown, Qt::QueuedConnection);
}

// Each time the window becomes visible, also when it comes back from the background: sign in
// when the option asks for it (signing in does nothing once signed in).
void TExplorerForm::FormShown() {
    if (!isVisible())
        return;
    repaint();
    if (ZumoFs->ExtOptions().ReadBool(QStringLiteral("SigninStartup"), true))
        Act_Signin->trigger();
}

void TExplorerForm::resizeEvent(QResizeEvent* AEvent) {
    QMainWindow::resizeEvent(AEvent);
    FormResize();
}

void TExplorerForm::FormResize() {
    CenterDirLoadWaitPanel();
    StreamListPositionFix();
}

void TExplorerForm::ApplicationEvents1Activate() {
    ChangeSelectStart();
}

// The enabled state of the commands is recomputed once, 200 ms after the last of a burst of
// changes.
void TExplorerForm::ChangeSelectStart() {
    ChangeSelectTimer->start();
}

void TExplorerForm::ChangeStateForGo() {
    Act_GoBack->setEnabled(ZumoListGoBack.Count() >= 2);
    Act_GoForward->setEnabled(ZumoListGoForward.Count() >= 1);
}

void TExplorerForm::SetCurrentZumoItem(const TZumoItem* AZumoItem) {
    FCurrentZumoItem = AZumoItem ? std::make_unique<TZumoItem>(*AZumoItem) : nullptr;
}

void TExplorerForm::SetClipbordParentZumo(const TZumoItem* AZumoItem) {
    FClipbordParentZumo = AZumoItem ? std::make_unique<TZumoItem>(*AZumoItem) : nullptr;
}

QString TExplorerForm::StatusPanelText(int APanel) const {
    if (APanel < 0 || APanel >= int(FStatusPanels.size()))
        return {};
    return FStatusPanels[size_t(APanel)]->text();
}

void TExplorerForm::SetStatusPanelText(int APanel, const QString& AText) {
    if (APanel >= 0 && APanel < int(FStatusPanels.size()))
        FStatusPanels[size_t(APanel)]->setText(AText);
}
