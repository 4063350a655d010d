#include "widgets/no_connection_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/theme.h"
#include "utils/log.h"

NoConnectionWidget::NoConnectionWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("NoConnectionWidget"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto* icon = Theme::iconLabel(QStringLiteral("cloud_off"), Theme::grey(), 80);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    auto* label = new QLabel(QStringLiteral("¡Algo salió mal!\nRevisa tu conexión."));
    label->setAlignment(Qt::AlignCenter);
    label->setFont(Theme::font(14));
    Theme::setRole(label, "dim");
    layout->addWidget(label);
    layout->addSpacing(16);
    m_retry = new QPushButton(Theme::icon(QStringLiteral("refresh"), Qt::white, 20), QStringLiteral("Reintentar"));
    m_retry->setObjectName(QStringLiteral("noConnectionRetry"));
    Theme::setVariant(m_retry, QStringLiteral("dark"));
    m_retry->hide();
    connect(m_retry, &QPushButton::clicked, this, &NoConnectionWidget::retryRequested);
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

void NoConnectionWidget::offerRetry(bool offer) { m_retry->setVisible(offer); }

NoConnectionLiteWidget::NoConnectionLiteWidget(std::optional<QString> message, QWidget* parent)
    : QWidget(parent), m_text(message.value_or(QStringLiteral("Error"))) {
    if (message) qCDebug(lcUi).noquote() << "message: " + *message;
    setObjectName(QStringLiteral("NoConnectionLiteWidget"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(Theme::iconLabel(QStringLiteral("cloud_off"), Qt::white, 24));
    row->addSpacing(10);
    auto* label = new QLabel;
    label->setFont(Theme::font(12));
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    // At most two lines, then an ellipsis.
    const QFontMetrics metrics(label->font());
    const int lineWidth = 460;
    QString shown = m_text;
    if (metrics.horizontalAdvance(m_text) > 2 * lineWidth)
        shown = metrics.elidedText(m_text, Qt::ElideRight, 2 * lineWidth - metrics.averageCharWidth() * 4);
    label->setText(shown);
    label->setMaximumWidth(lineWidth);
    label->setMaximumHeight(metrics.lineSpacing() * 2 + 4);
    row->addWidget(label, 1);
    row->addStretch(1);
}
