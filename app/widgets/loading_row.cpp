/*
 * Lays a small centred spinner over one row of an item view as that row's index widget, and does
 * nothing when the model has no such row.
 */
#include "widgets/loading_row.h"

#include <QAbstractItemView>
#include <QVBoxLayout>

#include "widgets/spinner.h"

void showLoadingRow(QAbstractItemView* list, int row) {
    const QModelIndex index = list->model()->index(row, 0);
    if (!index.isValid() || list->indexWidget(index)) return;
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(new Spinner(20), 0, Qt::AlignCenter);
    list->setIndexWidget(index, holder);
}
