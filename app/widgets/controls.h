/*
 * Declares two checkable buttons: a switch that paints itself and hints a size of 46 by 28, and a
 * push button styled as a chip.
 */
#pragma once

#include <QAbstractButton>
#include <QPushButton>

// A Material-style on/off switch.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(46, 28); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A selectable chip (filters, choices).
class ChoiceChip : public QPushButton {
    Q_OBJECT
public:
    explicit ChoiceChip(const QString& text, QWidget* parent = nullptr);
};
