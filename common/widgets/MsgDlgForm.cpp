/*
 * Builds the message box: a body widget holds an icon and text row over a button box. KButtonKinds
 * maps each TMsgDlgBtn to a Qt standard button, and every button ends the dialog with its modal
 * result. Check boxes are placed by hand below the body. showEvent then centres the box and
 * optionally moves the pointer, and Escape clicks the chosen escape button.
 */
#include "common/widgets/MsgDlgForm.h"

#include "common/widgets/DialogHelpers.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace {

struct TButtonKind {
    const char* Name;
    // Name becomes the button's object name.
    QDialogButtonBox::StandardButton Standard; // NoButton: a button of our own
};

// Indexed by TMsgDlgBtn.
constexpr std::array<TButtonKind, mbClose + 1> KButtonKinds{{
    {"Yes", QDialogButtonBox::Yes},
    {"No", QDialogButtonBox::No},
    {"OK", QDialogButtonBox::Ok},
    {"Cancel", QDialogButtonBox::Cancel},
    {"Abort", QDialogButtonBox::Abort},
    {"Retry", QDialogButtonBox::Retry},
    {"Ignore", QDialogButtonBox::Ignore},
    {"All", QDialogButtonBox::NoButton},
    {"NoToAll", QDialogButtonBox::NoToAll},
    {"YesToAll", QDialogButtonBox::YesToAll},
    {"Help", QDialogButtonBox::Help},
    {"Close", QDialogButtonBox::Close},
}};

QString TitleOf(TMsgDlgType AType) {
    switch (AType) {
    case mtWarning:
        return TMsgDlgForm::tr("Warning");
    case mtError:
        return TMsgDlgForm::tr("Error");
    case mtInformation:
        return TMsgDlgForm::tr("Information");
    case mtConfirmation:
        return TMsgDlgForm::tr("Confirm");
    case mtCustom:
        break;
    }
    // mtCustom takes the application's display name as its title.
    return QGuiApplication::applicationDisplayName();
}

QIcon IconOf(TMsgDlgType AType, const QStyle* AStyle) {
    switch (AType) {
    case mtWarning:
        return AStyle->standardIcon(QStyle::SP_MessageBoxWarning);
    case mtError:
        return AStyle->standardIcon(QStyle::SP_MessageBoxCritical);
    case mtInformation:
        return AStyle->standardIcon(QStyle::SP_MessageBoxInformation);
    case mtConfirmation:
        return AStyle->standardIcon(QStyle::SP_MessageBoxQuestion);
    case mtCustom:
        break;
    }
    // The null icon of mtCustom means no Image label is created.
    return {};
}

} // namespace

int ModalResultOf(TMsgDlgBtn AButton) {
    static constexpr std::array<int, mbClose + 1> results{mrYes,     mrNo,       mrOk,     mrCancel,
                                                          mrAbort,   mrRetry,    mrIgnore, mrAll,
                                                          mrNoToAll, mrYesToAll, mrHelp,   mrClose};
    // The table follows the enum's order: mbAll, the eighth value, gives mrAll, which is 12.
    return results[AButton];
}

TMsgDlgForm::TMsgDlgForm(const QString& AMsg, TMsgDlgType ADlgType, TMsgDlgButtons AButtons,
                         QWidget* AParent)
    : QDialog(AParent) {
    setObjectName(QStringLiteral("MsgDlg"));
    setWindowTitle(TitleOf(ADlgType));

    // Check boxes are children of the dialog, not of FBody, so the layout never places them.
    auto* body = FBody = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    auto* row = new QHBoxLayout;
    column->addLayout(row);
    if (const QIcon icon = IconOf(ADlgType, style()); !icon.isNull()) {
        auto* image = new QLabel(body);
        image->setObjectName(QStringLiteral("Image"));
        // The picture says what kind of message this is, as the title does.
        image->setAccessibleName(windowTitle());
        const int extent = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        image->setPixmap(icon.pixmap(extent, extent));
        image->setAlignment(Qt::AlignTop);
        row->addWidget(image);
    }
    // Plain text: names from the service and the disk are shown as they are, never as markup.
    auto* message = new QLabel(AMsg, body);
    message->setObjectName(QStringLiteral("Message"));
    message->setTextFormat(Qt::PlainText);
    // Lines wider than half the screen wrap.
    const QScreen* screen = AParent ? AParent->screen() : QGuiApplication::primaryScreen();
    // A screen 1920 wide gives a limit of 960. With no screen at all, the limit is 480.
    const int widest = screen ? screen->availableGeometry().width() / 2 : 480;
    if (message->sizeHint().width() > widest) {
        message->setWordWrap(true);
        message->setFixedWidth(widest);
    }
    row->addWidget(message, 1);

    auto* box = new QDialogButtonBox(body);
    for (int b = mbYes; b <= mbClose; ++b) {
        const auto button = TMsgDlgBtn(b);
        if (!AButtons.Contains(button))
            continue;
        // All has no standard button, so it is added as a custom button with the Yes role. The
        // button box then arranges every button in the platform's order, not in this loop's order.
        QPushButton* push = KButtonKinds[b].Standard == QDialogButtonBox::NoButton
                                ? box->addButton(tr("&All"), QDialogButtonBox::YesRole)
                                : box->addButton(KButtonKinds[b].Standard);
        push->setObjectName(QLatin1String(KButtonKinds[b].Name));
        // No button is default until SetDefaultButton runs.
        push->setDefault(false);
        const int result = ModalResultOf(button);
        connect(push, &QPushButton::clicked, this, [this, result] { done(result); });
        FButtons[b] = push;
    }
    column->addWidget(box);

    // Cancel, else No, else OK; with none of these, Escape does nothing.
    FEscapeButton = FButtons[mbCancel] ? FButtons[mbCancel]
                    : FButtons[mbNo]   ? FButtons[mbNo]
                                       : FButtons[mbOK];

    QSize size = column->totalSizeHint();
    // A wrapped message needs its height computed for the chosen width.
    if (column->hasHeightForWidth())
        size.setHeight(column->totalHeightForWidth(size.width()));
    body->setGeometry(0, 0, size.width(), size.height());
    column->activate();
    // The box cannot be resized. AddCheckBoxes grows it from this size.
    setFixedSize(size);
}

void TMsgDlgForm::SetDefaultButton(TMsgDlgBtn AButton) {
    // All buttons are cleared first so at most one is default. A button outside the set leaves
    // none default.
    for (QPushButton* push : FButtons) {
        if (push)
            push->setDefault(false);
    }
    if (QPushButton* push = FButtons[AButton]) {
        push->setDefault(true);
        push->setFocus();
    }
}

TMsgDlgBtn TMsgDlgForm::UsualDefaultButton(TMsgDlgButtons AButtons) {
    if (AButtons.Contains(mbOK))
        return mbOK;
    if (AButtons.Contains(mbYes))
        return mbYes;
    // Retry may be absent as well, and then SetDefaultButton leaves no default.
    return mbRetry;
}

void TMsgDlgForm::AddCheckBoxes(const QStringList& ATexts, const QList<bool>& AStates) {
    if (ATexts.isEmpty())
        return;
    for (qsizetype i = 0; i < ATexts.size(); ++i) {
        auto* check = new QCheckBox(ATexts[i], this);
        // Numbering continues from the boxes already present: the first is CheckBox1.
        check->setObjectName(QStringLiteral("CheckBox%1").arg(FCheckBoxes.size() + 1));
        check->setChecked(i < AStates.size() && AStates[i]);
        FCheckBoxes << check;
    }
    const int count = int(FCheckBoxes.size());
    const int height = FCheckBoxes.first()->sizeHint().height();
    int width = this->width();
    // A long check-box text widens the box rather than being cut off.
    for (QCheckBox* check : FCheckBoxes)
        width = std::max(width, 16 + check->sizeHint().width() + 8);
    // Two boxes 20 high on a box 120 high give FAddedHeight 48 and a height of 168. The boxes then
    // sit at y 120 and 140.
    FAddedHeight = count * height + 8;
    const int clientHeight = this->height() + FAddedHeight;
    setFixedSize(width, clientHeight);
    // The body gets the new width but keeps its height, so the check boxes stay below it.
    FBody->resize(width, FBody->height());
    FBody->layout()->activate();
    for (int i = 0; i < count; ++i)
        FCheckBoxes[i]->setGeometry(16, clientHeight - (count - i) * height - 8, width - 16,
                                    height);
}

QCheckBox* TMsgDlgForm::CheckBox(int AIndex) const {
    return AIndex >= 0 && AIndex < FCheckBoxes.size() ? FCheckBoxes[AIndex] : nullptr;
}

void TMsgDlgForm::showEvent(QShowEvent* AEvent) {
    QDialog::showEvent(AEvent);
    // Here the children are laid out and the frame is known, and the box is not on screen yet.
    if (FCentreOver) {
        const QRect& r = *FCentreOver;
        // The added height is left out, so the box is centred as if it had no check boxes and
        // grows downwards from there.
        const QSize size = frameGeometry().size() - QSize(0, FAddedHeight);
        // Over the rectangle (100, 100, 800×600), a box 400×200 goes to (300, 300).
        move(r.left() + (r.width() - size.width()) / 2, r.top() + (r.height() - size.height()) / 2);
    }
    if (FPointerToDefault)
        MoveMouseCursorToDefaultButton(this);
}

void TMsgDlgForm::reject() {
    // Closed from the title bar: no button was chosen.
    done(mrCancel);
}

void TMsgDlgForm::keyPressEvent(QKeyEvent* AEvent) {
    if (AEvent->matches(QKeySequence::Cancel)) {
        if (FEscapeButton)
            FEscapeButton->click();
        // Escape is consumed even without an escape button, so QDialog never turns it into reject.
        AEvent->accept();
        return;
    }
    QDialog::keyPressEvent(AEvent);
}
