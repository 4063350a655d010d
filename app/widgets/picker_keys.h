#pragma once

class FormField;

// A picker field (FormField::makePicker) opens from the keyboard too: Space,
// Enter, F4 or Alt+Down on its read-only line emit `picked`, as a click
// does (a read-only line has nothing to submit; the form's other fields do).
void openPickerOnKeys(FormField* field);
