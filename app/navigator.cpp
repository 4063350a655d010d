/*
 * Runs a stack of screens inside a stacked widget, the last entry being the one on top. Each entry
 * ties a screen to its route name and to a Completion, on which the coroutine in push() waits for
 * the screen's result. The methods that change the stack take entries out, show the new top and
 * only then call finish(), which schedules the old screen's deletion and wakes its waiter, so
 * woken code already sees the new stack. Back keys and the mouse back button arrive through
 * eventFilter() and end in back().
 */
#include "navigator.h"

#include <QApplication>
#include <QCoroSignal>
#include <QKeyEvent>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

#include "utils/log.h"
#include "widgets/modal_overlay.h"

// Carries one screen's result to its pusher. The entry and the waiting coroutine share it, so the
// result can still be read after the entry is gone.
class Navigator::Completion : public QObject {
    Q_OBJECT
public:
    bool done = false;
    QVariant result;
    void complete(const QVariant& value) {
        // The first result wins; later calls change nothing and emit nothing. `done` and `result`
        // are set before the signal because the woken coroutine reads them.
        if (done) return;
        done = true;
        result = value;
        Q_EMIT completed();
    }
Q_SIGNALS:
    void completed();
};

Navigator::Navigator(QWidget* parent) : QStackedWidget(parent) {
    // Keys and the mouse back button reach whichever child has focus or the
    // pointer, so they are watched application-wide and kept to our window.
    if (qApp) qApp->installEventFilter(this);
}

// Takes the nearest navigator among the widget and its parents; a null widget or one outside any
// navigator gets the root.
Navigator* Navigator::of(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* navigator = qobject_cast<Navigator*>(w)) return navigator;
    return root();
}

namespace {
QPointer<Navigator>& rootNavigator() {
    static QPointer<Navigator> navigator;
    return navigator;
}
}  // namespace

Navigator* Navigator::root() { return rootNavigator(); }

void Navigator::setRoot(Navigator* navigator) { rootNavigator() = navigator; }

// True when the step back was used up. An open overlay stops it, then the screen's own BackHandler
// may take it, and only if that declines is the screen popped.
bool Navigator::back() {
    if (ModalOverlay::topmost(window())) return false;
    if (auto* handler = dynamic_cast<BackHandler*>(currentScreen()); handler && handler->handleBack()) return true;
    return maybePop();
}

bool Navigator::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !isVisible()) return false;
    // After a system dialog nothing may hold the focus, and keys go to the
    // window itself: they still belong to the top screen.
    const bool toOurWindow = type == QEvent::KeyPress && widget == window() && !QApplication::focusWidget();
    // isAncestorOf() is false across windows, so keys pressed in a separate dialog do not move
    // this stack.
    if (!toOurWindow && widget != this && !isAncestorOf(widget)) return false;
    if (type == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool esc = key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
        const bool altLeft = key->key() == Qt::Key_Left && key->modifiers() == Qt::AltModifier;
        const bool backKey = key->key() == Qt::Key_Back;
        if (!(esc || altLeft || backKey)) return false;
        // A key that back() did not use goes on to its widget, while the mouse back button below
        // is swallowed either way.
        return back();
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::BackButton) return false;
    back();
    return true;
}

Navigator::~Navigator() {
    // Waiting pushers learn that their screen is gone.
    auto entries = std::move(m_entries);
    // The entries were moved out first, so code woken here finds an empty stack.
    for (auto& entry : entries) entry.completion->complete({});
}

void Navigator::setRoutes(QHash<QString, RouteFactory> routes) { m_routes = std::move(routes); }

// An unknown route gives null, which the push methods ignore, so the stack stays as it was.
QWidget* Navigator::build(const QString& routeName) {
    auto it = m_routes.constFind(routeName);
    if (it == m_routes.constEnd()) {
        qCWarning(lcUi) << "ruta desconocida" << routeName;
        return nullptr;
    }
    return (*it)();
}

// The reference returned holds only until m_entries changes again.
Navigator::Entry& Navigator::addEntry(QWidget* screen, const QString& routeName) {
    addWidget(screen);
    m_entries.push_back({screen, routeName, std::make_shared<Completion>()});
    return m_entries.back();
}

void Navigator::showTop() {
    if (m_entries.empty()) return;
    if (QWidget* top = m_entries.back().screen) {
        setCurrentWidget(top);
        top->setFocus();
        focusTop();
    }
}

namespace {

bool takesText(QWidget* w) {
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return !edit->isReadOnly();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) return !edit->isReadOnly();
    if (auto* edit = qobject_cast<QTextEdit*>(w)) return !edit->isReadOnly();
    return qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w);
}

}  // namespace

void Navigator::focusTop() {
    // Once the screen is laid out and shown: a form starts on its first
    // field, any other screen holds the focus itself so the keys work.
    QPointer<QWidget> top = m_entries.back().screen.data();
    // The stack may have changed by the time the timer fires, so everything is checked again; the
    // QPointer covers a screen deleted meanwhile.
    QTimer::singleShot(0, this, [this, top] {
        if (!top || currentScreen() != top || !top->isVisible() || ModalOverlay::topmost(window())) return;
        QWidget* focused = QApplication::focusWidget();
        // A child that already took the focus keeps it. The screen itself does not count, as
        // showTop() has just focused it.
        if (focused && focused != top && top->isAncestorOf(focused)) return;
        for (QWidget* w = top->nextInFocusChain(); w && w != top; w = w->nextInFocusChain()) {
            // The focus chain is a ring through the whole window, so the search ends at the first
            // widget outside the screen.
            if (!top->isAncestorOf(w)) break;
            if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && takesText(w)) {
                w->setFocus(Qt::OtherFocusReason);  // not Tab: that would select a prefilled value
                return;
            }
        }
        top->setFocus();
    });
}

// For a root route it empties the whole stack, newest first; for others it takes nothing. It has
// to run before addEntry(), or the new screen would be taken too.
std::vector<Navigator::Entry> Navigator::takeBelowRoot(const QString& routeName) {
    std::vector<Entry> removed;
    if (!isRootRoute(routeName)) return removed;
    while (!m_entries.empty()) {
        removed.push_back(std::move(m_entries.back()));
        m_entries.pop_back();
    }
    return removed;
}

void Navigator::finish(Entry entry, const QVariant& result) {
    // The screen may already have been deleted elsewhere; its waiter still has to be completed or
    // it would wait forever.
    if (entry.screen) {
        removeWidget(entry.screen);
        // Deferred, since the call can come from a handler of this very screen.
        entry.screen->deleteLater();
    }
    entry.completion->complete(result);
}

QCoro::Task<QVariant> Navigator::push(QWidget* screen, QString routeName) {
    if (!screen) co_return QVariant();
    std::vector<Entry> removed = takeBelowRoot(routeName);
    std::shared_ptr<Completion> completion = addEntry(screen, routeName).completion;
    showTop();
    for (auto& entry : removed) finish(std::move(entry), {});
    // Code woken by finish() above may already have closed this screen. Its signal would then be
    // past, and awaiting it would never end.
    if (!completion->done) co_await qCoro(completion.get(), &Completion::completed);
    co_return completion->result;
}

QCoro::Task<QVariant> Navigator::pushNamed(QString routeName) { co_return co_await push(build(routeName), routeName); }

void Navigator::pushReplacement(QWidget* screen, QString routeName, QVariant result) {
    if (!screen) return;
    std::optional<Entry> old;
    // The old top leaves first so that it alone receives `result`; screens cleared by a root route
    // get an empty value.
    if (!m_entries.empty()) {
        old = std::move(m_entries.back());
        m_entries.pop_back();
    }
    std::vector<Entry> removed = takeBelowRoot(routeName);
    addEntry(screen, routeName);
    showTop();
    if (old) finish(std::move(*old), result);
    for (auto& entry : removed) finish(std::move(entry), {});
}

void Navigator::pushReplacementNamed(const QString& routeName, QVariant result) {
    pushReplacement(build(routeName), routeName, std::move(result));
}

void Navigator::pushAndRemoveUntil(QWidget* screen, QString routeName, RoutePredicate keep) {
    if (!screen) return;
    std::vector<Entry> removed;
    // A root route keeps nothing, whatever the caller asked for. Otherwise removal stops at the
    // first entry from the top that `keep` accepts.
    if (isRootRoute(routeName)) keep = nullptr;
    while (!m_entries.empty() && !(keep && keep(m_entries.back().routeName))) {
        removed.push_back(std::move(m_entries.back()));
        m_entries.pop_back();
    }
    addEntry(screen, routeName);
    showTop();
    for (auto& entry : removed) finish(std::move(entry), {});
}

// The object name tells screens of one kind. The match nearest the top and all above it are
// removed: with kinds A, B, C, a new B leaves A, B. A screen without a name replaces nothing.
void Navigator::pushFresh(QWidget* screen, QString routeName) {
    if (!screen) return;
    const QString kind = screen->objectName();
    auto same = m_entries.end();
    for (auto it = m_entries.begin(); !kind.isEmpty() && it != m_entries.end(); ++it)
        if (it->screen && it->screen->objectName() == kind) same = it;
    std::vector<Entry> removed;
    if (same != m_entries.end()) {
        // Kept as an index because pop_back() invalidates the iterator.
        const auto from = same - m_entries.begin();
        while (qsizetype(m_entries.size()) > from) {
            removed.push_back(std::move(m_entries.back()));
            m_entries.pop_back();
        }
    }
    for (auto& entry : takeBelowRoot(routeName)) removed.push_back(std::move(entry));
    addEntry(screen, routeName);
    showTop();
    for (auto& entry : removed) finish(std::move(entry), {});
}

void Navigator::pushNamedAndRemoveUntil(const QString& routeName, RoutePredicate keep) {
    pushAndRemoveUntil(build(routeName), routeName, std::move(keep));
}

// Removes even the last screen, leaving the stack empty; maybePop() is the variant that asks
// canPop() first.
void Navigator::pop(QVariant result) {
    if (m_entries.empty()) return;
    Entry top = std::move(m_entries.back());
    m_entries.pop_back();
    showTop();
    finish(std::move(top), result);
}

bool Navigator::maybePop(QVariant result) {
    if (!canPop()) return false;
    pop(std::move(result));
    return true;
}

// Without `keep` it pops for as long as canPop() allows. Each popped screen's waiter gets an empty
// result.
void Navigator::popUntil(RoutePredicate keep) {
    while (canPop() && !(keep && keep(m_entries.back().routeName))) pop();
}

// Closes a screen wherever it lies in the stack and does nothing if it is not there. Erasing
// invalidates the iterator, so the loop ends by returning.
void Navigator::popScreen(QWidget* screen, QVariant result) {
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->screen == screen) {
            Entry entry = std::move(*it);
            m_entries.erase(it);
            showTop();
            finish(std::move(entry), result);
            return;
        }
    }
}

// Also null when the top screen was deleted from outside while its entry remains.
QWidget* Navigator::currentScreen() const { return m_entries.empty() ? nullptr : m_entries.back().screen.data(); }

// Listed from the bottom of the stack to the top.
QStringList Navigator::routeNames() const {
    QStringList names;
    for (const auto& entry : m_entries) names << entry.routeName;
    return names;
}

#include "navigator.moc"
