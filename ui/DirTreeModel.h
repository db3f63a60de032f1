#pragma once
// The folder tree's model. The top node (the signed-in account) carries no item; every other node
// carries its own copy of a device, service or folder item, freed with the node. Children are
// kept in the order the window chooses: natural order or the locale's alphabetical order.
#include "client/ZumoItem.h"

#include <QStandardItem>
#include <QStandardItemModel>
#include <memory>

class TDirTreeNode : public QStandardItem {
public:
    static constexpr int NodeType = QStandardItem::UserType + 1;
    // The image indexes of the node, as the window's icon list numbers them.
    static constexpr int ImageIndexRole = Qt::UserRole + 1;
    static constexpr int SelectedIndexRole = Qt::UserRole + 2;

    // AItem is copied; null makes the top node.
    TDirTreeNode(const QString& AText, const TZumoItem* AItem);

    int type() const override { return NodeType; }
    // The node's item; null for the top node.
    TZumoItem* Item() const { return FItem.get(); }
    // Replaces the node's item by a copy of AItem.
    void SetItem(const TZumoItem& AItem) { FItem = std::make_unique<TZumoItem>(AItem); }
    TDirTreeNode* ParentNode() const;
    TDirTreeNode* ChildNode(int ARow) const;

    // The tree's sort order (see TDirTreeModel::SetLogicalSort).
    bool operator<(const QStandardItem& AOther) const override;

private:
    std::unique_ptr<TZumoItem> FItem;
};

class TDirTreeModel : public QStandardItemModel {
    Q_OBJECT
public:
    explicit TDirTreeModel(QObject* AParent = nullptr);

    // Natural order of the node texts; otherwise the locale's alphabetical order.
    bool LogicalSort() const { return FLogicalSort; }
    void SetLogicalSort(bool A) { FLogicalSort = A; }

    TDirTreeNode* NodeFromIndex(const QModelIndex& AIndex) const;
    TDirTreeNode* TopNode() const;

private:
    bool FLogicalSort = false;
};

// The comparison of two nodes' texts in natural order.
int CustomSortProc(const TDirTreeNode& ANode1, const TDirTreeNode& ANode2);
