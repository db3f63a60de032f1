// The main window's pictures on a screen with more device pixels to the pixel: each one is drawn
// from at least as many pixels as it covers there, never scaled up from a smaller bitmap.
#include "BrowseTestSupport.h"
#include "ui/IconSources.h"
#include "ui/StreamIcons.h"

#include <QAction>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QWidgetAction>

using namespace zumotest;

namespace {

struct TShownPicture {
    QString What;
    QIcon Icon;
    int Size; // the side it is shown at, in pixels
    // Drawn by the program itself, at any ratio; the theme's pictures go as far as the theme's
    // largest.
    bool Drawn = false;
};

int RowPictureSize(const QTreeView* AView) {
    return AView->iconSize().isValid()
               ? AView->iconSize().width()
               : AView->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, AView);
}

class HiDpiTest : public BrowseTest {
protected:
    static void SetUpTestSuite() {
        BrowseTest::SetUpTestSuite();
        ChooseIconTheme(); // as the program does before its window
    }

    // The pictures of the rows the list shows now.
    static void AddListRows(TExplorerForm& AForm, QList<TShownPicture>& APictures) {
        const QAbstractItemModel* rows = List(AForm)->model();
        for (int row = 0; row < rows->rowCount(); ++row) {
            const QModelIndex index = rows->index(row, 0);
            APictures.append({QStringLiteral("list row ") + index.data().toString(),
                              index.data(Qt::DecorationRole).value<QIcon>(),
                              RowPictureSize(List(AForm))});
        }
    }
    static void AddTreeNodes(QTreeView* ATree, const QStandardItem* ANode,
                             QList<TShownPicture>& APictures) {
        for (int i = 0; i < ANode->rowCount(); ++i) {
            const QStandardItem* node = ANode->child(i);
            APictures.append({QStringLiteral("tree node ") + node->text(),
                              node->data(Qt::DecorationRole).value<QIcon>(),
                              RowPictureSize(ATree)});
            AddTreeNodes(ATree, node, APictures);
        }
    }
};

// At a pixel ratio of 2 every picture; at 3 those the program draws.
TEST_F(HiDpiTest, EveryPictureHasThePixelsOfItsSizeAtTwiceThePixelRatio) {
    auto form = SignedInForm();
    QList<TShownPicture> pictures;
    AddListRows(*form, pictures); // the devices, the offline one among them
    ASSERT_TRUE(OpenNode(*form, {"Home Dock"}));
    AddListRows(*form, pictures); // the services
    ASSERT_TRUE(OpenNode(*form, {"Home Dock", "Main Disk", "Pictures"}));
    AddListRows(*form, pictures); // a folder and pictures
    ASSERT_TRUE(OpenNode(*form, {"Home Dock", "Main Disk"}));
    AddListRows(*form, pictures); // other kinds of file
    const auto* treeModel = qobject_cast<const QStandardItemModel*>(Tree(*form)->model());
    ASSERT_NE(treeModel, nullptr);
    AddTreeNodes(Tree(*form), treeModel->invisibleRootItem(), pictures);

    auto* bar = Child<QToolBar>(*form, "ToolBar1");
    for (QAction* action : bar->actions()) {
        QIcon icon = action->icon();
        if (auto* holder = qobject_cast<QWidgetAction*>(action))
            icon = qobject_cast<QToolButton*>(bar->widgetForAction(holder))->icon();
        if (!action->isSeparator())
            pictures.append({QStringLiteral("tool button ") + action->objectName(), icon,
                             bar->iconSize().width()});
    }
    const QList<QIcon> streamPictures = CreateStreamImageList();
    for (int i = 0; i < streamPictures.size(); ++i) {
        if (i != 6) // not used
            pictures.append({QStringLiteral("stream row picture %1").arg(i), streamPictures.at(i),
                             RowPictureSize(Child<QTreeView>(*form, "StreamListView")), true});
    }
    pictures.append({QStringLiteral("window"), form->windowIcon(), 32});
    ASSERT_GT(pictures.size(), 40);

    // The offline device's greyed picture is drawn from the device's.
    for (TShownPicture& picture : pictures)
        picture.Drawn = picture.Drawn || picture.What.endsWith(QLatin1String("Travel Dock"));
    for (const qreal ratio : {2.0, 3.0}) {
        for (const TShownPicture& picture : pictures) {
            ASSERT_FALSE(picture.Icon.isNull()) << qPrintable(picture.What);
            if (ratio > 2 && !picture.Drawn)
                continue;
            const QPixmap pixels = picture.Icon.pixmap(QSize(picture.Size, picture.Size), ratio);
            EXPECT_GE(pixels.width(), qRound(picture.Size * ratio))
                << qPrintable(picture.What) << " at " << ratio;
        }
    }
}

} // namespace
