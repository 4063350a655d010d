#include "widgets/picker_keys.h"

#include <QKeyEvent>
#include <QLineEdit>

#include "widgets/form_field.h"

namespace {

class PickerKeys : public QObject {
public:
    explicit PickerKeys(FormField* field) : QObject(field), m_field(field), m_edit(field->edit()) {
        m_edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The line's last events come while the field is torn down: compare
        // with the line kept at the start, never call into the field then.
        if (event->type() != QEvent::KeyPress || watched != m_edit) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        const bool opens = (mods == Qt::NoModifier && (key->key() == Qt::Key_Space || key->key() == Qt::Key_F4 ||
                                                       key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) ||
                           (mods == Qt::AltModifier && key->key() == Qt::Key_Down);
        if (!opens) return false;
        Q_EMIT m_field->picked();
        return true;
    }

private:
    FormField* m_field;
    QObject* m_edit;
};

}  // namespace

void openPickerOnKeys(FormField* field) {
    if (field && field->edit()) new PickerKeys(field);
}
