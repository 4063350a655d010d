/*
 * Detects edits by comparing snapshots of a form's values and asks before they are discarded.
 * track() and trackExtra() take the first snapshot, markClean() retakes them all, and isDirty()
 * compares them with the present values. Each watched list is matched by index with its list of
 * saved values, so the two must grow and be rebuilt in the same order. interceptBack() joins that
 * check to the confirmation dialog.
 */
#include "widgets/unsaved_changes.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "navigator.h"
#include "widgets/confirm_dialog.h"

UnsavedChanges::UnsavedChanges(QWidget* form) : QObject(form), m_form(form) {}

// Combo and spin boxes are tested before the child search, since they can hold a line edit
// themselves. A combo box yields index and text, such as "2\nCaja", so equal texts at different
// positions still differ. An unsupported widget yields an empty string and never counts as
// changed.
QString UnsavedChanges::valueOf(QWidget* input) {
    if (!input) return {};
    if (auto* edit = qobject_cast<QLineEdit*>(input)) return edit->text();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(input)) return edit->toPlainText();
    if (auto* edit = qobject_cast<QTextEdit*>(input)) return edit->toPlainText();
    if (auto* combo = qobject_cast<QComboBox*>(input))
        return QString::number(combo->currentIndex()) + QLatin1Char('\n') + combo->currentText();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(input)) return spin->text();
    if (auto* button = qobject_cast<QAbstractButton*>(input); button && button->isCheckable())
        return button->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    if (auto* edit = input->findChild<QLineEdit*>()) return edit->text();
    return {};
}

void UnsavedChanges::track(QWidget* input) {
    if (!input) return;
    m_inputs.emplace_back(input);
    m_saved << valueOf(input);
}

void UnsavedChanges::trackExtra(std::function<QVariant()> value) {
    if (!value) return;
    // The starting value must be read before the function is moved into the list.
    m_extrasSaved << value();
    m_extras.push_back(std::move(value));
}

void UnsavedChanges::markClean() {
    m_saved.clear();
    // A destroyed input still adds an empty entry, which keeps the later indexes aligned.
    for (const auto& input : m_inputs) m_saved << valueOf(input);
    m_extrasSaved.clear();
    for (const auto& extra : m_extras) m_extrasSaved << extra();
}

bool UnsavedChanges::isDirty() const {
    for (size_t i = 0; i < m_inputs.size(); ++i)
        if (m_inputs[i] && valueOf(m_inputs[i]) != m_saved.value(int(i))) return true;
    for (size_t i = 0; i < m_extras.size(); ++i)
        if (m_extras[i]() != m_extrasSaved.value(int(i))) return true;
    return false;
}

bool UnsavedChanges::interceptBack(std::function<void()> leave) {
    if (!isDirty()) return false;
    // While the question is open, further back actions are swallowed without a second dialog, and
    // their `leave` is dropped.
    if (m_asking) return true;
    m_asking = true;
    QPointer<UnsavedChanges> self(this);
    // Captures nothing: the parameters are copied into the coroutine, so they outlive this lambda,
    // which is gone when the call returns.
    auto ask = [](QPointer<UnsavedChanges> self, QWidget* form, std::function<void()> leave) -> QCoro::Task<> {
        const bool salir = co_await confirmDiscard(form);
        if (!self) co_return;
        // Cleared before `leave` runs, because that may destroy the form and this object with it.
        self->m_asking = false;
        if (salir && self->m_form && leave) leave();
    };
    QCoro::Task<> asking = ask(self, m_form.data(), std::move(leave));
    QCoro::connect(std::move(asking), this, [] {});
    return true;
}

bool UnsavedChanges::interceptBack() {
    return interceptBack([form = m_form] {
        if (!form) return;
        if (Navigator* navigator = Navigator::of(form)) navigator->popScreen(form);
    });
}

QCoro::Task<bool> UnsavedChanges::confirmDiscard(QWidget* context) {
    // Built as a named task: g++ 12 destroys temporaries of a co_await
    // expression twice.
    QCoro::Task<std::optional<bool>> question =
        ConfirmDialog::show(context, ConfirmDialog::Destructiva, QStringLiteral("Tienes cambios sin guardar"),
                            QStringLiteral("Si sales ahora, perderás los cambios."),
                            QStringLiteral("Salir sin guardar"), QStringLiteral("Cancelar"), false);
    const std::optional<bool> answer = co_await std::move(question);
    // No answer compares unequal to true, so it counts as staying.
    co_return answer == true;
}
