// The paging of every list: first page replaces, next pages append, answers
// of an older load are dropped, a failure reads in Spanish and loses nothing.
#include <QCoroTimer>
#include <QListView>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "services/http/service_exception.h"
#include "support/await.h"
#include "support/wait.h"
#include "widgets/paged_list_loader.h"
#include "widgets/paged_list_model.h"

namespace clientscreens {
namespace {

using testsupport::await;
using Model = PagedListModel<int>;
using Loader = PagedListLoader<int>;

// One scripted answer: after `ms`, the rows and `more`, or a failure.
struct Answer {
    int ms = 1;
    QList<int> rows;
    bool more = true;
    bool fails = false;
};

QCoro::Task<ListPage<int>> answerAfter(Answer a) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(a.ms));
    if (a.fails) throw TransportException(QStringLiteral("Connection refused"));
    co_return ListPage<int>{a.rows, a.more};
}

class PagedListLoaderTest : public ::testing::Test {
protected:
    // Hands out `script` in call order and records the pages asked for.
    void script(std::vector<Answer> answers) {
        auto queue = std::make_shared<std::vector<Answer>>(std::move(answers));
        auto asked = pagesAsked;
        loader->setFetch([queue, asked](int page) {
            asked->push_back(page);
            Answer next = queue->empty() ? Answer{} : queue->front();
            if (!queue->empty()) queue->erase(queue->begin());
            return answerAfter(next);
        });
    }

    QObject owner;
    Model* model = new Model([](const int& n) { return QString::number(n); }, {}, &owner);
    Loader* loader = new Loader(model, QStringLiteral("números"), &owner);
    std::shared_ptr<std::vector<int>> pagesAsked = std::make_shared<std::vector<int>>();
};

TEST_F(PagedListLoaderTest, FirstPageReplacesNextPagesAppendUntilNoMore) {
    model->setItems({99});
    script({{1, {1, 2}, true}, {1, {3, 4}, true}, {1, {5}, false}});
    EXPECT_EQ(await(loader->loadFirst()), PageLoad::Loaded);
    EXPECT_EQ(model->items(), (QList<int>{1, 2}));
    EXPECT_EQ(await(loader->loadNext()), PageLoad::Loaded);
    EXPECT_EQ(await(loader->loadNext()), PageLoad::Loaded);
    EXPECT_EQ(model->items(), (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(loader->page(), 3);
    EXPECT_FALSE(loader->hasMore());
    EXPECT_EQ(await(loader->loadNext()), PageLoad::Skipped);
    EXPECT_EQ(*pagesAsked, (std::vector<int>{1, 2, 3}));

    // An empty further page ends the list without moving the page on.
    script({{1, {1, 2}, true}, {1, {}, false}});
    await(loader->loadFirst());
    EXPECT_EQ(await(loader->loadNext()), PageLoad::Loaded);
    EXPECT_EQ(loader->page(), 1);
    EXPECT_FALSE(loader->hasMore());
}

TEST_F(PagedListLoaderTest, AnswersOfAnOlderLoadAreDropped) {
    // A slow first page overtaken by a newer one.
    script({{60, {1}, true}, {1, {2}, true}});
    auto older = loader->loadFirst();
    auto newer = loader->loadFirst();
    EXPECT_EQ(await(std::move(newer)), PageLoad::Loaded);
    EXPECT_EQ(await(std::move(older)), PageLoad::Dropped);
    EXPECT_EQ(model->items(), (QList<int>{2}));

    // A next page still out when the list is loaded again.
    script({{60, {3}, true}, {1, {4}, true}});
    auto next = loader->loadNext();
    EXPECT_TRUE(loader->isLoadingMore());
    auto first = loader->loadFirst();
    EXPECT_FALSE(loader->isLoadingMore());
    await(std::move(first));
    EXPECT_EQ(await(std::move(next)), PageLoad::Dropped);
    EXPECT_EQ(model->items(), (QList<int>{4}));
    EXPECT_EQ(loader->page(), 1);
}

TEST_F(PagedListLoaderTest, AFailureKeepsTheRowsAndReadsInSpanish) {
    script({{1, {1, 2}, true}, {1, {}, true, true}});
    await(loader->loadFirst());
    EXPECT_EQ(await(loader->loadNext()), PageLoad::Failed);
    EXPECT_EQ(model->items(), (QList<int>{1, 2}));
    EXPECT_FALSE(loader->isLoadingMore());
    EXPECT_TRUE(loader->hasMore());  // scrolling on tries again
    ASSERT_TRUE(loader->error().has_value());
    EXPECT_EQ(*loader->error(), "No se pudo conectar con el servidor.");

    script({{1, {}, true, true}});
    EXPECT_EQ(await(loader->loadFirst()), PageLoad::Failed);
    EXPECT_FALSE(loader->isLoading());
    EXPECT_EQ(*loader->error(), "No se pudo conectar con el servidor.");
}

TEST_F(PagedListLoaderTest, ALoaderGoneWhileAPageIsOutTouchesNothing) {
    script({{40, {1}, true}});
    auto load = loader->loadFirst();
    delete loader;
    EXPECT_EQ(await(std::move(load)), PageLoad::Dropped);
    EXPECT_TRUE(model->items().isEmpty());
}

TEST(NextPageAtTest, ShareAndPixelThresholds) {
    struct Case {
        NextPageAt at;
        int value, maximum;
        bool reached;
    };
    const std::vector<Case> cases = {
        {NextPageAt::share(0.8), 79, 100, false},
        {NextPageAt::share(0.8), 80, 100, true},
        {NextPageAt::share(0.9), 89, 100, false},
        {NextPageAt::share(0.9), 100, 100, true},
        {NextPageAt::pixelsBeforeEnd(200), 799, 1000, false},
        {NextPageAt::pixelsBeforeEnd(200), 800, 1000, true},
        // Nothing to scroll: only an unfilled view may ask then.
        {NextPageAt::share(0.8), 0, 0, false},
        {NextPageAt::pixelsBeforeEnd(200), 0, 0, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.at.reached(c.value, c.maximum), c.reached) << c.value << "/" << c.maximum;
}

// The view a loader follows: rows of a fixed height in a view of `height`.
class FollowedListTest : public PagedListLoaderTest {
protected:
    void show(int height, NextPageAt at) {
        view.setGridSize(QSize(180, 20));
        view.setModel(model);
        view.resize(200, height);
        view.show();
        loader->followScroll(&view, at);
    }
    static QList<int> rows(int from, int count) {
        QList<int> out;
        for (int i = 0; i < count; ++i) out.append(from + i);
        return out;
    }
    QListView view;
};

TEST_F(FollowedListTest, ScrollingToTheThresholdAsksForOnePage) {
    script({{1, rows(0, 30), true}, {40, rows(30, 30), true}});
    show(200, NextPageAt::share(0.8));
    await(loader->loadFirst());
    view.doItemsLayout();
    QScrollBar* bar = view.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(int(bar->maximum() * 0.79));
    EXPECT_EQ(*pagesAsked, (std::vector<int>{1}));
    bar->setValue(int(std::ceil(bar->maximum() * 0.8)));
    EXPECT_TRUE(loader->isLoadingMore());
    bar->setValue(bar->maximum());  // while it loads, nothing more is asked
    ASSERT_TRUE(testsupport::waitUntil([this] { return model->items().size() == 60; }, 2000));
    EXPECT_EQ(*pagesAsked, (std::vector<int>{1, 2}));
}

TEST_F(FollowedListTest, AnUnfilledViewAsksUntilItIsFullOrTheListEnds) {
    // Three short pages end the list inside a tall view.
    script({{1, rows(0, 2), true}, {1, rows(2, 2), true}, {1, rows(4, 2), false}});
    show(400, NextPageAt::share(0.8));
    await(loader->loadFirst());
    ASSERT_TRUE(testsupport::waitUntil([this] { return !loader->hasMore(); }, 2000));
    EXPECT_EQ(*pagesAsked, (std::vector<int>{1, 2, 3}));

    // Pages that fill the view stop the asking there.
    pagesAsked->clear();
    script({{1, rows(0, 15), true}, {1, rows(15, 15), true}, {1, rows(30, 15), true}});
    await(loader->loadFirst());
    ASSERT_TRUE(testsupport::waitUntil([this] { return model->items().size() == 30; }, 2000));
    testsupport::spin(50);
    EXPECT_EQ(*pagesAsked, (std::vector<int>{1, 2}));
}

TEST_F(FollowedListTest, AListPagedOnlyByScrollingLeavesAnUnfilledViewAlone) {
    script({{1, rows(0, 2), true}});
    show(400, NextPageAt::pixelsBeforeEnd(200).onlyWhenScrolled());
    await(loader->loadFirst());
    testsupport::spin(50);
    EXPECT_EQ(*pagesAsked, (std::vector<int>{1}));
}

}  // namespace
}  // namespace clientscreens
