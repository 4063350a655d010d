#pragma once

#include <QLineEdit>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QAction;
class QLabel;

// A labelled input with the error text under it. Built with a validator, it
// validates itself on each edit; built around an input, the screen sets the
// message with setError().
class FormField : public QWidget {
    Q_OBJECT
public:
    using Validator = std::function<QString(const QString&)>;  // empty: valid

    // Standard: a line edit at least 40 px tall and a small error line (the
    // sign-in forms). Plain: the input at its own height and the error at
    // body size (the profile forms).
    enum class Look { Standard, Plain };

    // The eye of a password field. OffersToShow: a purple open eye while
    // hidden. ShowsState: a grey crossed-out eye while hidden.
    enum class Eye { OffersToShow, ShowsState };

    explicit FormField(const QString& label, Validator validator = {}, QWidget* parent = nullptr);
    // `input` null: a line edit. Otherwise edit() is the input's own line
    // edit, if it has one.
    FormField(Look look, const QString& label, QWidget* input = nullptr, QWidget* parent = nullptr);

    // The kit's error line, also for inputs that are not a FormField.
    static QLabel* errorLine(const QString& text, Look look = Look::Standard, QWidget* parent = nullptr);
    // Validates every field (each shows its message); true when all pass.
    // On a failure she is scrolled to the first field in error, which takes
    // the focus.
    static bool validateAll(const std::vector<FormField*>& fields);
    // Enter in any single-line input of `form` calls `submit` (Enter on a
    // focused button presses that button instead). Lives as long as `form`.
    static void submitOnEnter(QWidget* form, std::function<void()> submit);
    // Draws `input` with or without the error border (inputs that are not a
    // FormField, e.g. a dropdown with its own error line).
    static void markInvalid(QWidget* input, bool invalid);

    QLineEdit* edit() const { return m_edit; }
    QWidget* input() const { return m_input; }
    QString text() const { return m_edit ? m_edit->text() : QString(); }
    void setText(const QString& text) {
        if (m_edit) m_edit->setText(text);
    }

    QString errorText() const;
    void setError(const QString& message);
    bool validate();
    void setValidator(Validator validator) { m_validator = std::move(validator); }
    // Off: the message changes only on validate() (forms checked on submit).
    void setAutoValidate(bool on) { m_autoValidate = on; }

    // Hidden text with an eye button that shows and hides it.
    void makePassword(Eye eye = Eye::OffersToShow);
    bool isObscured() const { return m_edit && m_edit->echoMode() == QLineEdit::Password; }
    void toggleObscured();
    QAction* eyeAction() const { return m_eye; }

    // A read-only field that reacts to a click (a picker).
    void makePicker(const QString& iconName);

Q_SIGNALS:
    void picked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(Look look, const QString& label, QWidget* input);
    void watchEdits();
    void edited();
    void updateEye();

    QLineEdit* m_edit = nullptr;
    QWidget* m_input = nullptr;
    QLabel* m_error = nullptr;
    Validator m_validator;
    QAction* m_eye = nullptr;
    Eye m_eyeLook = Eye::OffersToShow;
    bool m_autoValidate = true;
};
