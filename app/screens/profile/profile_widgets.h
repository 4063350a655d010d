#pragma once

// Small form pieces shared by the profile screens.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

class QStackedLayout;
class Spinner;

// A labelled line edit with its validation message below.
class FormField : public QWidget {
    Q_OBJECT
public:
    explicit FormField(const QString& label, QWidget* input = nullptr, QWidget* parent = nullptr);
    QLineEdit* edit() const { return m_edit; }
    QWidget* input() const { return m_input; }
    QString text() const { return m_edit ? m_edit->text() : QString(); }
    void setText(const QString& t) { if (m_edit) m_edit->setText(t); }
    void setError(const QString& message);
    QString error() const { return m_error->isVisible() || !m_error->text().isEmpty() ? m_error->text() : QString(); }

private:
    QLineEdit* m_edit = nullptr;
    QWidget* m_input = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_title = nullptr;
};

// A full-width button that shows a spinner instead of its label while busy.
class BusyButton : public QWidget {
    Q_OBJECT
public:
    explicit BusyButton(const QString& label, QWidget* parent = nullptr);
    QPushButton* button() const { return m_button; }
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

private:
    QPushButton* m_button;
    Spinner* m_spinner;
    QStackedLayout* m_stack;
    bool m_busy = false;
};

// Toggles a password field between hidden and clear with an eye action.
void addPasswordEye(QLineEdit* edit);
