#pragma once

class QAbstractScrollArea;

// Lets a list scroll its last row `room` pixels clear of its bottom edge,
// where a floating button sits over the corner. Called from the view's
// updateGeometries once the view has set its own range, with the height of
// its rows. When the rows alone fit but the room does not, the bar is kept
// on by its policy rather than by the range alone: a bar that only the range
// shows is hidden again at the view's next layout, which narrows the view,
// which lays it out again, for good.
void keepRoomUnderLastRow(QAbstractScrollArea* view, int contentHeight, int room);
