/*
 * Builds a static page: an app bar on top, then an icon, the title and a short note. Both
 * constructors end in the same layout code, and nothing changes after construction.
 */
#include "screens/common/placeholder_screen.h"

#include <QLabel>
#include <QVBoxLayout>

#include "widgets/app_bar.h"
#include "widgets/theme.h"

// The empty class name leaves objectName unset, so code that creates the page can still name it.
PlaceholderScreen::PlaceholderScreen(const QString& title, QWidget* parent)
    : PlaceholderScreen(title, QString(), false, parent) {}

PlaceholderScreen::PlaceholderScreen(const QString& title, const QString& className, bool withBack, QWidget* parent)
    : QWidget(parent), m_title(title) {
    // Set here, the name survives ScreenLink::create and ScreenRegistry::create, which fill in
    // only an empty objectName.
    if (!className.isEmpty()) setObjectName(className);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(title, withBack ? AppBar::Leading::Back : AppBar::Leading::None));
    // Pairs with the stretch of 2 at the end: a third of the spare height goes above the icon and
    // two thirds below, which keeps the block above the middle.
    layout->addStretch(1);
    auto* icon = Theme::iconLabel(QStringLiteral("construction"), Theme::primary(), 56);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    auto* label = new QLabel(title, this);
    label->setObjectName(QStringLiteral("placeholderTitle"));
    label->setAlignment(Qt::AlignCenter);
    label->setFont(Theme::font(18, QFont::DemiBold));
    Theme::setRole(label, "heading");
    layout->addWidget(label);
    auto* note = new QLabel(QStringLiteral("Esta sección estará disponible pronto."), this);
    note->setAlignment(Qt::AlignCenter);
    note->setProperty("role", "muted");
    layout->addWidget(note);
    layout->addStretch(2);
}
