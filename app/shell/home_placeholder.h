#pragma once

#include <QWidget>

class AppBar;
class DrawerWidget;

// Stands in for the dashboard inside the home shell until it exists: the
// bar with the drawer's menu button and a welcome card.
class HomePlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit HomePlaceholder(QWidget* parent = nullptr);
    DrawerWidget* abrirMenu();
    AppBar* appBar() const { return m_bar; }

private:
    AppBar* m_bar;
};
