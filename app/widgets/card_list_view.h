#pragma once

#include <QListView>

// A list view of painted cards: scrolled by the pixel, the pointer tints
// the card under it, the arrows walk the rows and a click or Enter on a
// row emits `opened` with its row. The model and the delegate are the
// screen's (a PagedListModel and its card delegate).
class CardListView : public QListView {
    Q_OBJECT
public:
    explicit CardListView(QWidget* parent = nullptr);

    // Lets the last card scroll `room` pixels clear of the bottom edge, under
    // a floating button over the corner (none by default).
    void setRoomUnderLastRow(int room) { m_room = room; }

Q_SIGNALS:
    void opened(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void updateGeometries() override;

private:
    int m_room = 0;
};
