#pragma once

class QAbstractItemView;
class QLineEdit;

// Down in a picker's search box enters its list, on its first row (or the
// row it was on), so the keyboard goes from typing to choosing.
void downEntersList(QLineEdit* search, QAbstractItemView* list);
