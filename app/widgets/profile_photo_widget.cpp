/*
 * Draws a pink circle for a round photo and lays an edit button over its lower right corner. With
 * a non-empty url a NetworkImage child covers the circle; otherwise image() stays null and
 * paintEvent draws a person icon there. A click on the badge runs the callback given at
 * construction, if there is one.
 */
#include "widgets/profile_photo_widget.h"

#include <QPainter>
#include <QToolButton>

#include "widgets/network_image.h"
#include "widgets/theme.h"

namespace {
constexpr int kDiameter = 68;
constexpr int kPhotoBadge = 28;  // 20-pixel pencil with a 4-pixel margin
}  // namespace

ProfilePhotoWidget::ProfilePhotoWidget(std::optional<QString> url, std::function<void()> onEdit, QWidget* parent)
    : QWidget(parent), m_onEdit(std::move(onEdit)) {
    setObjectName(QStringLiteral("ProfilePhotoWidget"));
    // Six pixels more than the circle, so the badge hangs over its edge: it starts at 74 - 28 = 46
    // and ends at 74, past the circle's 68.
    setFixedSize(kDiameter + 6, kDiameter + 6);
    if (url && !url->isEmpty()) {
        m_image = new NetworkImage(this);
        m_image->setGeometry(0, 0, kDiameter, kDiameter);
        m_image->setCircular(true);
        m_image->setErrorIcon(QStringLiteral("person"), Theme::primary(), 34);
        m_image->setUrl(*url);
    }
    m_badge = new QToolButton(this);
    m_badge->setObjectName(QStringLiteral("profileEditBadge"));
    m_badge->setToolTip(QStringLiteral("Editar foto"));
    m_badge->setIcon(Theme::icon(QStringLiteral("edit"), Qt::white, 20));
    m_badge->setIconSize(QSize(20, 20));
    m_badge->setFixedSize(kPhotoBadge, kPhotoBadge);
    Theme::setVariant(m_badge, QStringLiteral("photoBadge"));  // round: the sheet's radius is kPhotoBadge / 2
    m_badge->move(width() - kPhotoBadge, height() - kPhotoBadge);
    connect(m_badge, &QToolButton::clicked, this, [this] {
        if (m_onEdit) m_onEdit();
    });
}

void ProfilePhotoWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::lightPink());
    painter.drawEllipse(QRect(0, 0, kDiameter, kDiameter));
    // The 34-pixel icon is centred: it starts at (68 - 34) / 2 = 17.
    if (!m_image)
        painter.drawPixmap((kDiameter - 34) / 2, (kDiameter - 34) / 2,
                           Theme::iconPixmap(QStringLiteral("person"), Theme::primary(), 34));
}
