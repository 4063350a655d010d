#pragma once

class BottomSheet;
class QString;
class QToolButton;

// The first row of a bottom sheet: its title and a close button that shuts
// the sheet with no answer (as Esc does). Answers the close button.
QToolButton* addSheetHeader(BottomSheet* sheet, const QString& title);
