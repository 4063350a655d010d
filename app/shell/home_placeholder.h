#pragma once

#include <QWidget>

class AppBar;
class DrawerWidget;

class QToolButton;

// Stands in for the dashboard inside the home shell until it exists: the
// dashboard's bar (the drawer's menu button, "Cartera vencida" and "Tareas
// por gestionar") and a welcome card.
class HomePlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit HomePlaceholder(QWidget* parent = nullptr);
    DrawerWidget* abrirMenu();
    AppBar* appBar() const { return m_bar; }
    QToolButton* carteraVencidaButton() const { return m_carteraVencida; }
    QToolButton* tareasButton() const { return m_tareas; }

    // Pushes the screen (class name) over the home at once.
    void abrir(const QString& screen);

private:
    AppBar* m_bar;
    QToolButton* m_carteraVencida;
    QToolButton* m_tareas;
};
