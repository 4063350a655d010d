#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <vector>

// Whether a form's inputs differ from what it was opened (or last saved)
// with, and the question asked before leaving with changes. Owned by the
// form it watches.
class UnsavedChanges : public QObject {
    Q_OBJECT
public:
    explicit UnsavedChanges(QWidget* form);

    // Watches `input` (a line edit, text edit, combo box, spin box, date
    // field, check box or switch, or a widget holding one line edit) from its
    // current value on.
    void track(QWidget* input);
    // Counts state that lives in no input (a picked date, a chosen client)
    // as a change once `value` answers other than it does now.
    void trackExtra(std::function<QVariant()> value);
    // The current values become the saved ones.
    void markClean();
    bool isDirty() const;

    // For a screen's back action: false when nothing changed (leave at
    // once); otherwise asks, and when the answer is to leave, `leave` runs
    // if the form still exists. Answers true (the back was taken over).
    bool interceptBack(std::function<void()> leave);
    // The same, leaving by closing the form on its navigator: a form's whole
    // back handling.
    bool interceptBack();

    // "Tienes cambios sin guardar": true means leave without saving; a
    // dialog closed without an answer keeps the form.
    static QCoro::Task<bool> confirmDiscard(QWidget* context);

private:
    static QString valueOf(QWidget* input);
    QPointer<QWidget> m_form;
    std::vector<QPointer<QWidget>> m_inputs;
    QStringList m_saved;
    std::vector<std::function<QVariant()>> m_extras;
    QVariantList m_extrasSaved;
    bool m_asking = false;
};
