#pragma once

class QScrollArea;
class QVBoxLayout;

// Every form page has this width at most, whichever screen builds it.
constexpr int kFormColumnWidth = 720;

// The body of a form page: a frameless scroll area holding one centred
// column at most kFormColumnWidth wide, so fields do not stretch across a
// wide window. The fields go into `form`, top to bottom (and in that order
// for Tab); a plain label placed right above an input takes the field
// labels' style.
struct FormColumn {
    QScrollArea* scroll = nullptr;
    QVBoxLayout* form = nullptr;
};

FormColumn makeFormColumn();

class QWidget;

// Once a form has grown (an explanation shown), scrolls its column so the
// widgets are in view, the last given winning where not all fit; again once
// the window has laid out what was still pending.
void mantenerEnVista(QWidget* boton, QWidget* explicacion = nullptr);
