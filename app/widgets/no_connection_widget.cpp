/*
 * Builds two error notices: a page-sized one with an icon, a text and an optional retry button,
 * and a compact row in white text. Static helpers turn an exception into the choice each notice
 * needs: which text the page shows, or how much of the message the row keeps. The page can change
 * its text later through setFallo, whereas the row lays out its message once, in the constructor.
 */
#include "widgets/no_connection_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <limits>
#include <QVBoxLayout>

#include "services/http/readable_failure.h"
#include "services/http/service_exception.h"
#include "widgets/text_lines.h"
#include "widgets/theme.h"
#include "utils/log.h"

NoConnectionWidget::NoConnectionWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("NoConnectionWidget"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto* icon = Theme::iconLabel(QStringLiteral("cloud_off"), Theme::grey(), 80);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    // Matches what setFallo shows for Conexion, the initial value of m_fallo; the two texts have
    // to change together.
    m_label = new QLabel(QStringLiteral("¡Algo salió mal!\nRevisa tu conexión."));
    m_label->setObjectName(QStringLiteral("noConnectionText"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setFont(Theme::font(14));
    Theme::setRole(m_label, "dim");
    layout->addWidget(m_label);
    layout->addSpacing(16);
    m_retry = new QPushButton(Theme::icon(QStringLiteral("refresh"), Qt::white, 20), QStringLiteral("Reintentar"));
    m_retry->setObjectName(QStringLiteral("noConnectionRetry"));
    Theme::setVariant(m_retry, QStringLiteral("dark"));
    // Stays hidden until offerRetry is called, so a page that does not handle retryRequested shows
    // no dead button.
    m_retry->hide();
    connect(m_retry, &QPushButton::clicked, this, &NoConnectionWidget::retryRequested);
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

void NoConnectionWidget::offerRetry(bool offer) { m_retry->setVisible(offer); }

void NoConnectionWidget::setFallo(Fallo fallo) {
    m_fallo = fallo;
    m_label->setText(fallo == Fallo::DatosIlegibles
                         ? QStringLiteral("¡Algo salió mal!\nLos datos recibidos no se pudieron leer.")
                         : QStringLiteral("¡Algo salió mal!\nRevisa tu conexión."));
}

NoConnectionWidget::Fallo NoConnectionWidget::falloDe(const std::exception& e) {
    return esRespuestaIlegible(e) ? Fallo::DatosIlegibles : Fallo::Conexion;
}

QString NoConnectionWidget::texto() const { return m_label->text(); }

NoConnectionLiteWidget::Largo NoConnectionLiteWidget::largoDe(const std::exception& e) {
    return esRespuestaPerdida(e) ? Largo::Entero : Largo::DosLineas;
}

// A missing message becomes "Error" and is not logged; an empty string that was passed in is kept
// as given. m_text holds the full message even when the label shows a shortened one, so text() can
// differ from what is on screen.
NoConnectionLiteWidget::NoConnectionLiteWidget(std::optional<QString> message, Largo largo, QWidget* parent)
    : QWidget(parent), m_text(message.value_or(QStringLiteral("Error"))) {
    if (message) qCDebug(lcUi).noquote() << "message: " + *message;
    setObjectName(QStringLiteral("NoConnectionLiteWidget"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(Theme::iconLabel(QStringLiteral("cloud_off"), Qt::white, 24));
    row->addSpacing(10);
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("noConnectionLiteText"));
    label->setFont(Theme::font(12));
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    // Broken at the width the label keeps: a wrapped label left to size
    // itself breaks narrower and more often, and a cut last line would hide
    // the end of the message. Two lines then an ellipsis, unless whole.
    const QFontMetrics metrics(label->font());
    constexpr int kLiteLineWidth = 460;
    // The largest int stands for no line limit, so the whole message is kept.
    const int maximo = largo == Largo::Entero ? std::numeric_limits<int>::max() : 2;
    const QStringList lines = lineasDeTexto(m_text, label->font(), kLiteLineWidth, maximo);
    int widest = 0;
    for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
    label->setText(lines.join(u'\n'));
    // The text already carries its line breaks, and word wrap is still on, so the label must not
    // be narrower than its widest line or it would wrap again. Two spare pixels are added up to
    // the cap: a widest line of 200 gives 202, one of 459 gives 460. Short messages thus keep a
    // narrow label, which the stretches on both sides center together with the icon.
    label->setFixedWidth(std::min(kLiteLineWidth, widest + 2));
    row->addWidget(label);
    row->addStretch(1);
}
