/*
 * Sets up a list view for painted cards and turns both a click and a key press on an enabled row
 * into the opened signal. It also reapplies the room under the last row whenever the view
 * recalculates its geometry.
 */
#include "widgets/card_list_view.h"

#include <QKeyEvent>

#include "widgets/room_under_rows.h"

CardListView::CardListView(QWidget* parent) : QListView(parent) {
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Without tracking, the view gets move events only while a button is held, and the card under
    // the pointer could not be tinted.
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setResizeMode(QListView::Adjust);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && (index.flags() & Qt::ItemIsEnabled)) Q_EMIT opened(index.row());
    });
}

void CardListView::keyPressEvent(QKeyEvent* event) {
    // Enter and Space open the current row, the same on every platform.
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        event->modifiers() == Qt::NoModifier) {
        // With no current row, or a disabled one, the key falls through to the normal handling of
        // QListView.
        const QModelIndex current = currentIndex();
        if (current.isValid() && (current.flags() & Qt::ItemIsEnabled)) {
            Q_EMIT opened(current.row());
            return;
        }
    }
    QListView::keyPressEvent(event);
}

void CardListView::updateGeometries() {
    // The base class sets the scroll bar ranges anew on each call, so the extra room has to be
    // applied after it.
    QListView::updateGeometries();
    if (m_room > 0)
        keepRoomUnderLastRow(this, model() && model()->rowCount() > 0 ? contentsSize().height() : 0, m_room);
}
