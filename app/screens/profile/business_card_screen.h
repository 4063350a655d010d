/*
 * Declares a business card with two faces that turns over, along with the screen around it. The
 * screen holds the consultora, the cuentas, the theme and the flipped flag, and each face keeps a
 * pointer back to it to reach them through its accessors. Between the two sits the card widget,
 * which owns a progress value and one pixmap per face, and reports a tap as a signal instead of
 * changing the flipped flag itself.
 */
#pragma once

#include <QCoroTask>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <vector>

#include "models/consultora.h"
#include "models/cuenta.h"

class NetworkImage;
class QLabel;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;

// The phone row of the card: a tinted phone icon and the number.
class StrokeInfoRow : public QWidget {
    Q_OBJECT
public:
    StrokeInfoRow(const QString& text, const QColor& color, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_text;
    // Has no default value, so the constructor must assign it before a resize can arrive.
    QLabel* m_label;
};

// Declared ahead because the dependency is circular: the faces and the card point to the screen,
// which in turn holds the card.
class BusinessCardScreen;

// Front of the card: photo, title, name, vCard QR code, phone and links.
class BusinessCardFront : public QWidget {
    Q_OBJECT
public:
    explicit BusinessCardFront(BusinessCardScreen* screen);
    void rebuild();
    QLabel* qrLabel() const { return m_qr; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    BusinessCardScreen* m_screen;
    NetworkImage* m_loader = nullptr;  // never shown: its picture is painted
    QWidget* m_lower = nullptr;
    QLabel* m_qr = nullptr;
};

// Back of the card: "Medios de pago".
class BusinessCardBack : public QWidget {
    Q_OBJECT
public:
    explicit BusinessCardBack(BusinessCardScreen* screen);
    void rebuild();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BusinessCardScreen* m_screen;
    QWidget* m_content = nullptr;
};

// The turning card; also the area captured for sharing.
class FlipCard : public QWidget {
    Q_OBJECT
public:
    explicit FlipCard(BusinessCardScreen* screen);
    BusinessCardFront* front() const { return m_front; }
    BusinessCardBack* back() const { return m_back; }
    void setValue(qreal value);
    // Takes no arguments and returns nothing; the pixmap members below hold one picture per face
    // and are null until first assigned.
    void snapshotFaces();

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    BusinessCardScreen* m_screen;
    BusinessCardFront* m_front;
    BusinessCardBack* m_back;
    QPixmap m_frontPix;
    QPixmap m_backPix;
    qreal m_value = 0;
};

class BusinessCardScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFlipMs = 800;
    // Being inline, this has a single definition however many sources include the header. It is
    // built at program start, so the initialiser of another global must not rely on it.
    static inline const QString kThemeKey = QStringLiteral("business_card_theme");

    // Both records are taken by value, so a caller can move them in and the screen keeps its own
    // copies.
    BusinessCardScreen(Consultora consultora, std::vector<Cuenta> cuentas, QWidget* parent = nullptr);
    ~BusinessCardScreen() override;

    void loadTheme();
    void initializeFlipAnimation();
    QString buildVCard() const;
    static QString formatearTelefono(const QString& phone);
    bool hasSocialMediaEntries() const;
    std::optional<QString> fotoUrl() const;

    void toggleFlip();
    // A coroutine can resume after the user has left, so code following a co_await must make sure
    // the screen still exists before using its members.
    QCoro::Task<> shareScreenshot();
    QCoro::Task<> copyBankingInfo();
    void onThemeSelected(const QString& theme);
    void saveTheme(const QString& theme);

    // The QR code of `text`: dark modules on `background`, `size` pixels square.
    static QImage qrImage(const QString& text, int size, const QColor& background = Qt::white);

    QString theme() const { return m_theme; }
    QColor color(const QString& key) const;
    bool isFlipped() const { return m_flipped; }
    // This and the next accessor return references into the screen, valid only while it lives.
    const Consultora& consultora() const { return m_consultora; }
    const std::vector<Cuenta>& cuentas() const { return m_cuentas; }
    FlipCard* card() const { return m_card; }
    QVariantAnimation* animation() const { return m_animation; }
    QToolButton* actionButton() const { return m_action; }
    QToolButton* flipButton() const { return m_flip; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Sees only the events of objects on which this screen was installed as a filter; returning
    // true stops an event from reaching its target.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTheme();
    void placeCard();

    Consultora m_consultora;
    std::vector<Cuenta> m_cuentas;
    QString m_theme = QStringLiteral("rosa");
    bool m_flipped = false;
    QVariantAnimation* m_animation = nullptr;
    QWidget* m_cardHost = nullptr;
    FlipCard* m_card = nullptr;
    QToolButton* m_back = nullptr;
    QToolButton* m_flip = nullptr;
    QToolButton* m_action = nullptr;
    QToolButton* m_themeButton = nullptr;
};
