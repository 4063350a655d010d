/*
 * Frames a page with a bottom bar and a round home button drawn over the content. PageWrapper
 * sizes both children on every resize and keeps the bar on top; HomeButton paints the bar, masks
 * itself to the visible shapes and runs the trip home as a coroutine that may first wait for a
 * confirmation. The vertical positions all derive from the bar height and the two constants below,
 * so they must change together.
 */
#include "widgets/page_wrapper.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>

#include "navigator.h"
#include "widgets/confirm_dialog.h"
#include "widgets/theme.h"
#include "screens/common/screen_action.h"
#include "widgets/shadow_effect.h"

namespace {
constexpr int kButton = 56;
constexpr int kButtonLift = 30;  // button's lower edge above the bottom edge
}  // namespace

HomeButton::HomeButton(bool confirmarSiBorrador, QString estado, QWidget* parent)
    : QWidget(parent), m_confirmarSiBorrador(confirmarSiBorrador), m_estado(std::move(estado)) {
    setObjectName(QStringLiteral("HomeButton"));
    setAttribute(Qt::WA_TranslucentBackground);
    // 30 + 56 + 12 = 98 px: the button spans y 12 to 68 and the 72 px bar starts at y 26, so the
    // button stands 14 px above it.
    setFixedHeight(kButtonLift + kButton + 12);
    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("homeButton"));
    m_button->setToolTip(QStringLiteral("Inicio"));
    m_button->setIcon(Theme::icon(QStringLiteral("home"), Qt::white, 26));
    m_button->setIconSize(QSize(26, 26));
    m_button->setFixedSize(kButton, kButton);
    Theme::setVariant(m_button, QStringLiteral("homeFab"));
    m_button->setGraphicsEffect(new ShadowEffect(16, QPointF(0, 4), Theme::homeButtonGlow(), m_button));
    connect(m_button, &QPushButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al ir al inicio: "), irAlInicio()); });
}

QCoro::Task<> HomeButton::irAlInicio() {
    QPointer<HomeButton> self(this);
    if (m_confirmarSiBorrador && m_estado == QLatin1String("Borrador")) {
        const std::optional<bool> answer = co_await ConfirmDialog::show(
            this, ConfirmDialog::Destructiva, QStringLiteral("Factura en Borrador"),
            QStringLiteral("La factura no ha sido generada todavía y quedará en estado Borrador. ¿Deseas continuar?"),
            QStringLiteral("Continuar"), QStringLiteral("Cancelar"), false);
        // The button may have been destroyed while the dialog was open, so self is checked before
        // any member is used. A dismissed dialog (no value) counts as a refusal, like false.
        if (!self || answer != true) co_return;
    }
    if (Navigator* navigator = Navigator::of(this))
        navigator->pushNamedAndRemoveUntil(QStringLiteral("/home"), nullptr);
}

void HomeButton::resizeEvent(QResizeEvent*) {
    m_button->move((width() - kButton) / 2, height() - kButtonLift - kButton);
    // Only the bar and the button take the pointer; the content above shows through.
    QRegion region(QRect(0, height() - kBarHeight - 8, width(), kBarHeight + 8));
    // Grown by 4 px so the round edge is not cut. The mask clips painting as well as clicks, which
    // is why the region above also includes the 8 px shadow strip.
    region += QRegion(m_button->geometry().adjusted(-4, -4, 4, 4), QRegion::Ellipse);
    setMask(region);
}

void HomeButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect bar(0, height() - kBarHeight, width(), kBarHeight + 10);
    // Soft upward shadow, then the bar with its thin pink top border.
    QLinearGradient shade(0, bar.top() - 8, 0, bar.top());
    // Same colour with zero alpha, so the shadow fades without shifting in hue.
    QColor clear = Theme::barShadow();
    clear.setAlpha(0);
    shade.setColorAt(0, clear);
    shade.setColorAt(1, Theme::barShadow());
    painter.fillRect(QRect(0, bar.top() - 8, width(), 8), shade);
    painter.fillRect(bar, Qt::white);
    painter.setPen(QPen(Theme::homeBarLine(), 1));
    painter.drawLine(bar.topLeft(), bar.topRight());
}

PageWrapper::PageWrapper(QWidget* child, bool confirmarSiBorrador, std::optional<QString> estado, QWidget* parent)
    : QWidget(parent), m_child(child) {
    setObjectName(QStringLiteral("PageWrapper"));
    // Reparenting hands the child's ownership to the wrapper; it must not be null.
    m_child->setParent(this);
    // An absent estado never equals "Borrador", so going home then asks nothing.
    m_home = new HomeButton(confirmarSiBorrador, estado.value_or(QString()), this);
}

void PageWrapper::resizeEvent(QResizeEvent*) {
    // In an 800 px page the child ends at 770 and the bar starts at 728, so the child's last 42 px
    // lie behind the bar.
    m_child->setGeometry(0, 0, width(), height() - 30);
    m_home->setGeometry(0, height() - m_home->height(), width(), m_home->height());
    m_home->raise();
}
