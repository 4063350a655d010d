#pragma once

#include <QPushButton>

class QToolButton;

// The floating "add" button of a screen, kept over its host's bottom edge
// (right or centre) whenever the host resizes or shows.
class Fab : public QPushButton {
    Q_OBJECT
public:
    enum class Place { BottomRight, BottomCenter };
    // A round filled button with `icon`; with `text`, a wide pill.
    // `lift` raises it above the bottom edge by that many pixels.
    Fab(QWidget* host, const QString& icon, const QString& text = {}, Place place = Place::BottomRight, int lift = 0);

    // The client list's "+": a circle with a 28 px icon, 24 px from the edges.
    void makeRound();

private:
    QString m_icon;
    QObject* m_anchor = nullptr;
};

// The square light "+" tile of the stock and order screens, 24 px from the
// host's bottom-right corner, with the same keeping in place.
QToolButton* tileFab(QWidget* host, const QString& objectName, const QString& tooltip, int iconSize = 30);
