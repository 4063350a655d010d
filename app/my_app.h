#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>

class Navigator;

// The application object: theme, locale, the named routes and the one
// navigator, with the notification wrapper above it.
class MyApp : public QWidget {
    Q_OBJECT
public:
    explicit MyApp(QWidget* parent = nullptr);
    ~MyApp() override;

    // The process-wide navigator (null before the application started).
    static Navigator* navigatorKey();

    static QString title() { return QStringLiteral("Valdora v2.0"); }
    // The smallest window at which every screen keeps its buttons and
    // fields whole.
    static QSize minimumWindowSize() { return QSize(800, 600); }

    // Installs the Spanish locale and the brand theme on the application.
    static void applyLocaleAndTheme();

Q_SIGNALS:
    void firstFrame();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QPointer<MyApp> s_instance;
    bool m_firstFramePainted = false;
};
