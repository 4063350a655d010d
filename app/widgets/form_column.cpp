/*
 * Builds the scrolling body of a form and brings parts of it into view. makeFormColumn() nests
 * scroll area, content and column and puts an event filter on the column; the caller fills the
 * layout afterwards, and labels are styled when the column is shown. mantenerEnVista() starts from
 * the other end and climbs from a button to the scroll area around it.
 */
#include "widgets/form_column.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

#include "widgets/theme.h"

namespace {

// Buttons count too, so a label above a check box is styled; a wrapper widget that holds an input
// does not count.
bool formColumnIsInput(const QWidget* w) {
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QAbstractButton*>(w);
}

// A plain label standing right above an input in the column is that input's
// label: it wears the field labels' one style, whichever form built it.
class FormColumnLabels : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) styleLabels(static_cast<QWidget*>(watched));
        return QObject::eventFilter(watched, event);
    }

private:
    static void styleLabels(QWidget* column) {
        QLayout* layout = column->layout();
        if (!layout) return;
        // Looks at neighbouring pairs, so the last item is not tried as a label; spacers and
        // nested layouts have no widget and break a pair.
        for (int i = 0; i + 1 < layout->count(); ++i) {
            auto* label = qobject_cast<QLabel*>(layout->itemAt(i)->widget());
            const QWidget* next = layout->itemAt(i + 1)->widget();
            if (!label || !next || !formColumnIsInput(next)) continue;
            if (label->property("role").isValid() || !label->styleSheet().isEmpty()) continue;
            Theme::setRole(label, "fieldLabel");
        }
    }
};

}  // namespace

FormColumn makeFormColumn() {
    FormColumn page;
    page.scroll = new QScrollArea;
    page.scroll->setWidgetResizable(true);
    page.scroll->setFrameShape(QFrame::NoFrame);
    page.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* outer = new QHBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("formColumn"));
    column->setMaximumWidth(kFormColumnWidth);
    // Centred: the column takes up to its width, the margins share the rest.
    outer->addStretch(1);
    // A 1000 px page gives 720 to the column and 140 to each side; at 600 px the 1000:1 stretch
    // leaves the sides almost nothing.
    outer->addWidget(column, 1000);
    outer->addStretch(1);
    page.form = new QVBoxLayout(column);
    page.form->setContentsMargins(16, 16, 16, 16);
    page.form->setSpacing(10);
    column->installEventFilter(new FormColumnLabels(column));
    // Set last, since a scroll area wants its widget to have its layout by then; it also takes
    // ownership of content.
    page.scroll->setWidget(content);
    return page;
}

void mantenerEnVista(QWidget* boton, QWidget* explicacion) {
    QScrollArea* scroll = nullptr;
    // A null button, or one outside a scroll area, ends the climb with scroll null, and nothing
    // happens.
    for (QWidget* w = boton ? boton->parentWidget() : nullptr; w && !scroll; w = w->parentWidget())
        scroll = qobject_cast<QScrollArea*>(w);
    if (!scroll) return;
    // The grown column's layout, then the scroll area's range.
    for (int paso = 0; paso < 3; ++paso) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Guarded, because the second run comes from the event loop, when either widget may be gone;
    // the timer's context covers scroll.
    const QPointer<QWidget> b(boton), e(explicacion);
    const auto enVista = [scroll, b, e] {
        if (b) scroll->ensureWidgetVisible(b, 0, 16);
        if (e && e->isVisible()) scroll->ensureWidgetVisible(e, 0, 16);
    };
    enVista();
    QTimer::singleShot(0, scroll, enVista);
}
