#pragma once

#include <QModelIndex>
#include <QObject>
#include <QPoint>
#include <QPointer>

class QAbstractItemView;
class QAction;
class QWidget;

// Desktop forms of the touch idioms, the same in every list:
// - swipe to delete: a horizontal drag of a row past the threshold, or the
//   row's context-menu entry "Eliminar", both emit `deleteRequested`; the
//   list asks for confirmation and deletes.
// - pull to refresh: the action "Actualizar" (F5) emits `refreshRequested`.
class SwipeToDelete : public QObject {
    Q_OBJECT
public:
    explicit SwipeToDelete(QAbstractItemView* view, int thresholdPx = 120);

    // The horizontal offset of the row being dragged (for painting).
    int dragOffset() const { return m_offset; }
    QModelIndex draggedIndex() const { return m_index; }

Q_SIGNALS:
    void deleteRequested(const QModelIndex& index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showMenu(const QPoint& pos);

    QPointer<QAbstractItemView> m_view;
    int m_threshold;
    QPersistentModelIndex m_index;
    QPoint m_pressPos;
    int m_offset = 0;
    bool m_horizontal = false;
};

class RefreshAction : public QObject {
    Q_OBJECT
public:
    // Adds "Actualizar" with F5 to `page` (active while the page or a child
    // has focus).
    explicit RefreshAction(QWidget* page);
    QAction* action() const { return m_action; }

Q_SIGNALS:
    void refreshRequested();

private:
    QAction* m_action;
};
