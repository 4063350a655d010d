#pragma once

#include <QList>

#include "widgets/modal_overlay.h"

class QAbstractButton;

// A plain alert: title band, message and the caller's buttons, which decide
// what they do (`finish` closes it with their value).
class CustomAlertDialog : public ModalOverlay {
    Q_OBJECT
public:
    CustomAlertDialog(QWidget* context, QString title, QString message, QList<QAbstractButton*> actions,
                      bool barrierDismissible = true);

    // A form or other content between the message and the buttons, inset
    // like the message so its fields keep off the dialog's edges.
    void addContent(QWidget* content);
};
