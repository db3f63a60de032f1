/*
 * Tree nodes that own a copy of their item through unique_ptr, plus the model that holds them.
 * Sorting calls operator<, which asks the node's model for LogicalSort and compares texts either
 * in natural order or with the locale. A node that is not yet in a model uses the locale order.
 * Lookups by index and by the top row check the item's type and return null for anything that is
 * not a TDirTreeNode.
 */
#include "ui/DirTreeModel.h"

#include "common/TextUtils.h"

TDirTreeNode::TDirTreeNode(const QString& AText, const TZumoItem* AItem)
    : QStandardItem(AText), FItem(AItem ? std::make_unique<TZumoItem>(*AItem) : nullptr) {
    setEditable(false);
}

TDirTreeNode* TDirTreeNode::ParentNode() const {
    return static_cast<TDirTreeNode*>(parent());
}

TDirTreeNode* TDirTreeNode::ChildNode(int ARow) const {
    return static_cast<TDirTreeNode*>(child(ARow));
}

bool TDirTreeNode::operator<(const QStandardItem& AOther) const {
    const auto* tree = qobject_cast<const TDirTreeModel*>(model());
    const auto& other = static_cast<const TDirTreeNode&>(AOther);
    if (tree && tree->LogicalSort())
        return CustomSortProc(*this, other) < 0;
    return QString::localeAwareCompare(text(), other.text()) < 0;
}

int CustomSortProc(const TDirTreeNode& ANode1, const TDirTreeNode& ANode2) {
    return CompareLogicalText(ANode1.text(), ANode2.text());
}

TDirTreeModel::TDirTreeModel(QObject* AParent) : QStandardItemModel(0, 1, AParent) {}

TDirTreeNode* TDirTreeModel::NodeFromIndex(const QModelIndex& AIndex) const {
    QStandardItem* item = itemFromIndex(AIndex);
    return item && item->type() == TDirTreeNode::NodeType ? static_cast<TDirTreeNode*>(item)
                                                          : nullptr;
}

TDirTreeNode* TDirTreeModel::TopNode() const {
    // The top node is taken to be row 0 under the invisible root.
    QStandardItem* item = invisibleRootItem()->child(0);
    return item && item->type() == TDirTreeNode::NodeType ? static_cast<TDirTreeNode*>(item)
                                                          : nullptr;
}
