#include "widgets/room_under_rows.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

void keepRoomUnderLastRow(QAbstractScrollArea* view, int contentHeight, int room) {
    const int needed = contentHeight > 0 ? contentHeight + room - view->viewport()->height() : 0;
    const Qt::ScrollBarPolicy policy = needed > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded;
    // Set before the range: the policy change lays the view out again, which
    // comes back here and finds it already set.
    if (view->verticalScrollBarPolicy() != policy) view->setVerticalScrollBarPolicy(policy);
    QScrollBar* bar = view->verticalScrollBar();
    if (needed > bar->maximum()) bar->setRange(0, needed);
}
