#pragma once

class QScrollArea;
class QVBoxLayout;

// The body of a form page: a frameless scroll area holding one column at
// most 720 px wide, so fields do not stretch across a wide window. The
// fields go into `form`, top to bottom (and in that order for Tab).
struct FormColumn {
    QScrollArea* scroll = nullptr;
    QVBoxLayout* form = nullptr;
};

FormColumn makeFormColumn();
