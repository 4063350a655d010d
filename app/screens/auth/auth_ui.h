#pragma once

#include <QString>
#include <QWidget>
#include <functional>

// The form pieces come from the kit; every auth screen builds with them.
#include "widgets/busy_button.h"
#include "widgets/form_field.h"

class Card;
class CustomAlertDialog;
class QLabel;
class QScrollArea;

// Page pieces of the sign-in and sign-up screens.
namespace AuthUi {

QLabel* logo(int height, QWidget* parent = nullptr);
QLabel* footer(QWidget* parent = nullptr);
// "Lleva tu negocio a otro nivel" under the logo of the sign-in card.
QLabel* tagline(QWidget* parent = nullptr);

// The sign-in and sign-up card: the logo over the tagline, the form's
// rows to follow in its body.
Card* formCard();
// The e-mail field: required, and `invalidText` when it is not an address.
FormField* emailField(const QString& invalidText);

// The notice of a code step reached after a request whose answer was lost:
// the e-mail may have arrived. Hidden until given a text; the screen hides
// it again when she acts (sends the code, asks for another).
QLabel* avisoCodigo(QWidget* parent = nullptr);

// A scroll page whose content sits centred in a column of `maxWidth`.
QScrollArea* centredPage(QWidget* content, QWidget* parent = nullptr);

// The open alert of a failed sign-in or sign-up: a close button and, when
// `onSolicitar` is set, a "Solicitar" button that asks for a new code.
CustomAlertDialog* errorDialog(QWidget* context, const QString& title, const QString& message, const QString& closeText,
                               const QString& objectName, std::function<void()> onSolicitar);

}  // namespace AuthUi
