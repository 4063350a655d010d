#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class Spinner;

// Small pieces shared by the sign-in and sign-up screens.
namespace AuthUi {

// True while `screen` exists and is still on its navigator's stack (a
// replaced screen lingers until its deferred delete).
bool stillShown(QWidget* screen);

QLabel* logo(int height, QWidget* parent = nullptr);
QLabel* footer(QWidget* parent = nullptr);
QLabel* errorLine(const QString& text, QWidget* parent = nullptr);

// A scroll page whose content sits centred in a column of `maxWidth`.
QScrollArea* centredPage(QWidget* content, QWidget* parent = nullptr);

// A full-width button that shows a small spinner instead of its text while busy.
class BusyButton : public QWidget {
    Q_OBJECT
public:
    BusyButton(const QString& text, const QString& variant = QStringLiteral("filled"), QWidget* parent = nullptr);
    QPushButton* button() const { return m_button; }
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    void setMinimumButtonHeight(int h);

Q_SIGNALS:
    void clicked();

private:
    QPushButton* m_button;
    Spinner* m_spinner;
    QString m_text;
    bool m_busy = false;
};

// A labelled line edit with its validator and the error text under it.
// Once edited, it validates itself on each change.
class FormField : public QWidget {
    Q_OBJECT
public:
    using Validator = std::function<QString(const QString&)>;  // empty: valid

    explicit FormField(const QString& label, Validator validator = {}, QWidget* parent = nullptr);

    QLineEdit* edit() const { return m_edit; }
    QString text() const { return m_edit->text(); }
    void setText(const QString& text) { m_edit->setText(text); }
    QString errorText() const;
    bool validate();
    void setValidator(Validator validator) { m_validator = std::move(validator); }
    // Off: the message changes only on validate() (forms checked on submit).
    void setAutoValidate(bool on) { m_autoValidate = on; }

    // Hidden text with an eye button that shows and hides it.
    void makePassword();
    bool isObscured() const { return m_edit->echoMode() == QLineEdit::Password; }
    void toggleObscured();
    QAction* eyeAction() const { return m_eye; }

    // A read-only field that reacts to a click (a picker).
    void makePicker(const QString& iconName);

Q_SIGNALS:
    void picked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showError(const QString& text);
    QLineEdit* m_edit;
    QLabel* m_error;
    Validator m_validator;
    QAction* m_eye = nullptr;
    bool m_touched = false;
    bool m_autoValidate = true;
};

// Validates every field (each shows its message); true when all pass.
bool validateAll(const std::vector<FormField*>& fields);

}  // namespace AuthUi
