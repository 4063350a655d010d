#pragma once

#include <QString>

class FormField;
class QVBoxLayout;

// The widgets both profile edit forms are made of.
namespace profile {

// A column that scrolls below `layout`'s bar, for the form's rows.
QVBoxLayout* columnaDeFormulario(QVBoxLayout* layout);
// A plain field holding `value`.
FormField* campo(const QString& label, const QString& value);

}  // namespace profile
