/*
 * Decides when a scrolling view should ask for its next page. Scroll moves are judged at once
 * against the threshold, while range, resize and show events lead to a fill check put off to the
 * event loop. Both paths ask m_due before calling m_next, so the owner must make m_due answer
 * false while a page is loading.
 */
#include "widgets/next_page_watch.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QScrollBar>
#include <QTimer>

// With a maximum of 1000, a share of 0.8 and a distance of 200 pixels both trigger at 800. A
// maximum of 0 means nothing can scroll, which is left to the fill check.
bool NextPageAt::reached(int value, int maximum) const {
    if (maximum <= 0) return false;
    if (m_pixels >= 0) return value >= maximum - m_pixels;
    return value >= m_share * maximum;
}

NextPageWatch::NextPageWatch(QAbstractScrollArea* view, NextPageAt at, std::function<bool()> due,
                             std::function<void()> next, QObject* parent)
    : QObject(parent), m_view(view), m_at(at), m_due(std::move(due)), m_next(std::move(next)) {
    QScrollBar* bar = view->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &NextPageWatch::scrolled);
    if (!m_at.fillsView()) return;
    connect(bar, &QScrollBar::rangeChanged, this, &NextPageWatch::checkSoon);
    view->viewport()->installEventFilter(this);
}

void NextPageWatch::scrolled() {
    // A view with room under its last row may stop short of the threshold
    // with that row in sight (End from the keyboard): that is the end too.
    const QScrollBar* bar = m_view->verticalScrollBar();
    if ((m_at.reached(bar->value(), bar->maximum()) || lastRowInSight()) && m_due()) m_next();
}

void NextPageWatch::checkSoon() {
    // A burst of events shares one pending check. The flag is cleared before checkFill, so a
    // change caused by m_next can queue another.
    if (!m_at.fillsView() || m_checkPending) return;
    m_checkPending = true;
    QTimer::singleShot(0, this, [this] {
        m_checkPending = false;
        checkFill();
    });
}

bool NextPageWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) checkSoon();
    return QObject::eventFilter(watched, event);
}

void NextPageWatch::checkFill() {
    if (!m_view || !m_view->isVisible() || !m_due()) return;
    if (lastRowInSight()) m_next();
}

bool NextPageWatch::lastRowInSight() const {
    if (auto* items = qobject_cast<QAbstractItemView*>(m_view.data())) {
        const QAbstractItemModel* model = items->model();
        const int rows = model ? model->rowCount(items->rootIndex()) : 0;
        // An empty list does not count as unfilled, so the first page has to be requested
        // elsewhere.
        if (rows == 0) return false;
        const QRect last = items->visualRect(model->index(rows - 1, 0, items->rootIndex()));
        return items->viewport()->rect().intersects(last);
    }
    return m_view->verticalScrollBar()->maximum() == 0;
}
