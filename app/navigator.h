#pragma once

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QStackedWidget>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

// A screen that handles the back action itself (Esc, Alt+Left, the mouse
// back button, its app-bar arrow) implements this; answering true means it
// was handled and the navigator does not pop.
class BackHandler {
public:
    virtual ~BackHandler() = default;
    virtual bool handleBack() = 0;
};

// The application's stack of screens. Named routes for the four top-level
// screens; every other screen is pushed as a constructed widget. `push`
// answers the result the screen was popped with (null QVariant when it was
// closed without one or removed from under it).
class Navigator : public QStackedWidget {
    Q_OBJECT
public:
    using RouteFactory = std::function<QWidget*()>;
    using RoutePredicate = std::function<bool(const QString& routeName)>;

    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    void setRoutes(QHash<QString, RouteFactory> routes);
    // Routes that always sit at the bottom of the stack: placing one (by
    // push or replacement) removes every screen below it, so back never
    // returns to a screen a flow left behind (a stale login under the home).
    void setRootRoutes(QStringList routes) { m_rootRoutes = std::move(routes); }
    bool isRootRoute(const QString& name) const { return !name.isEmpty() && m_rootRoutes.contains(name); }
    bool hasRoute(const QString& name) const { return m_routes.contains(name); }

    QCoro::Task<QVariant> push(QWidget* screen, QString routeName = {});
    QCoro::Task<QVariant> pushNamed(QString routeName);

    // Puts `screen` in place of the top one, which completes with `result`.
    void pushReplacement(QWidget* screen, QString routeName = {}, QVariant result = {});
    void pushReplacementNamed(const QString& routeName, QVariant result = {});

    // Pushes `screen` in place of the topmost screen of its kind (the same
    // object name) and every screen above that one; on top when none of its
    // kind is on the stack. A back action that opens a fresh copy of the
    // screen she came from leaves no old copies piling up under it.
    void pushFresh(QWidget* screen, QString routeName = {});

    // Pushes `screen`, then removes every screen below it until `keep`
    // answers true (a null predicate removes them all).
    void pushAndRemoveUntil(QWidget* screen, QString routeName, RoutePredicate keep);
    void pushNamedAndRemoveUntil(const QString& routeName, RoutePredicate keep);

    void pop(QVariant result = {});
    bool maybePop(QVariant result = {});
    bool canPop() const { return m_entries.size() > 1; }
    void popUntil(RoutePredicate keep);
    // Pops `screen` when it is on the stack (a screen closing itself).
    void popScreen(QWidget* screen, QVariant result = {});

    // The back action of the top screen: its own BackHandler first, else a
    // pop when a screen lies below. Ignored while a dialog of the window is
    // open (the dialog handles Esc itself).
    bool back();

    // The navigator that holds `widget`, else the application's one.
    static Navigator* of(QWidget* widget);
    // The application's navigator, set by the shell that builds the window
    // (none before, or after it is gone).
    static Navigator* root();
    static void setRoot(Navigator* navigator);

    QWidget* currentScreen() const;
    QStringList routeNames() const;
    int depth() const { return int(m_entries.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Completion;
    struct Entry {
        QPointer<QWidget> screen;
        QString routeName;
        std::shared_ptr<Completion> completion;
    };

    QWidget* build(const QString& routeName);
    Entry& addEntry(QWidget* screen, const QString& routeName);
    std::vector<Entry> takeBelowRoot(const QString& routeName);
    void focusTop();
    void finish(Entry entry, const QVariant& result);
    void showTop();

    QHash<QString, RouteFactory> m_routes;
    QStringList m_rootRoutes;
    std::vector<Entry> m_entries;
};
