#pragma once

class FormField;

// A picker field (FormField::makePicker) opens from the keyboard too: Space,
// F4 or Alt+Down on its read-only line emit `picked`, as a click does.
// Enter is left to the form, which it submits.
void openPickerOnKeys(FormField* field);
