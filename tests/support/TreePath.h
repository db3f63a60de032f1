// The node of a tree model reached from its first top-level node through children of the given
// texts, in order; null when one of them is missing. Tests, screenshots and benchmarks walk the
// window's folder tree with it.
#pragma once

#include <QStandardItemModel>
#include <QStringList>

inline QStandardItem* FindTreeNode(const QStandardItemModel* AModel, const QStringList& APath) {
    QStandardItem* node = AModel ? AModel->item(0) : nullptr;
    for (const QString& text : APath) {
        if (!node)
            return nullptr;
        QStandardItem* next = nullptr;
        for (int row = 0; row < node->rowCount() && !next; ++row) {
            if (node->child(row)->text() == text)
                next = node->child(row);
        }
        node = next;
    }
    return node;
}
