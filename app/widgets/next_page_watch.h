#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QAbstractScrollArea;

// Where a list asks for its next page: once she has scrolled to a share of
// the scroll extent, or to within some pixels of its end. Unless told
// otherwise it also asks while the rows leave the view unfilled, since no
// scrolling could reach the threshold then (a tall window, a short page).
class NextPageAt {
public:
    static NextPageAt share(double share) { return NextPageAt(share, -1); }
    static NextPageAt pixelsBeforeEnd(int pixels) { return NextPageAt(0, pixels); }
    // Only her scrolling asks: for a list whose filters hide loaded rows, an
    // unfilled view says nothing about the pages still to come.
    NextPageAt onlyWhenScrolled() const {
        NextPageAt at = *this;
        at.m_fill = false;
        return at;
    }

    bool reached(int value, int maximum) const;
    bool fillsView() const { return m_fill; }

private:
    NextPageAt(double share, int pixels) : m_share(share), m_pixels(pixels) {}
    double m_share;
    int m_pixels;
    bool m_fill = true;
};

// The one place a paged list decides that its next page is due. It watches
// the view's scrolling (and, to fill the view, its range, size and showing)
// and calls `next` at the threshold, or with the last row in sight, when
// `due` says a page may be asked for now (none is loading and one may
// exist). PagedListLoader::followScroll makes one; a list that pages
// without a loader makes its own.
class NextPageWatch : public QObject {
public:
    NextPageWatch(QAbstractScrollArea* view, NextPageAt at, std::function<bool()> due, std::function<void()> next,
                  QObject* parent);

    // Looks again once the events in hand are done: new rows may leave the
    // view unfilled without moving its scroll range.
    void checkSoon();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scrolled();
    void checkFill();
    // The view's rows end within it: unfilled, or scrolled to their end.
    bool lastRowInSight() const;

    QPointer<QAbstractScrollArea> m_view;
    NextPageAt m_at;
    std::function<bool()> m_due;
    std::function<void()> m_next;
    bool m_checkPending = false;
};
