// The paging of every list: first page replaces, next pages append, answers
// of an older load are dropped, a failure reads in Spanish and loses nothing.
#include <QCoroTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "services/http/service_exception.h"
#include "support/await.h"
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

}  // namespace
}  // namespace clientscreens
