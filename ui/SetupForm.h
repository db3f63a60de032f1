#pragma once
// The options dialog: eight pages of the client's settings and of the program's own keys in the
// settings file. Nothing changes until OK; then the client saves its settings.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TZumoFileSystem4;

class TSetupForm : public QDialog {
    Q_OBJECT
public:
    explicit TSetupForm(QWidget* AParent = nullptr);

    // The client whose settings are edited; set before LoadConfig, not owned.
    TZumoFileSystem4* ZumoFs = nullptr;
    // The sign-in type in the settings file when the dialog was loaded.
    int DefaultSigninType = 2;

    void LoadConfig();
    void SaveConfig();

    QTabWidget* PageControl_OptionPage = nullptr;
    QComboBox* ComboBox_SigninInfo = nullptr;
    QCheckBox* CheckBox_SigninStartup = nullptr;
    QCheckBox* CheckBox_AssociatedIcon = nullptr;
    QCheckBox* CheckBox_RemoveStreamList = nullptr;
    QCheckBox* CheckBox_ShowHidden = nullptr;
    QCheckBox* CheckBox_LogicalSort = nullptr;
    QComboBox* ComboBox_StyleItem = nullptr;
    QSpinBox* UpDown_CacheTime = nullptr;
    QComboBox* ComboBox_CacheUnit = nullptr;
    QSpinBox* UpDown_OnlyCache = nullptr;
    QSpinBox* UpDown_MaxListCount = nullptr;
    QCheckBox* CheckBox_FullSSL = nullptr;
    QCheckBox* CheckBox_StreamCache = nullptr;
    QCheckBox* CheckBox_TransferMonitor = nullptr;
    QComboBox* ComboBox_CacheFolderType = nullptr;
    QLineEdit* LabeledEdit_SelectFolder = nullptr;
    QToolButton* SpeedButton_SelectFolderButton = nullptr;
    QCheckBox* CheckBox_PrivacyCacheAll = nullptr;
    QCheckBox* CheckBox_PrivacyExpiredCache = nullptr;
    QCheckBox* CheckBox_PrivacyTempFile = nullptr;
    QSpinBox* UpDown_DownMaxNum = nullptr;
    QSpinBox* UpDown_DownRangeSessions = nullptr;
    QSpinBox* UpDown_DownRangeMinSize = nullptr;
    QLineEdit* Edit_DownRangeExclusionVersion = nullptr;
    QCheckBox* CheckBox_DownMoveTrash = nullptr;
    QCheckBox* CheckBox_DownMargeFolder = nullptr;
    QSpinBox* UpDown_UpMaxNum = nullptr;
    QSpinBox* UpDown_UpRangeSessions = nullptr;
    QSpinBox* UpDown_UpRangeMinSize = nullptr;
    QLineEdit* Edit_UpRangeExclusionVersion = nullptr;
    QCheckBox* CheckBox_UpMargeDirectory = nullptr;
    QCheckBox* CheckBox_ProxyUse = nullptr;
    QLineEdit* Labeled_ProxyHost = nullptr;
    QLineEdit* Labeled_ProxyPort = nullptr;
    QLineEdit* Labeled_ProxyUser = nullptr;
    QLineEdit* LabeledEdit_ProxyPass = nullptr;
    QLineEdit* Edit_BandwidthLimit = nullptr;
    QLabel* Label_BandwidthLimitError = nullptr;
    QComboBox* ComboBox_Notifications = nullptr;
    QPushButton* Button_Ok = nullptr;
    QPushButton* Button_Cancel = nullptr;

    void ComboBox_CacheUnitChange();
    void ComboBox_CacheFolderTypeChange();
    void SpeedButton_SelectFolderButtonClick();
    void CheckBox_PrivacyCacheAllClick();
    void CheckBox_DownMoveTrashClick();
    void CheckBox_ProxyUseClick();
    // Tells at once what is wrong with the timetable typed; true when it is good.
    bool Edit_BandwidthLimitChange();

    // OK is refused while the bandwidth timetable cannot be read (its page then shows why).
    void accept() override;

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void BuildSigninPage();
    void BuildViewPage();
    void BuildNetworkPage();
    void BuildPrivacyPage();
    struct TSplitControls {
        QGroupBox* Group = nullptr;
        QSpinBox* Sessions = nullptr;
        QSpinBox* MinSize = nullptr;
        QLineEdit* ExclusionVersion = nullptr;
    };
    static TSplitControls NewSplitGroup(QWidget* APage, const char* AWay, int ASessions, int ATag);
    void BuildDownloadPage();
    void BuildUploadPage();
    void BuildProxyPage();
    void BuildTransfersPage();
};

// Shows the dialog for the client. True on OK, after the settings were saved; varSigninTypeChanged
// then tells whether the sign-in type differs from the stored one (untouched otherwise).
bool SetupFormShowModal(TZumoFileSystem4* AZumoFs, bool& varSigninTypeChanged,
                        QWidget* AOwner = nullptr);
