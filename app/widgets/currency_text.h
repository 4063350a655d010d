#pragma once

#include <QColor>
#include <QLabel>

#include "widgets/theme.h"

// An amount of money in the current country's format; redrawn when the
// country changes.
class CurrencyText : public QLabel {
    Q_OBJECT
public:
    CurrencyText(double amount, QColor color = Theme::text(), qreal fontSize = 12, bool bold = false,
                 QWidget* parent = nullptr);

    void setAmount(double amount);

private:
    void refresh();
    double m_amount;
};
