/*
 * Builds the scrolling column and the prefilled inputs of a form; the caller adds its rows to the
 * returned inner layout.
 */
#include "screens/profile/profile_form.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "widgets/form_field.h"

namespace profile {

QVBoxLayout* columnaDeFormulario(QVBoxLayout* layout) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* form = new QVBoxLayout(content);
    form->setContentsMargins(20, 16, 20, 20);
    form->setSpacing(12);
    scroll->setWidget(content);
    // Stretch 1 gives the scroll area the height that unstretched rows in `layout` leave over.
    layout->addWidget(scroll, 1);
    return form;
}

FormField* campo(const QString& label, const QString& value) {
    auto* field = new FormField(FormField::Look::Plain, label);
    field->setText(value);
    return field;
}

}  // namespace profile
