/*
 * Keeps the amount as a number and formats it again in refresh, at construction, on setAmount and
 * when PaisProvider signals a change, so the text follows both.
 */
#include "widgets/currency_text.h"

#include "providers/pais_provider.h"
#include "utils/utils.h"
#include "widgets/theme.h"

CurrencyText::CurrencyText(double amount, QColor color, qreal fontSize, bool bold, QWidget* parent)
    : QLabel(parent), m_amount(amount) {
    setFont(Theme::font(fontSize, bold ? QFont::Bold : QFont::Normal));
    // HexArgb writes the alpha too, so a translucent colour stays translucent.
    setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    connect(&PaisProvider::instance(), &PaisProvider::changed, this, &CurrencyText::refresh);
    refresh();
}

void CurrencyText::setAmount(double amount) {
    m_amount = amount;
    refresh();
}

void CurrencyText::refresh() { setText(Utils::formatCurrency(m_amount, 0, PaisProvider::instance().pais())); }
