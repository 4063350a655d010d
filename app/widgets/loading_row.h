#pragma once

class QAbstractItemView;

// The spinner of a list's trailing "loading more" row. The view owns it and
// drops it with the row; a row that already has one keeps it.
void showLoadingRow(QAbstractItemView* list, int row);
