/*
 * Builds a title and close button row and appends it to the sheet's panel layout, so it must be
 * called before the sheet's other rows are added to come first.
 */
#include "widgets/sheet_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/bottom_sheet.h"
#include "widgets/theme.h"

QToolButton* addSheetHeader(BottomSheet* sheet, const QString& title) {
    auto* header = new QHBoxLayout;
    auto* label = new QLabel(title);
    Theme::setRole(label, "heading");
    header->addWidget(label, 1);
    auto* close = new QToolButton;
    close->setIcon(Theme::icon(QStringLiteral("close"), Theme::purple(), 20));
    close->setToolTip(QStringLiteral("Cerrar"));
    close->setAccessibleName(QStringLiteral("Cerrar"));
    // With the sheet as context, the connection ends when the sheet is destroyed.
    QObject::connect(close, &QToolButton::clicked, sheet, [sheet] { sheet->finish({}); });
    header->addWidget(close);
    sheet->panelLayout()->addLayout(header);
    return close;
}
