#pragma once

#include <QFrame>

class QVBoxLayout;

// A white rounded panel with a soft shadow, the container of the kit.
class Card : public QFrame {
    Q_OBJECT
public:
    explicit Card(QWidget* parent = nullptr);
    QVBoxLayout* body() const { return m_body; }

private:
    QVBoxLayout* m_body;
};
