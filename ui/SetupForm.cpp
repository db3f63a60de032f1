/*
 * Builds the Options dialog as eight tab pages and moves the settings between their controls and
 * the file system object. SetupFormShowModal creates the form, sets ZumoFs and calls LoadConfig to
 * fill the controls. It then runs the dialog and, only on OK, calls SaveConfig to write the values
 * back through the ZumoFs setters, its option list and the ini file. Controls switched together
 * carry a tag number, and the click and change handlers, also run in showEvent, switch them by
 * tag. OK is refused while the bandwidth timetable does not parse.
 */
#include "ui/SetupForm.h"

#include "client/ZumoBandwidth.h"
#include "client/ZumoFileSystem4.h"
#include "common/IniFile.h"
#include "common/StringListDef.h"
#include "common/widgets/DialogHelpers.h"
#include "common/widgets/IniResource.h"
#include "ui/LabeledEdit.h"
#include "ui/VisualStyles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <climits>
#include <cmath>

namespace {

// Tag numbers of the controls switched together.
enum { tagPrivacyDetails = 4, tagDownloadSplit = 11, tagUploadSplit = 12, tagProxy = 13 };
// Positions of ComboBox_CacheUnit's items; perUnit in SaveConfig and maxima in
// ComboBox_CacheUnitChange are indexed in this same order.
enum { unitMin, unitHour, unitDay };

// The milliseconds in one day (24 × 60 × 60 × 1000). The file system's cache times are in days, so
// this converts them to milliseconds.
constexpr double kMsecsPerDay = 86400000.0;
// The port saved when the port text does not parse as a number, which in practice means it is
// empty.
constexpr int kDefaultProxyPort = 8080;

// Sections of the ini file read and written directly, beside the options kept in
// ZumoFs->ExtOptions().
const QString kSignin = QStringLiteral("Signin");
const QString kNetwork = QStringLiteral("Network");
const QString kView = QStringLiteral("View");

// Each page is parented to the tab widget and appended as its next tab, so the order of the Build
// calls fixes the tab order.
QWidget* NewPage(QTabWidget* ATabs, const char* AName, const QString& ACaption) {
    auto* page = new QWidget(ATabs);
    page->setObjectName(QLatin1String(AName));
    ATabs->addTab(page, ACaption);
    return page;
}

QLabel* NewLabel(QWidget* AParent, const char* AName, const QString& ACaption, int ATag = 0) {
    auto* label = new QLabel(ACaption, AParent);
    label->setObjectName(QLatin1String(AName));
    SetComponentTag(label, ATag);
    return label;
}

QCheckBox* NewCheckBox(QWidget* AParent, const char* AName, const QString& ACaption) {
    auto* box = new QCheckBox(ACaption, AParent);
    box->setObjectName(QLatin1String(AName));
    return box;
}

// Not editable: the user can only pick one of AItems and never type text of their own.
QComboBox* NewPickList(QWidget* AParent, const char* AName, const QStringList& AItems) {
    auto* box = new QComboBox(AParent);
    box->setObjectName(QLatin1String(AName));
    box->setEditable(false);
    box->addItems(AItems);
    return box;
}

// A number box with its spin control: digits only, right-aligned.
QSpinBox* NewNumberBox(QWidget* AParent, const char* AName, int AMin, int AMax, int AStep,
                       int AValue, int ATag = 0) {
    auto* spin = new QSpinBox(AParent);
    spin->setObjectName(QLatin1String(AName));
    // The range is set before the value so that AValue is clamped into AMin..AMax rather than into
    // the spin box's initial 0..99. Otherwise the minimum file size's 1000 would become 99.
    spin->setRange(AMin, AMax);
    spin->setSingleStep(AStep);
    spin->setValue(AValue);
    spin->setAlignment(Qt::AlignRight);
    SetComponentTag(spin, ATag);
    return spin;
}

QLineEdit* NewEdit(QWidget* AParent, const char* AName, int ATag = 0) {
    auto* edit = new QLineEdit(AParent);
    edit->setObjectName(QLatin1String(AName));
    SetComponentTag(edit, ATag);
    return edit;
}

// A row of a label and its control, the label naming the control for its access key.
void AddRow(QFormLayout* ALayout, QLabel* ALabel, QWidget* AField) {
    ALabel->setBuddy(AField);
    ALayout->addRow(ALabel, AField);
}

// Whole minutes of a duration in days (its absolute value rounded to milliseconds).
qint64 WholeMinutes(double ADays) {
    // For 1.5 days, 1.5 × 86,400,000 = 129,600,000 ms, and dividing by 60,000 gives 2160 minutes.
    // A negative duration counts by its size, and the integer division drops leftover seconds.
    return std::llround(std::fabs(ADays) * kMsecsPerDay) / 60000;
}

} // namespace

// Every control must exist before the connect calls below, which dereference the member pointers
// that the Build methods set.
TSetupForm::TSetupForm(QWidget* AParent) : QDialog(AParent) {
    setObjectName(QStringLiteral("SetupForm"));
    setWindowTitle(QStringLiteral("Options"));
    PageControl_OptionPage = new QTabWidget(this);
    PageControl_OptionPage->setObjectName(QStringLiteral("PageControl_OptionPage"));
    PageControl_OptionPage->setUsesScrollButtons(false);
    BuildSigninPage();
    BuildViewPage();
    BuildNetworkPage();
    BuildPrivacyPage();
    BuildDownloadPage();
    BuildUploadPage();
    BuildProxyPage();
    BuildTransfersPage();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl_OptionPage, 1);
    Button_Ok = NewDialogButtons(this, layout, "Button_Ok", QStringLiteral("OK"));
    // Looked up by object name, so it stays null unless NewDialogButtons made a child named
    // "Button_Cancel".
    Button_Cancel = findChild<QPushButton*>(QStringLiteral("Button_Cancel"));

    connect(ComboBox_CacheUnit, &QComboBox::currentIndexChanged, this,
            &TSetupForm::ComboBox_CacheUnitChange);
    connect(ComboBox_CacheFolderType, &QComboBox::currentIndexChanged, this,
            &TSetupForm::ComboBox_CacheFolderTypeChange);
    connect(SpeedButton_SelectFolderButton, &QToolButton::clicked, this,
            &TSetupForm::SpeedButton_SelectFolderButtonClick);
    connect(CheckBox_PrivacyCacheAll, &QCheckBox::clicked, this,
            &TSetupForm::CheckBox_PrivacyCacheAllClick);
    connect(CheckBox_DownMoveTrash, &QCheckBox::clicked, this,
            &TSetupForm::CheckBox_DownMoveTrashClick);
    connect(CheckBox_ProxyUse, &QCheckBox::clicked, this, &TSetupForm::CheckBox_ProxyUseClick);
    connect(Edit_BandwidthLimit, &QLineEdit::textChanged, this,
            &TSetupForm::Edit_BandwidthLimitChange);
    // More than one session enables that direction's tagged split controls (minimum size and
    // exclusion versions); with 1 session they are disabled.
    connect(UpDown_DownRangeSessions, &QSpinBox::valueChanged, this,
            [this](int AValue) { SetEnabledFromTag(this, tagDownloadSplit, AValue > 1); });
    connect(UpDown_UpRangeSessions, &QSpinBox::valueChanged, this,
            [this](int AValue) { SetEnabledFromTag(this, tagUploadSplit, AValue > 1); });

    IniResourceLoad(this, QStringLiteral("SetupForm"));
    // The dialog always opens on the first page, Signin.
    PageControl_OptionPage->setCurrentIndex(0);
}

void TSetupForm::BuildSigninPage() {
    QWidget* page = NewPage(PageControl_OptionPage, "TabSheet_Signin", QStringLiteral("Signin"));
    auto* layout = new QFormLayout(page);
    // Item order matters: the current index is stored as Signin/Type and is compared with
    // DefaultSigninType after OK.
    ComboBox_SigninInfo = NewPickList(page, "ComboBox_SigninInfo",
                                      {QStringLiteral("None"), QStringLiteral("e-mail"),
                                       QStringLiteral("Token"), QStringLiteral("Token with PIN")});
    AddRow(layout,
           NewLabel(page, "Label_SigninInfoLabel", QStringLiteral("Save Sign-in &Information:")),
           ComboBox_SigninInfo);
    CheckBox_SigninStartup =
        NewCheckBox(page, "CheckBox_SigninStartup", QStringLiteral("&Sign-in at Startup"));
    layout->addRow(CheckBox_SigninStartup);
}

void TSetupForm::BuildViewPage() {
    QWidget* page = NewPage(PageControl_OptionPage, "TabSheet_View", QStringLiteral("View"));
    auto* layout = new QFormLayout(page);
    CheckBox_AssociatedIcon =
        NewCheckBox(page, "CheckBox_AssociatedIcon", QStringLiteral("Associated  &icon"));
    CheckBox_RemoveStreamList = NewCheckBox(page, "CheckBox_RemoveStreamList",
                                            QStringLiteral("&Remove from the list the stream "
                                                           "completed"));
    CheckBox_ShowHidden =
        NewCheckBox(page, "CheckBox_ShowHidden", QStringLiteral("Show &hidden file"));
    CheckBox_LogicalSort =
        NewCheckBox(page, "CheckBox_LogicalSort", QStringLiteral("&Logical sort"));
    for (QCheckBox* box : {CheckBox_AssociatedIcon, CheckBox_RemoveStreamList, CheckBox_ShowHidden,
                           CheckBox_LogicalSort})
        layout->addRow(box);
    // Left empty here. LoadConfig clears it and fills it from VisualStyleNames() each time it
    // runs.
    ComboBox_StyleItem = NewPickList(page, "ComboBox_StyleItem", {});
    AddRow(layout, NewLabel(page, "Label_SyleLabel", QStringLiteral("&Style:")),
           ComboBox_StyleItem);
    layout->addRow(
        NewLabel(page, "Label2_AfterNextStart", QStringLiteral("#After the next Start")));
}

void TSetupForm::BuildNetworkPage() {
    QWidget* page = NewPage(PageControl_OptionPage, "TabSheet_Network", QStringLiteral("Network"));
    auto* layout = new QFormLayout(page);
    // A range of 1..365 fits days. ComboBox_CacheUnitChange narrows the maximum to 59 for minutes
    // or 23 for hours.
    UpDown_CacheTime = NewNumberBox(page, "UpDown_CacheTime", 1, 365, 1, 1);
    ComboBox_CacheUnit =
        NewPickList(page, "ComboBox_CacheUnit",
                    {QStringLiteral("Min"), QStringLiteral("Hour"), QStringLiteral("Day")});
    // The row's label is the buddy of the spin box only, so the unit box gets an accessible name
    // of its own.
    ComboBox_CacheUnit->setAccessibleName(QStringLiteral("Cache expiration unit"));
    auto* cacheRow = new QHBoxLayout;
    cacheRow->addWidget(UpDown_CacheTime);
    cacheRow->addWidget(ComboBox_CacheUnit);
    QLabel* cacheLabel =
        NewLabel(page, "Label_CacheExpiration", QStringLiteral("&Cache expiration:"));
    cacheLabel->setBuddy(UpDown_CacheTime);
    layout->addRow(cacheLabel, cacheRow);

    // In seconds; SaveConfig stores it as a fraction of a day.
    UpDown_OnlyCache = NewNumberBox(page, "UpDown_OnlyCache", 1, 60, 1, 1);
    auto* onlyRow = new QHBoxLayout;
    onlyRow->addWidget(UpDown_OnlyCache);
    onlyRow->addWidget(NewLabel(page, "Label_OnlyCacheSec", QStringLiteral("sec")));
    onlyRow->addStretch(1);
    QLabel* onlyLabel = NewLabel(page, "Label_OnlyCache", QStringLiteral("Use &only the cache:"));
    onlyLabel->setBuddy(UpDown_OnlyCache);
    layout->addRow(onlyLabel, onlyRow);

    // From 25 to 1000 in steps of 25; the spin box bounds any typed value to that range.
    UpDown_MaxListCount = NewNumberBox(page, "UpDown_MaxListCount", 25, 1000, 25, 25);
    AddRow(layout,
           NewLabel(page, "Label_MaxListCount", QStringLiteral("&Max list count per request:")),
           UpDown_MaxListCount);
    CheckBox_FullSSL = NewCheckBox(page, "CheckBox_FullSSL", QStringLiteral("Full &SSL"));
    CheckBox_StreamCache =
        NewCheckBox(page, "CheckBox_StreamCache", QStringLiteral("St&ream Cache"));
    CheckBox_TransferMonitor = NewCheckBox(
        page, "CheckBox_TransferMonitor", QStringLiteral("To monitor the &transfer of incomplete"));
    for (QCheckBox* box : {CheckBox_FullSSL, CheckBox_StreamCache, CheckBox_TransferMonitor})
        layout->addRow(box);

    // Only item 2, "Select", enables the folder edit and its button; see
    // ComboBox_CacheFolderTypeChange.
    ComboBox_CacheFolderType = NewPickList(
        page, "ComboBox_CacheFolderType",
        {QStringLiteral("Default"), QStringLiteral("Exe File Folder"), QStringLiteral("Select")});
    AddRow(layout, NewLabel(page, "Label_CacheFolder", QStringLiteral("Cache &Folder:")),
           ComboBox_CacheFolderType);
    layout->addRow(NewLabel(page, "Label_AfterNextStart", QStringLiteral("#After the next Start")));
    LabeledEdit_SelectFolder = NewEdit(page, "LabeledEdit_SelectFolder");
    SpeedButton_SelectFolderButton = new QToolButton(page);
    SpeedButton_SelectFolderButton->setObjectName(QStringLiteral("SpeedButton_SelectFolderButton"));
    SpeedButton_SelectFolderButton->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    SpeedButton_SelectFolderButton->setToolTip(QStringLiteral("Select Folder"));
    SpeedButton_SelectFolderButton->setAccessibleName(QStringLiteral("Select Folder"));
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(LabeledEdit_SelectFolder, 1);
    folderRow->addWidget(SpeedButton_SelectFolderButton);
    QLabel* folderLabel = NewLabel(page, "", QStringLiteral("S&elect Folder:"));
    folderLabel->setBuddy(LabeledEdit_SelectFolder);
    layout->addRow(folderLabel, folderRow);
}

void TSetupForm::BuildPrivacyPage() {
    QWidget* page = NewPage(PageControl_OptionPage, "TabSheet_Privacy", QStringLiteral("Privacy"));
    auto* group = new QGroupBox(QStringLiteral("Delete at the end of the application"), page);
    group->setObjectName(QStringLiteral("GroupBox_DeleteEoa"));
    auto* groupLayout = new QVBoxLayout(group);
    CheckBox_PrivacyCacheAll =
        NewCheckBox(group, "CheckBox_PrivacyCacheAll",
                    QStringLiteral("Cache files and temporary files of &all"));
    CheckBox_PrivacyExpiredCache =
        NewCheckBox(group, "CheckBox_PrivacyExpiredCache", QStringLiteral("&Expired cache files"));
    CheckBox_PrivacyTempFile = NewCheckBox(group, "CheckBox_PrivacyTempFile",
                                           QStringLiteral("&Temporary files (Stream cache)"));
    // Both detail boxes share one tag so that a single call can switch them from the "all" box,
    // which itself has no tag.
    SetComponentTag(CheckBox_PrivacyExpiredCache, tagPrivacyDetails);
    SetComponentTag(CheckBox_PrivacyTempFile, tagPrivacyDetails);
    for (QCheckBox* box :
         {CheckBox_PrivacyCacheAll, CheckBox_PrivacyExpiredCache, CheckBox_PrivacyTempFile})
        groupLayout->addWidget(box);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addStretch(1);
}

// The "Multiple connections" group of the download or upload page: sessions, the smallest file
// that is split, the device versions that are never split. The controls' names carry AWay
// ("Down" or "Up"); all but the sessions belong to ATag.
TSetupForm::TSplitControls TSetupForm::NewSplitGroup(QWidget* APage, const char* AWay,
                                                     int ASessions, int ATag) {
    // With AWay "Down", name("UpDown", "RangeSessions") gives "UpDown_DownRangeSessions", the same
    // as the member name on the download page.
    const auto name = [AWay](const char* AKind, const char* ARole) {
        return QByteArray(AKind) + '_' + AWay + ARole;
    };
    TSplitControls controls;
    controls.Group = new QGroupBox(QStringLiteral("Multiple connections"), APage);
    controls.Group->setObjectName(QString::fromLatin1(name("GroupBox", "MultiConnect")));
    auto* layout = new QFormLayout(controls.Group);
    // The sessions box gets no tag, so it stays enabled while it switches the rest of the group.
    controls.Sessions = NewNumberBox(controls.Group, name("UpDown", "RangeSessions").constData(), 1,
                                     8, 1, ASessions);
    AddRow(layout,
           NewLabel(controls.Group, name("Label", "RangeSessions").constData(),
                    QStringLiteral("&Sessions:")),
           controls.Sessions);
    // In kilobytes, from 100 to 32767 in steps of 100. The start value of 1000 lasts only until
    // LoadConfig sets the saved size.
    controls.MinSize = NewNumberBox(controls.Group, name("UpDown", "RangeMinSize").constData(), 100,
                                    32767, 100, 1000, ATag);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(controls.MinSize);
    sizeRow->addWidget(NewLabel(controls.Group, name("Label", "RangeMinKByte").constData(),
                                QStringLiteral("KByte"), ATag));
    QLabel* sizeLabel = NewLabel(controls.Group, name("Label", "RangeMinSize").constData(),
                                 QStringLiteral("M&in file size:"), ATag);
    sizeLabel->setBuddy(controls.MinSize);
    layout->addRow(sizeLabel, sizeRow);
    controls.ExclusionVersion =
        NewEdit(controls.Group, name("Edit", "RangeExclusionVersion").constData(), ATag);
    AddRow(layout,
           NewLabel(controls.Group, name("Label", "RangeExclusionVersion").constData(),
                    QStringLiteral("Exclusion &version:"), ATag),
           controls.ExclusionVersion);
    return controls;
}

void TSetupForm::BuildDownloadPage() {
    QWidget* page =
        NewPage(PageControl_OptionPage, "TabSheet_Download", QStringLiteral("Download"));
    auto* layout = new QFormLayout(page);
    UpDown_DownMaxNum = NewNumberBox(page, "UpDown_DownMaxNum", 1, 100, 1, 1);
    AddRow(layout, NewLabel(page, "Label_DownMaxNum", QStringLiteral("&Max number of downloads:")),
           UpDown_DownMaxNum);
    // The session defaults given here (3 down, 1 up) are replaced by LoadConfig before the dialog
    // is shown.
    const TSplitControls split = NewSplitGroup(page, "Down", 3, tagDownloadSplit);
    UpDown_DownRangeSessions = split.Sessions;
    UpDown_DownRangeMinSize = split.MinSize;
    Edit_DownRangeExclusionVersion = split.ExclusionVersion;
    layout->addRow(split.Group);
    CheckBox_DownMoveTrash = NewCheckBox(page, "CheckBox_DownMoveTrash",
                                         QStringLiteral("Move to &trash the existing items"));
    CheckBox_DownMargeFolder =
        NewCheckBox(page, "CheckBox_DownMargeFolder", QStringLiteral("Merge &folder"));
    layout->addRow(CheckBox_DownMoveTrash);
    layout->addRow(CheckBox_DownMargeFolder);
}

void TSetupForm::BuildUploadPage() {
    QWidget* page = NewPage(PageControl_OptionPage, "TabSheet_Upload", QStringLiteral("Upload"));
    auto* layout = new QFormLayout(page);
    UpDown_UpMaxNum = NewNumberBox(page, "UpDown_UpMaxNum", 1, 100, 1, 1);
    AddRow(layout, NewLabel(page, "Label_UpMaxNum", QStringLiteral("&Max number of downloads:")),
           UpDown_UpMaxNum);
    const TSplitControls split = NewSplitGroup(page, "Up", 1, tagUploadSplit);
    UpDown_UpRangeSessions = split.Sessions;
    UpDown_UpRangeMinSize = split.MinSize;
    Edit_UpRangeExclusionVersion = split.ExclusionVersion;
    layout->addRow(split.Group);
    CheckBox_UpMargeDirectory =
        NewCheckBox(page, "CheckBox_UpMargeDirectory", QStringLiteral("Merge &Directory"));
    layout->addRow(CheckBox_UpMargeDirectory);
}

void TSetupForm::BuildProxyPage() {
    QWidget* page = NewPage(PageControl_OptionPage, "TabSheet_Proxy", QStringLiteral("Proxy"));
    auto* layout = new QFormLayout(page);
    CheckBox_ProxyUse = NewCheckBox(page, "CheckBox_ProxyUse", QStringLiteral("&Use Proxy"));
    layout->addRow(CheckBox_ProxyUse);
    Labeled_ProxyHost = NewEdit(page, "Labeled_ProxyHost", tagProxy);
    AddRow(layout, NewLabel(page, "", QStringLiteral("&Host:"), tagProxy), Labeled_ProxyHost);
    Labeled_ProxyPort = NewEdit(page, "Labeled_ProxyPort", tagProxy);
    // The five-character limit and the digits-only validator leave only digit text, so toInt in
    // SaveConfig fails only on empty text.
    Labeled_ProxyPort->setMaxLength(5);
    Labeled_ProxyPort->setAlignment(Qt::AlignRight);
    // The validator is parented to the dialog, which deletes it.
    Labeled_ProxyPort->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    AddRow(layout, NewLabel(page, "", QStringLiteral("&Port:"), tagProxy), Labeled_ProxyPort);
    Labeled_ProxyUser = NewEdit(page, "Labeled_ProxyUser", tagProxy);
    AddRow(layout, NewLabel(page, "", QStringLiteral("User&name:"), tagProxy), Labeled_ProxyUser);
    LabeledEdit_ProxyPass = NewEdit(page, "LabeledEdit_ProxyPass", tagProxy);
    MaskAsPassword(LabeledEdit_ProxyPass);
    AddRow(layout, NewLabel(page, "", QStringLiteral("Pass&word:"), tagProxy),
           LabeledEdit_ProxyPass);
}

void TSetupForm::BuildTransfersPage() {
    QWidget* page =
        NewPage(PageControl_OptionPage, "TabSheet_Transfers", QStringLiteral("Transfers"));
    auto* layout = new QFormLayout(page);
    Edit_BandwidthLimit = NewEdit(page, "Edit_BandwidthLimit");
    Edit_BandwidthLimit->setPlaceholderText(QStringLiteral("08:00,512k 12:00,10M 23:00,off"));
    AddRow(layout, NewLabel(page, "Label_BandwidthLimit", QStringLiteral("&Bandwidth limit:")),
           Edit_BandwidthLimit);
    auto* help = NewLabel(page, "Label_BandwidthLimitHelp",
                          QStringLiteral("A limit for all transfers (512k, 10M, UP:DOWN such as "
                                         "1M:off, or off), or times with limits: 08:00,512k "
                                         "12:00,10M 23:00,off"));
    help->setWordWrap(true);
    layout->addRow(help);
    // Starts empty; Edit_BandwidthLimitChange writes the parser's error here on every edit.
    Label_BandwidthLimitError = NewLabel(page, "Label_BandwidthLimitError", QString());
    Label_BandwidthLimitError->setWordWrap(true);
    Label_BandwidthLimitError->setStyleSheet(QStringLiteral("color: red"));
    layout->addRow(Label_BandwidthLimitError);

    // The index (0..2) is saved as Notifications; LoadConfig clamps any stored number into that
    // range.
    ComboBox_Notifications =
        NewPickList(page, "ComboBox_Notifications",
                    {QStringLiteral("On"), QStringLiteral("Errors only"), QStringLiteral("Off")});
    AddRow(layout, NewLabel(page, "Label_Notifications", QStringLiteral("Desktop &notifications:")),
           ComboBox_Notifications);
}

// The parsed schedule is thrown away, since only the result matters here. error starts empty, so
// the label is cleared unless the parser writes a message. The return value is used by accept and
// ignored when textChanged calls this.
bool TSetupForm::Edit_BandwidthLimitChange() {
    TBandwidthSchedule schedule;
    QString error;
    const bool good = ParseBandwidthSchedule(Edit_BandwidthLimit->text(), schedule, error);
    Label_BandwidthLimitError->setText(error);
    return good;
}

// The timetable is checked again at OK. On failure the dialog stays open with the Transfers page
// shown and the field focused. The edit's parent is that page, because the page's form layout
// holds it.
void TSetupForm::accept() {
    if (!Edit_BandwidthLimitChange()) {
        PageControl_OptionPage->setCurrentWidget(Edit_BandwidthLimit->parentWidget());
        Edit_BandwidthLimit->setFocus();
        return;
    }
    QDialog::accept();
}

// Must run after ZumoFs is set and before exec. It fills each control from ZumoFs, its option list
// or the ini file, using the defaults given here where nothing is stored.
void TSetupForm::LoadConfig() {
    const TIniFile ini(ZumoFs->IniFileName());
    const TStringListDef& options = ZumoFs->ExtOptions();
    // Remembered so that SetupFormShowModal can tell whether the sign-in type changed on OK.
    DefaultSigninType = ini.ReadInteger(kSignin, QStringLiteral("Type"), 2);
    ComboBox_SigninInfo->setCurrentIndex(DefaultSigninType);

    CheckBox_SigninStartup->setChecked(options.ReadBool(QStringLiteral("SigninStartup"), true));
    CheckBox_AssociatedIcon->setChecked(options.ReadBool(QStringLiteral("AssociatedIcon"), true));
    CheckBox_ShowHidden->setChecked(ZumoFs->ShowHidden());
    CheckBox_RemoveStreamList->setChecked(
        options.ReadBool(QStringLiteral("RemoveStreamList"), true));
    CheckBox_LogicalSort->setChecked(options.ReadBool(QStringLiteral("LogicalSort"), false));
    CheckBox_FullSSL->setChecked(ZumoFs->FullSSL());
    CheckBox_TransferMonitor->setChecked(options.ReadBool(QStringLiteral("TransferMonitor"), true));
    CheckBox_StreamCache->setChecked(ZumoFs->UseStreamCache());
    CheckBox_PrivacyCacheAll->setChecked(
        options.ReadBool(QStringLiteral("DeleteCacheTempAll"), false));
    CheckBox_PrivacyExpiredCache->setChecked(
        options.ReadBool(QStringLiteral("DeleteExpiredCache"), true));
    CheckBox_PrivacyTempFile->setChecked(options.ReadBool(QStringLiteral("DeleteTempFile"), false));
    CheckBox_DownMoveTrash->setChecked(ZumoFs->DownloadMoveTrash());
    CheckBox_DownMargeFolder->setChecked(ZumoFs->MargeDownload());
    CheckBox_UpMargeDirectory->setChecked(ZumoFs->MargeUpload());

    const qint64 minutes = WholeMinutes(ZumoFs->DirCacheTime());
    // The largest range while loading; the unit's own range applies when the dialog is shown.
    UpDown_CacheTime->setMaximum(365);
    // Under 60 minutes stays in minutes, 1440 or more becomes whole days capped at 365, and
    // anything else becomes whole hours. For example, 0.25 days = 360 minutes gives Hour with 6,
    // and 90 minutes gives Hour with 1, dropping the half hour. Under one minute shows as 1, the
    // box's minimum.
    if (minutes < 60) {
        ComboBox_CacheUnit->setCurrentIndex(unitMin);
        UpDown_CacheTime->setValue(int(minutes));
    } else if (minutes >= 1440) {
        ComboBox_CacheUnit->setCurrentIndex(unitDay);
        UpDown_CacheTime->setValue(int(std::min<qint64>(minutes / 1440, 365)));
    } else {
        ComboBox_CacheUnit->setCurrentIndex(unitHour);
        UpDown_CacheTime->setValue(int(minutes / 60));
    }
    UpDown_MaxListCount->setValue(ZumoFs->MaxCount());
    // CacheMinTime is in days as well. For example, 5/86400 days gives 5000 ms and so 5 seconds,
    // which the box then bounds to 1..60.
    UpDown_OnlyCache->setValue(
        int(std::llround(std::fabs(ZumoFs->CacheMinTime()) * kMsecsPerDay) / 1000));

    ComboBox_CacheFolderType->setCurrentIndex(
        ini.ReadInteger(kNetwork, QStringLiteral("CacheFolderType"), 0));
    LabeledEdit_SelectFolder->setText(
        ini.ReadString(kNetwork, QStringLiteral("SelectCacheFolder"), QString()));
    // Called directly because setCurrentIndex emits no signal when the index does not change. A
    // stored 0 would otherwise leave the folder controls as they were built.
    ComboBox_CacheFolderTypeChange();

    UpDown_DownMaxNum->setValue(options.ReadInteger(QStringLiteral("MaxDownload"), 2));
    UpDown_UpMaxNum->setValue(options.ReadInteger(QStringLiteral("MaxUpload"), 1));
    const TZumoRangeInfo down = ZumoFs->DownloadRange();
    UpDown_DownRangeSessions->setValue(down.SplitCount);
    // Bytes are turned into kilobytes and capped at INT_MAX before the int cast, and the box then
    // bounds the result to 100..32767. For example, 5,242,880 bytes gives 5120.
    UpDown_DownRangeMinSize->setValue(int(std::min<qint64>(down.MinSize / 1024, INT_MAX)));
    Edit_DownRangeExclusionVersion->setText(down.ExcludeZumoVersions);
    const TZumoRangeInfo up = ZumoFs->UploadRange();
    UpDown_UpRangeSessions->setValue(up.SplitCount);
    UpDown_UpRangeMinSize->setValue(int(std::min<qint64>(up.MinSize / 1024, INT_MAX)));
    Edit_UpRangeExclusionVersion->setText(up.ExcludeZumoVersions);

    const THostData proxy = ZumoFs->Proxy();
    CheckBox_ProxyUse->setChecked(proxy.Enabled);
    Labeled_ProxyHost->setText(proxy.Host);
    Labeled_ProxyPort->setText(QString::number(proxy.Port));
    Labeled_ProxyUser->setText(proxy.User);
    LabeledEdit_ProxyPass->setText(proxy.Pass);
    Edit_BandwidthLimit->setText(ZumoFs->BandwidthLimit());
    // Clamped so that any stored number selects an existing item.
    ComboBox_Notifications->setCurrentIndex(
        std::clamp(options.ReadInteger(QStringLiteral("Notifications"), 0), 0, 2));

    // Cleared first so that loading twice does not list the styles twice.
    ComboBox_StyleItem->clear();
    ComboBox_StyleItem->addItems(VisualStyleNames());
    // The stored name must match exactly, letter case included. An unknown name falls back to the
    // first item.
    const int style = ComboBox_StyleItem->findText(
        ini.ReadString(kView, QStringLiteral("Style"), SystemStyleName()),
        Qt::MatchExactly | Qt::MatchCaseSensitive);
    ComboBox_StyleItem->setCurrentIndex(style < 0 ? 0 : style);
}

// Each TIniFile lives in its own scope, so only one at a time is open on the file, and none is
// open while SaveProperty runs. The view style is written last, after SaveProperty.
void TSetupForm::SaveConfig() {
    {
        TIniFile ini(ZumoFs->IniFileName());
        ini.WriteInteger(kSignin, QStringLiteral("Type"), ComboBox_SigninInfo->currentIndex());
    }
    TStringListDef& options = ZumoFs->ExtOptions();
    options.WriteBool(QStringLiteral("SigninStartup"), CheckBox_SigninStartup->isChecked());
    options.WriteBool(QStringLiteral("AssociatedIcon"), CheckBox_AssociatedIcon->isChecked());
    ZumoFs->SetShowHidden(CheckBox_ShowHidden->isChecked());
    options.WriteBool(QStringLiteral("RemoveStreamList"), CheckBox_RemoveStreamList->isChecked());
    options.WriteBool(QStringLiteral("LogicalSort"), CheckBox_LogicalSort->isChecked());
    ZumoFs->SetFullSSL(CheckBox_FullSSL->isChecked());
    options.WriteBool(QStringLiteral("TransferMonitor"), CheckBox_TransferMonitor->isChecked());
    ZumoFs->SetUseStreamCache(CheckBox_StreamCache->isChecked());
    options.WriteBool(QStringLiteral("DeleteCacheTempAll"), CheckBox_PrivacyCacheAll->isChecked());
    options.WriteBool(QStringLiteral("DeleteExpiredCache"),
                      CheckBox_PrivacyExpiredCache->isChecked());
    options.WriteBool(QStringLiteral("DeleteTempFile"), CheckBox_PrivacyTempFile->isChecked());
    options.WriteInteger(QStringLiteral("MaxDownload"), UpDown_DownMaxNum->value());
    ZumoFs->SetDownloadMoveTrash(CheckBox_DownMoveTrash->isChecked());
    ZumoFs->SetMargeDownload(CheckBox_DownMargeFolder->isChecked());
    options.WriteInteger(QStringLiteral("MaxUpload"), UpDown_UpMaxNum->value());
    options.WriteInteger(QStringLiteral("Notifications"), ComboBox_Notifications->currentIndex());
    ZumoFs->SetMargeUpload(CheckBox_UpMargeDirectory->isChecked());

    // Days per unit for Min, Hour and Day. For example, 30 Min saves 30/1440 ≈ 0.0208 days, which
    // LoadConfig reads back as 30 minutes. The index is clamped so that -1 still picks an entry.
    const double perUnit[] = {1.0 / 1440, 1.0 / 24, 1.0};
    ZumoFs->SetDirCacheTime(UpDown_CacheTime->value() *
                            perUnit[std::clamp(ComboBox_CacheUnit->currentIndex(), 0, 2)]);
    ZumoFs->SetMaxCount(UpDown_MaxListCount->value());
    // Seconds to days, the inverse of the load; the divisor 86400.0 keeps the division in floating
    // point.
    ZumoFs->SetCacheMinTime(UpDown_OnlyCache->value() / 86400.0);

    {
        TIniFile ini(ZumoFs->IniFileName());
        ini.WriteInteger(kNetwork, QStringLiteral("CacheFolderType"),
                         ComboBox_CacheFolderType->currentIndex());
        ini.WriteString(kNetwork, QStringLiteral("SelectCacheFolder"),
                        LabeledEdit_SelectFolder->text());
    }

    // Kilobytes back to bytes, widened to qint64 before the multiply, so the box's top value of
    // 32767 gives 33,553,408 bytes.
    ZumoFs->SetDownloadRange({qint64(UpDown_DownRangeMinSize->value()) * 1024,
                              UpDown_DownRangeSessions->value(),
                              Edit_DownRangeExclusionVersion->text()});
    ZumoFs->SetUploadRange({qint64(UpDown_UpRangeMinSize->value()) * 1024,
                            UpDown_UpRangeSessions->value(), Edit_UpRangeExclusionVersion->text()});

    THostData proxy;
    proxy.Enabled = CheckBox_ProxyUse->isChecked();
    proxy.Host = Labeled_ProxyHost->text();
    proxy.User = Labeled_ProxyUser->text();
    proxy.Pass = LabeledEdit_ProxyPass->text();
    bool ok = false;
    proxy.Port = Labeled_ProxyPort->text().toInt(&ok);
    // An empty port field saves 8080.
    if (!ok)
        proxy.Port = kDefaultProxyPort;
    ZumoFs->SetProxy(proxy);
    // A timetable that cannot be read leaves the limits as they were (OK lets none through).
    ZumoFs->SetBandwidthLimit(Edit_BandwidthLimit->text());

    ZumoFs->SaveProperty();
    TIniFile ini(ZumoFs->IniFileName());
    ini.WriteString(kView, QStringLiteral("Style"), ComboBox_StyleItem->currentText());
}

// The bounds keep a time below the next unit: 59 minutes, 23 hours, 365 days. Switching from Day
// with 100 to Hour leaves 23.
void TSetupForm::ComboBox_CacheUnitChange() {
    const int maxima[] = {59, 23, 365};
    const int unit = std::clamp(ComboBox_CacheUnit->currentIndex(), 0, 2);
    // A value above the new maximum is lowered to it.
    UpDown_CacheTime->setMaximum(maxima[unit]);
}

void TSetupForm::ComboBox_CacheFolderTypeChange() {
    // Only the third item enables the path and the browse button. The path text is kept, and
    // saved, even while disabled.
    const bool select = ComboBox_CacheFolderType->currentIndex() == 2;
    LabeledEdit_SelectFolder->setEnabled(select);
    SpeedButton_SelectFolderButton->setEnabled(select);
}

// The folder dialog starts at the current text. A cancelled dialog returns an empty string and
// leaves the text unchanged.
void TSetupForm::SpeedButton_SelectFolderButtonClick() {
    const QString folder = QFileDialog::getExistingDirectory(
        this, IniResourceString(QStringLiteral("Dialogs"), QStringLiteral("SelectCacheFolder")),
        LabeledEdit_SelectFolder->text());
    if (!folder.isEmpty())
        LabeledEdit_SelectFolder->setText(folder);
}

// A checked "all" box disables the two tagged detail boxes. Their checked states stay and are
// still saved.
void TSetupForm::CheckBox_PrivacyCacheAllClick() {
    SetEnabledFromTag(this, tagPrivacyDetails, !CheckBox_PrivacyCacheAll->isChecked());
}

// Moving to trash disables Merge folder, whose checked state is still saved.
void TSetupForm::CheckBox_DownMoveTrashClick() {
    CheckBox_DownMargeFolder->setEnabled(!CheckBox_DownMoveTrash->isChecked());
}

void TSetupForm::CheckBox_ProxyUseClick() {
    SetEnabledFromTag(this, tagProxy, CheckBox_ProxyUse->isChecked());
}

void TSetupForm::showEvent(QShowEvent* AEvent) {
    // On the program's own show, the cache time maximum and every dependent enabled state are set
    // from the loaded values. The clicked signals fire only on user clicks, so LoadConfig's
    // setChecked calls never reached these handlers.
    if (!AEvent->spontaneous()) {
        ComboBox_CacheUnitChange();
        CheckBox_ProxyUseClick();
        CheckBox_PrivacyCacheAllClick();
        CheckBox_DownMoveTrashClick();
        SetEnabledFromTag(this, tagDownloadSplit, UpDown_DownRangeSessions->value() > 1);
        SetEnabledFromTag(this, tagUploadSplit, UpDown_UpRangeSessions->value() > 1);
    }
    QDialog::showEvent(AEvent);
    // The cursor is moved only after the base class has shown the window.
    if (!AEvent->spontaneous()) {
        repaint();
        MoveMouseCursorToDefaultButton(this);
    }
}

// Nothing is saved on Cancel. On OK, varSigninTypeChanged compares the saved index with the one
// LoadConfig read. A null AOwner parents the dialog to the main form.
bool SetupFormShowModal(TZumoFileSystem4* AZumoFs, bool& varSigninTypeChanged, QWidget* AOwner) {
    TSetupForm form(AOwner ? AOwner : ApplicationMainForm());
    form.ZumoFs = AZumoFs;
    form.LoadConfig();
    if (form.exec() != QDialog::Accepted)
        return false;
    form.SaveConfig();
    varSigninTypeChanged = form.ComboBox_SigninInfo->currentIndex() != form.DefaultSigninType;
    return true;
}
