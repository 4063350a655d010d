/*
 * Builds a page's title bar as one horizontal row: an optional leading button, the title, then a
 * nested layout that stays empty until addAction fills it. The leading button is made once, in the
 * constructor, and m_leading stays null when there is none. Its press leaves as a signal, except
 * that a back press nobody listens for goes to the navigator. iconButton also serves callers
 * outside the bar, since it is static and touches no member.
 */
#include "widgets/app_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMetaMethod>
#include <QPainter>
#include <QToolButton>

#include "navigator.h"
#include "widgets/theme.h"

// The button is returned without a parent, so the caller has to put it in a layout or otherwise
// take ownership.
QToolButton* AppBar::iconButton(const QString& iconName, const QString& tooltip, const QColor& color, int size) {
    auto* button = new QToolButton;
    button->setIcon(Theme::icon(iconName, color, size));
    button->setIconSize(QSize(size, size));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    // Eight pixels of room on each side of the icon: a 24 px icon gives a 40 px square, and the
    // style sheet gets half of that side, 20.
    button->setFixedSize(size + 16, size + 16);
    button->setAutoRaise(true);
    button->setStyleSheet(Theme::iconButtonSheet((size + 16) / 2));
    return button;
}

AppBar::AppBar(const QString& title, Leading leading, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AppBar"));
    setFixedHeight(60);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 12, 0);
    row->setSpacing(6);
    if (leading == Leading::Back) {
        m_leading = iconButton(QStringLiteral("arrow_back"), QStringLiteral("Atrás"), Theme::brandDark());
        m_leading->setObjectName(QStringLiteral("appBarBack"));
        connect(m_leading, &QToolButton::clicked, this, [this] {
            // Asked at the moment of the press, so a receiver connected long after construction
            // still takes over from the navigator.
            if (isSignalConnected(QMetaMethod::fromSignal(&AppBar::backRequested))) {
                Q_EMIT backRequested();
                return;
            }
            // A bar that stands under no navigator gets null here and the press does nothing.
            if (auto* navigator = Navigator::of(this)) navigator->back();
        });
        row->addWidget(m_leading);
    } else if (leading == Leading::Menu) {
        m_leading = iconButton(QStringLiteral("menu"), QStringLiteral("Menú"), Theme::brandDark());
        m_leading->setObjectName(QStringLiteral("appBarMenu"));
        connect(m_leading, &QToolButton::clicked, this, &AppBar::menuRequested);
        row->addWidget(m_leading);
    } else {
        row->addSpacing(10);
    }
    m_title = new QLabel(title);
    m_title->setObjectName(QStringLiteral("appBarTitle"));
    m_title->setFont(Theme::font(14, QFont::DemiBold));
    Theme::setRole(m_title, "barTitle");
    // The title takes all the stretch, which pushes the actions to the right edge.
    row->addWidget(m_title, 1);
    m_actions = new QHBoxLayout;
    m_actions->setSpacing(2);
    row->addLayout(m_actions);
}

QString AppBar::title() const { return m_title->text(); }
void AppBar::setTitle(const QString& title) { m_title->setText(title); }

QToolButton* AppBar::addAction(const QString& iconName, const QString& tooltip) {
    auto* button = iconButton(iconName, tooltip, Theme::brandDark());
    m_actions->addWidget(button);
    return button;
}

void AppBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::lightPink());
    painter.setPen(Theme::pinkBorder());
    // Drawn after the fill, which would otherwise cover the line.
    painter.drawLine(rect().bottomLeft(), rect().bottomRight());
}
