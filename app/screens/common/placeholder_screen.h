#pragma once

#include <QWidget>

// Stands in for a screen that is not built yet: shows its title.
class PlaceholderScreen : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderScreen(const QString& title, QWidget* parent = nullptr);
    // `className` names the screen it stands for (its objectName), and
    // `withBack` gives its bar the back arrow.
    PlaceholderScreen(const QString& title, const QString& className, bool withBack, QWidget* parent = nullptr);
    QString title() const { return m_title; }

private:
    QString m_title;
};
