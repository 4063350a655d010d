#include "widgets/fab.h"

#include <QEvent>
#include <QToolButton>

#include "widgets/theme.h"

namespace {
// Moves a button back over its host's bottom edge when the host resizes or shows.
class FabAnchor : public QObject {
public:
    FabAnchor(QWidget* button, Fab::Place place, int margin, int lift)
        : QObject(button), m_button(button), m_place(place), m_margin(margin), m_lift(lift) {
        button->parentWidget()->installEventFilter(this);
        reposition();
    }

    Fab::Place place() const { return m_place; }
    int lift() const { return m_lift; }

    void reposition() {
        QWidget* host = m_button->parentWidget();
        if (!host) return;
        m_button->adjustSize();
        const int y = host->height() - m_button->height() - m_margin - m_lift;
        const int x = m_place == Fab::Place::BottomCenter ? (host->width() - m_button->width()) / 2
                                                          : host->width() - m_button->width() - m_margin;
        m_button->move(x, y);
        m_button->raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_button->parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            reposition();
        return false;
    }

private:
    QWidget* m_button;
    Fab::Place m_place;
    int m_margin;
    int m_lift;
};
}  // namespace

Fab::Fab(QWidget* host, const QString& icon, const QString& text, Place place, int lift) : QPushButton(host) {
    // The theme rings a round button while it holds the focus; a click
    // leaves the focus where it was, so the ring shows for the keyboard only.
    setProperty("fab", true);
    setFocusPolicy(Qt::TabFocus);
    Theme::setVariant(this, QStringLiteral("filled"));
    setIcon(Theme::icon(icon, Qt::white, 24));
    setIconSize(QSize(24, 24));
    setCursor(Qt::PointingHandCursor);
    if (text.isEmpty()) {
        setFixedSize(56, 56);
    } else {
        setText(text);
        setFixedHeight(48);
        setMinimumWidth(140);
    }
    m_icon = icon;
    m_anchor = new FabAnchor(this, place, 20, lift);
}

void Fab::makeRound() {
    setIcon(Theme::icon(m_icon, Qt::white, 28));
    setIconSize(QSize(28, 28));
    setStyleSheet(QStringLiteral("border-radius: 28px; padding: 0;"));
    auto* old = static_cast<FabAnchor*>(m_anchor);
    const Place place = old->place();
    const int lift = old->lift();
    delete old;
    m_anchor = new FabAnchor(this, place, 24, lift);
}

QToolButton* tileFab(QWidget* host, const QString& objectName, const QString& tooltip, int iconSize) {
    auto* fab = new QToolButton(host);
    fab->setObjectName(objectName);
    fab->setToolTip(tooltip);
    // Filled, so it stands out from the page it floats over.
    fab->setIcon(Theme::icon(QStringLiteral("add"), Qt::white, iconSize));
    fab->setIconSize(QSize(iconSize, iconSize));
    fab->setFixedSize(56, 56);
    Theme::setRole(fab, "fabTile");
    new FabAnchor(fab, Fab::Place::BottomRight, 24, 0);
    return fab;
}
