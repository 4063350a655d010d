/*
 * Loads a picture from a local file, a Qt resource or the network and paints it clipped to a
 * rounded rectangle or an ellipse. setUrl settles local and empty addresses at once, while a
 * network address goes through Loading and is settled by the reply's finished handler. Changes of
 * state pass through setState, which runs the spinner timer, repaints and tells listeners. A
 * generation counter ties each reply to the setUrl call that started it.
 */
#include "widgets/network_image.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QTimerEvent>

#include "platform/known_folders.h"
#include "widgets/theme.h"

// Built on the first call and shared from then on. It belongs to qApp, so that object must exist
// before the first image is requested.
QNetworkAccessManager& NetworkImage::network() {
    static QNetworkAccessManager* manager = [] {
        auto* m = new QNetworkAccessManager(qApp);
        auto* cache = new QNetworkDiskCache(m);
        QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        if (dir.isEmpty()) dir = QDir::tempPath() + QStringLiteral("/valdora-cache");
        KnownFolders::makePrivateFolder(dir + QStringLiteral("/images"));  // pictures of people
        cache->setCacheDirectory(dir + QStringLiteral("/images"));
        cache->setMaximumCacheSize(100 * 1024 * 1024);
        m->setCache(cache);
        return m;
    }();
    return *manager;
}

NetworkImage::NetworkImage(QWidget* parent) : QWidget(parent) {}

void NetworkImage::setErrorIcon(const QString& icon, const QColor& color, int size) {
    m_errorIcon = icon;
    m_errorColor = color;
    m_errorSize = size;
    update();
}

void NetworkImage::setState(State state) {
    m_state = state;
    // The timer id doubles as the running flag, with 0 meaning stopped, so entering Loading twice
    // in a row does not start a second timer.
    if (state == State::Loading && !m_spinTimer) m_spinTimer = startTimer(16);
    if (state != State::Loading && m_spinTimer) {
        killTimer(m_spinTimer);
        m_spinTimer = 0;
    }
    update();
    Q_EMIT stateChanged(state);
}

void NetworkImage::setUrl(const QString& url) {
    m_url = url;
    m_pixmap = {};
    // Raised before any early return, so that even clearing the address makes a download still
    // under way stale. Its handlers compare their captured number with this one and leave the
    // newer picture alone.
    const int generation = ++m_generation;
    if (url.trimmed().isEmpty()) {
        setState(State::Empty);
        return;
    }
    const QUrl address(url);
    if (address.isLocalFile() || address.scheme() == QLatin1String("qrc") || url.startsWith(QLatin1Char(':'))) {
        // Qt opens resources by a ":/" path, so "qrc:/img/a.png" becomes ":/img/a.png"; a text
        // already starting with ':' is used as it is.
        const QString path = address.isLocalFile()              ? address.toLocalFile()
                             : url.startsWith(QLatin1Char(':')) ? url
                                                                : QLatin1Char(':') + address.path();
        m_pixmap.load(path);
        setState(m_pixmap.isNull() ? State::Failed : State::Loaded);
        return;
    }
    m_received = 0;
    m_total = -1;
    setState(State::Loading);
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network().get(request);
    QPointer<NetworkImage> self(this);
    connect(reply, &QNetworkReply::downloadProgress, this, [self, generation](qint64 received, qint64 total) {
        if (!self || self->m_generation != generation) return;
        self->m_received = received;
        self->m_total = total;
        self->update();
    });
    // The context is the reply, not this widget, so deleteLater still runs when the widget is
    // destroyed during the download. That is why self is checked before use. The pixmap is stored
    // before setState, so listeners of stateChanged can already read it.
    connect(reply, &QNetworkReply::finished, reply, [self, reply, generation] {
        reply->deleteLater();
        if (!self || self->m_generation != generation) return;
        QPixmap pixmap;
        if (reply->error() == QNetworkReply::NoError) pixmap.loadFromData(reply->readAll());
        self->m_pixmap = pixmap;
        self->setState(pixmap.isNull() ? State::Failed : State::Loaded);
    });
}

void NetworkImage::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_spinTimer) {
        // Six degrees a tick makes a full turn in 60 ticks, about a second at 16 ms each.
        m_spin = (m_spin + 6) % 360;
        update();
    }
}

void NetworkImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    if (m_circular)
        clip.addEllipse(QRectF(rect()));
    else
        clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.setClipPath(clip);

    const auto fitted = [&](const QPixmap& picture) {
        // A 200x100 picture in a 50x50 widget becomes 100x50 with Cover, placed at x = -25 so the
        // clip trims both sides equally; with Contain it becomes 50x25 and leaves bands above and
        // below.
        const QSize scaled =
            picture.size().scaled(size(), m_fit == Fit::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        painter.drawPixmap(target, picture);
    };
    if (m_state == State::Loaded) {
        fitted(m_pixmap);
        return;
    }
    if (m_state == State::Empty) return;
    if (!m_standIn.isNull()) {
        fitted(m_standIn);
        return;
    }
    painter.fillRect(rect(), m_placeholder);
    if (m_state == State::Failed) {
        const int s = std::min({m_errorSize, width(), height()});
        painter.drawPixmap((width() - s) / 2, (height() - s) / 2, Theme::iconPixmap(m_errorIcon, m_errorColor, s));
        return;
    }
    // Loading: a ring that shows the fraction when the size is known.
    const int d = std::min({width(), height(), 28}) - 4;
    const QRectF ring((width() - d) / 2.0, (height() - d) / 2.0, d, d);
    painter.setPen(QPen(Theme::primary(), 2, Qt::SolidLine, Qt::RoundCap));
    // drawArc counts in sixteenths of a degree, and negative spans run clockwise. With 50 of 200
    // bytes received the span is -1440, a quarter turn from twelve o'clock. An unknown total (-1)
    // or a zero one takes the other branch, which also avoids dividing by zero.
    if (m_total > 0)
        painter.drawArc(ring, 90 * 16, -int(360.0 * 16 * m_received / m_total));
    else
        painter.drawArc(ring, -m_spin * 16, 270 * 16);
}
