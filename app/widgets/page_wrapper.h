#pragma once

#include <QCoroTask>
#include <QWidget>

class QPushButton;

// The bottom bar with the round home button. Going home asks first when
// an invoice in the state "Borrador" would be left behind.
class HomeButton : public QWidget {
    Q_OBJECT
public:
    HomeButton(bool confirmarSiBorrador, QString estado, QWidget* parent = nullptr);

    // The tap: asks when needed, then a fresh home shell alone on the stack.
    QCoro::Task<> irAlInicio();

    static constexpr int kBarHeight = 72;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_confirmarSiBorrador;
    QString m_estado;
    QPushButton* m_button = nullptr;
};

// A page frame: the content kept clear of the bottom, the home bar over it.
class PageWrapper : public QWidget {
    Q_OBJECT
public:
    PageWrapper(QWidget* child, bool confirmarSiBorrador, std::optional<QString> estado = std::nullopt,
                QWidget* parent = nullptr);
    HomeButton* homeButton() const { return m_home; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_child;
    HomeButton* m_home;
};
