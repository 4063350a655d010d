#pragma once

class QAbstractButton;

// Left and Right move the focus between the buttons of one row (the chips
// of a strip, one parent); a scroll area around the row follows the button
// reached. The kit's chips have it; a screen calls it for its own buttons.
void moveAlongRowWithArrows(QAbstractButton* button);
