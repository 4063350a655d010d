#pragma once

#include <QModelIndex>
#include <functional>

class QAbstractItemView;

// The keyboard's way to a swipe-to-delete list's "Eliminar", on the list's
// current row: Delete calls `remove` (which asks its confirmation as for a
// swipe), and the context-menu key (or Shift+F10) opens the row's menu at
// that row instead of at the pointer.
void addKeyboardDelete(QAbstractItemView* view, std::function<void(const QModelIndex&)> remove);
