#include "widgets/form_column.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

FormColumn makeFormColumn() {
    FormColumn page;
    page.scroll = new QScrollArea;
    page.scroll->setWidgetResizable(true);
    page.scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* outer = new QHBoxLayout(content);
    auto* column = new QWidget;
    column->setMaximumWidth(720);
    outer->addWidget(column);
    page.form = new QVBoxLayout(column);
    page.form->setContentsMargins(16, 16, 16, 16);
    page.form->setSpacing(10);
    page.scroll->setWidget(content);
    return page;
}
