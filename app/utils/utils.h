#pragma once

#include <QColor>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

// A snack bar that a helper asks the calling screen to show. The shared
// widgets decide how it looks; the helpers only say what it says.
struct SnackBarRequest {
    QString text;
    QColor background;
    QColor textColor;  // invalid: the theme's default
    int durationMs = 4000;
    QString actionLabel;  // empty: no action
    std::function<void()> action;
};

// Small helpers many screens share: money text, amounts typed back to
// digits, the e-mail check, capitalisation and the support chat link.
class Utils {
public:
    static inline const QColor kErrorColor = QColor::fromRgba(0xFFC03949);
    static inline const QColor kWarningColor = QColor::fromRgba(0xFFFAD26E);

    // `pais` empty: the current country of PaisProvider.
    static QString formatCurrency(double amount, int decimals = 0, const QString& pais = {});
    static QString formatNumber(const QString& text);
    static bool isValidEmail(const QString& text);
    static QString capitalize(const QString& text);

    // Opens the support chat; falls back to copying its address.
    static QCoro::Task<> abrirLink(QPointer<QWidget> context);
    static QCoro::Task<> _copiarUrlAlPortapapeles(QString url, QPointer<QWidget> context);

    // The support chat address built from the settings.
    static QString supportChatUrl();

    // Only web, mail and the configured messaging app may be handed to the
    // system's link handler; anything else could start an arbitrary program.
    static bool isAllowedLinkScheme(const QUrl& url);

    // Digits grouped by three, rounded half away from zero to `decimals`.
    static QString formatGrouped(double amount, int decimals, QChar groupSeparator, QChar decimalSeparator);

    // Where snack bars go. Without a presenter they are only logged.
    using SnackBarPresenter = std::function<void(QWidget*, const SnackBarRequest&)>;
    static void setSnackBarPresenter(SnackBarPresenter presenter);

private:
    static void showSnackBar(QWidget* context, const SnackBarRequest& request);
};
