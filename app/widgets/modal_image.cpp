/*
 * Shows a network image in a dialog and resizes it whenever its loading state changes, so that the
 * layout around it follows.
 */
#include "widgets/modal_image.h"

#include <QHBoxLayout>

#include "widgets/network_image.h"
#include "widgets/theme.h"

ModalImage::ModalImage(const QString& url, QWidget* window, QWidget* parent) : QWidget(parent) {
    const int windowWidth = window ? window->width() : 800;
    // A window 1000 wide gives 600, one 200 wide gives the minimum of 160; without a window 800 is
    // assumed.
    m_width = std::max(160, int(windowWidth * 0.6));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_image = new NetworkImage;
    m_image->setFit(NetworkImage::Fit::Contain);
    m_image->setCornerRadius(8);
    m_image->setErrorIcon(QStringLiteral("error"), Theme::grey(), 50);
    row->addWidget(m_image, 0, Qt::AlignHCenter);
    connect(m_image, &NetworkImage::stateChanged, this, [this] { resizeToState(); });
    // The signal is connected first, so that no state change caused by the URL is missed.
    m_image->setUrl(url);
    resizeToState();
}

void ModalImage::resizeToState() {
    // The panel caps the width; keep the picture inside it.
    const int width = std::min(m_width, 352);
    int height = 160;
    if (m_image->state() == NetworkImage::State::Loaded && !m_image->pixmap().isNull()) {
        const QSize size = m_image->pixmap().size();
        // Keeps the picture's proportions: 800 x 600 at a width of 352 gives a height of 264. A
        // very flat picture still gets 40, and the inner max() prevents a division by zero.
        height = std::max(40, size.height() * width / std::max(1, size.width()));
    }
    m_image->setFixedSize(width, height);
    updateGeometry();
    if (auto* overlayParent = window()) overlayParent->updateGeometry();
}
