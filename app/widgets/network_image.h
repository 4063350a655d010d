#pragma once

#include <QPixmap>
#include <QPointer>
#include <QUrl>
#include <QWidget>

class QNetworkAccessManager;

// An image from the network with a disk cache, a loading placeholder
// (spinner or progress ring) and an error placeholder.
class NetworkImage : public QWidget {
    Q_OBJECT
public:
    enum class State { Empty, Loading, Loaded, Failed };
    enum class Fit { Cover, Contain };

    explicit NetworkImage(QWidget* parent = nullptr);

    void setUrl(const QString& url);
    void setFit(Fit fit) {
        m_fit = fit;
        update();
    }
    void setCircular(bool circular) {
        m_circular = circular;
        update();
    }
    void setErrorIcon(const QString& icon, const QColor& color, int size);
    // A picture shown, fitted as the photo is, while the photo loads and
    // when it cannot be had, in place of the grey box, ring and error icon.
    void setStandIn(const QPixmap& picture) {
        m_standIn = picture;
        update();
    }
    void setCornerRadius(qreal radius) {
        m_radius = radius;
        update();
    }

    State state() const { return m_state; }
    QPixmap pixmap() const { return m_pixmap; }

    // The one network access of images, with its disk cache.
    static QNetworkAccessManager& network();

Q_SIGNALS:
    void stateChanged(NetworkImage::State state);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void setState(State state);

    QString m_url;
    State m_state = State::Empty;
    QPixmap m_pixmap;
    QPixmap m_standIn;
    Fit m_fit = Fit::Cover;
    bool m_circular = false;
    QColor m_placeholder{0xEE, 0xEE, 0xEE};
    QString m_errorIcon = QStringLiteral("broken_image");
    QColor m_errorColor{0x9E, 0x9E, 0x9E};
    int m_errorSize = 50;
    qreal m_radius = 0;
    qint64 m_received = 0;
    qint64 m_total = -1;
    int m_spin = 0;
    int m_spinTimer = 0;
    int m_generation = 0;
};
