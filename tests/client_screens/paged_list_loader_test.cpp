// The paging of every list: first page replaces, next pages append, answers
// of an older load are dropped, a failure reads in Spanish and loses nothing.
#include <QCoroTimer>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "services/http/service_exception.h"
#include "support/await.h"
#include "support/wait.h"
#include "widgets/list_states.h"
#include "widgets/no_connection_widget.h"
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
    bool unreadable = false;  // with fails: an answer came that could not be read
};

QCoro::Task<ListPage<int>> answerAfter(Answer a) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(a.ms));
    if (a.fails && a.unreadable) throw FormatException(QStringLiteral("Unexpected character"));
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
    EXPECT_TRUE(loader->hasMore());  // "Reintentar" asks it again
    ASSERT_TRUE(loader->error().has_value());
    EXPECT_EQ(*loader->error(), "No se pudo conectar con el servidor.");

    script({{1, {}, true, true}});
    EXPECT_EQ(await(loader->loadFirst()), PageLoad::Failed);
    EXPECT_FALSE(loader->isLoading());
    EXPECT_EQ(*loader->error(), "No se pudo conectar con el servidor.");
}

// The list body by the loader: a failed first page is the failure page; a
// failed further page keeps the rows, with the line and "Reintentar" under
// them, which asks that page again. An unreadable answer is not her connection.
TEST_F(PagedListLoaderTest, TheBodyShowsWhereALoadFailedAndRetriesThatPage) {
    auto* view = new QListView;
    ListStates states(view, QStringLiteral("Nada"));
    QObject::connect(&states, &ListStates::retryRequested, &owner, [this] { (void)loader->retry(); });
    loader->setOnChange([&] { states.setPageFor(*loader); });
    const QString conexion = QStringLiteral("No se pudieron cargar más. Revisa tu conexión.");
    const QString ilegible = QStringLiteral("No se pudieron cargar más: los datos recibidos no se pudieron leer.");
    struct Case {
        Answer falla;
        QString texto;
        NoConnectionWidget::Fallo fallo;
    };
    for (const Case& c : {Case{{1, {}, true, true}, conexion, NoConnectionWidget::Fallo::Conexion},
                          Case{{1, {}, true, true, true}, ilegible, NoConnectionWidget::Fallo::DatosIlegibles}}) {
        SCOPED_TRACE(c.texto.toStdString());
        pagesAsked->clear();
        script({c.falla, {1, {1, 2}, true}, c.falla, {1, {3}, false}});
        EXPECT_EQ(await(loader->loadFirst()), PageLoad::Failed);
        EXPECT_TRUE(loader->firstPageFailed());
        EXPECT_EQ(states.page(), ListStates::Page::Failure);
        EXPECT_EQ(states.failurePage()->fallo(), c.fallo);
        EXPECT_FALSE(states.nextPageFailedShown());
        states.failurePage()->retryButton()->click();
        ASSERT_TRUE(testsupport::waitUntil([&] { return model->items() == QList<int>{1, 2}; }));
        EXPECT_EQ(states.page(), ListStates::Page::List);

        EXPECT_EQ(await(loader->loadNext()), PageLoad::Failed);
        EXPECT_TRUE(loader->nextPageFailed());
        EXPECT_EQ(model->items(), (QList<int>{1, 2}));
        EXPECT_EQ(states.page(), ListStates::Page::List);
        EXPECT_TRUE(states.nextPageFailedShown());
        EXPECT_EQ(states.nextPageFailureLabel()->text(), c.texto);
        states.nextPageRetryButton()->click();
        ASSERT_TRUE(testsupport::waitUntil([&] { return model->items() == QList<int>{1, 2, 3}; }));
        EXPECT_FALSE(states.nextPageFailedShown());
        EXPECT_FALSE(loader->error().has_value());
        EXPECT_EQ(*pagesAsked, (std::vector<int>{1, 1, 2, 2}));
    }
}

// The page size given once: a full first page may have a next one; after
// it, any page with rows may; an empty one ends the list.
TEST_F(PagedListLoaderTest, APageSizeGivenOnceDecidesWhetherMorePagesMayExist) {
    auto answers = std::make_shared<std::vector<QList<int>>>(std::vector<QList<int>>{{1, 2, 3}, {4}, {}});
    loader->setFetch(3, [answers](int) -> QCoro::Task<QList<int>> {
        QList<int> rows = answers->front();
        answers->erase(answers->begin());
        co_return rows;
    });
    await(loader->loadFirst());
    EXPECT_TRUE(loader->hasMore());
    await(loader->loadNext());
    EXPECT_TRUE(loader->hasMore());  // a short further page is not taken as the last
    await(loader->loadNext());
    EXPECT_FALSE(loader->hasMore());
    EXPECT_EQ(model->items(), (QList<int>{1, 2, 3, 4}));
    struct Case {
        int page;
        int rows;
        bool more;
    };
    for (const Case& c : {Case{1, 2, false}, Case{1, 3, true}, Case{2, 1, true}, Case{2, 0, false}})
        EXPECT_EQ(Loader::hayMasPaginas(c.page, c.rows, 3), c.more) << c.page << " " << c.rows;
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
