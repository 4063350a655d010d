/*
 * Formats money, checks e-mails and links, and opens the support chat with the clipboard as
 * fallback. formatCurrency picks the country's symbol and separators and leaves rounding and
 * grouping to formatGrouped. abrirLink tries the system's handler and, when that does not work,
 * awaits _copiarUrlAlPortapapeles, whose snack bar offers to open the address again. Messages go
 * through showSnackBar to the one presenter installed by setSnackBarPresenter, which should be set
 * before a screen needs to show any.
 */
#include "utils/utils.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QRegularExpression>
#include <cmath>
#include <limits>
#include <exception>

#include "config/settings.h"
#include "platform/app_context.h"
#include "platform/link_opener.h"
#include "providers/pais_provider.h"
#include "utils/money.h"
#include "utils/pais.h"

namespace {

// Held inside a function so it exists on first use, whatever the order in which static objects are
// built. Setting and showing share it without a lock.
Utils::SnackBarPresenter& presenter() {
    static Utils::SnackBarPresenter p;
    return p;
}

// Rethrowing is the way to get at the type behind an exception_ptr. A null pointer, or something
// not derived from std::exception, ends in the generic text.
QString utilsErrorText(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("error desconocido");
}

// Opens in the system's handler; a refused scheme counts as a failure that
// throws, like a handler that cannot be started.
bool openExternal(const QUrl& url) {
    if (!Utils::isAllowedLinkScheme(url)) throw std::runtime_error("esquema de enlace no permitido");
    return AppContext::instance().linkOpener().open(url);
}

}  // namespace

QString Utils::formatGrouped(double amount, int decimals, QChar groupSeparator, QChar decimalSeparator) {
    // Infinity and NaN have no digits to group and leave before the scaling.
    if (!std::isfinite(amount)) return QString::number(amount);
    decimals = std::max(0, decimals);
    const double scale = std::pow(10.0, decimals);
    // Halves round away from zero, by the money rule (1.005 shows 1.01).
    const double scaled = Money::redondearEscalado(std::fabs(amount) * scale);
    // Decided after rounding, so -0.001 with 2 decimals shows zero without a minus.
    const bool negative = amount < 0 && scaled != 0;

    QString digits = QString::number(scaled, 'f', 0);
    // Leaves at least one digit before the decimal mark: 0.05 with 2 decimals scales to "5", is
    // padded to "005" and splits into "0" and "05".
    if (digits.size() <= decimals) digits = QString(decimals - digits.size() + 1, u'0') + digits;
    const QString intPart = digits.left(digits.size() - decimals);
    const QString fracPart = digits.right(decimals);

    QString grouped;
    grouped.reserve(intPart.size() + intPart.size() / 3 + decimals + 2);
    // Length of the short first group. Seven digits give 1, so separators go before positions 1
    // and 4; six give 0, and the test i > 0 keeps a separator from coming first.
    const int lead = intPart.size() % 3;
    for (int i = 0; i < intPart.size(); ++i) {
        if (i > 0 && (i - lead) % 3 == 0) grouped += groupSeparator;
        grouped += intPart.at(i);
    }
    if (decimals > 0) {
        grouped += decimalSeparator;
        grouped += fracPart;
    }
    return negative ? u'-' + grouped : grouped;
}

QString Utils::formatCurrency(double amount, int decimals, const QString& pais) {
    const QString country = pais.isEmpty() ? PaisProvider::instance().pais() : pais;
    // An unknown code takes Colombia's symbol and separators, with the sign first.
    const Pais* known = Pais::buscar(country);
    const Pais& formato = known ? *known : Pais::colombia();
    const QString& symbol = formato.simboloMoneda;
    const QChar group = formato.separadorMiles;
    const QChar decimal = formato.separadorDecimal;
    // formatGrouped already carries the minus, so putting the symbol in front leaves the sign
    // after it. Only whole amounts of such countries take this form.
    if (known && known->signoTrasSimbolo && decimals == 0) return symbol + formatGrouped(amount, 0, group, decimal);
    const QString number = formatGrouped(amount, decimals, group, decimal);
    if (number.startsWith(u'-')) return u'-' + symbol + number.mid(1);
    return symbol + number;
}

QString Utils::formatNumber(const QString& text) {
    // Spaces go only around "S/", and marks go wherever they stand: "S/ 1,250" gives "1250". A
    // decimal mark is dropped like a thousands mark, so this suits whole amounts.
    static const QRegularExpression pattern(QStringLiteral(R"((\s*S/\.?\s*|[\$.,+-]))"));
    QString out = text;
    out.remove(pattern);
    return out.isEmpty() ? QStringLiteral("0") : out;
}

bool Utils::isValidEmail(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(R"(^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,}$)"));
    // "$" alone would also match before a final line feed.
    return pattern.match(text).hasMatch() && !text.endsWith(u'\n');
}

QString Utils::capitalize(const QString& text) {
    if (text.isEmpty()) return text;
    // The rest is lowered too: "ANA MARIA" becomes "Ana maria".
    return text.left(1).toUpper() + text.mid(1).toLower();
}

QString Utils::supportChatUrl() {
    const Settings& s = Settings::instance();
    // A copy, because replace() changes the string in place.
    QString form = s.supportChatLinkForm;
    return form.replace(QStringLiteral("{phone}"), s.supportPhone);
}

bool Utils::isAllowedLinkScheme(const QUrl& url) {
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))
        return true;
    const QString messaging = Settings::instance().messagingScheme.trimmed().toLower();
    // A relative address can be valid with an empty scheme, so an empty setting must not be
    // compared: the two would match.
    return !messaging.isEmpty() && scheme == messaging;
}

// An empty function brings back logging only.
void Utils::setSnackBarPresenter(SnackBarPresenter p) { presenter() = std::move(p); }

void Utils::showSnackBar(QWidget* context, const SnackBarRequest& request) {
    if (presenter()) {
        presenter()(context, request);
        return;
    }
    qDebug().noquote() << "[Utils] aviso:" << request.text;
}

// The widget may be destroyed while the task is under way, hence the QPointer and the test before
// each message.
QCoro::Task<> Utils::abrirLink(QPointer<QWidget> context) {
    const QString address = supportChatUrl();
    const QUrl url(address);
    // Carries the decision out of the handlers, because C++ does not allow co_await inside a catch
    // block.
    bool copy = false;
    try {
        LinkOpener& opener = AppContext::instance().linkOpener();
        if (isAllowedLinkScheme(url) && opener.canOpen(url)) {
            try {
                // A handler that does not start is a failure too.
                if (!openExternal(url)) copy = true;
            } catch (...) {
                // No in-app web view in this program: the copy is the last resort.
                copy = true;
            }
        } else {
            copy = true;
        }
    } catch (...) {
        const QString message = utilsErrorText(std::current_exception());
        if (context) {
            SnackBarRequest r;
            r.text = QStringLiteral("Error al abrir el enlace: ") + message;
            r.background = kErrorColor;
            r.durationMs = 3000;
            showSnackBar(context, r);
        }
        co_return;
    }
    if (copy) co_await _copiarUrlAlPortapapeles(address, context);
}

// Both parameters are taken by value so that the coroutine's frame owns them.
QCoro::Task<> Utils::_copiarUrlAlPortapapeles(QString url, QPointer<QWidget> context) {
    try {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard) throw std::runtime_error("portapapeles no disponible");
        clipboard->setText(url);
        if (context) {
            SnackBarRequest r;
            r.text = QStringLiteral("URL copiada al portapapeles: ") + url;
            r.background = kWarningColor;
            r.textColor = Qt::black;
            r.durationMs = 3000;
            r.actionLabel = QStringLiteral("Abrir");
            // Runs when the button is pressed, long after this coroutine has ended, so it captures
            // copies. Exceptions stop here and do not reach the snack bar's code.
            r.action = [url, context]() {
                try {
                    openExternal(QUrl(url));
                } catch (...) {
                    if (!context) return;
                    SnackBarRequest again;
                    again.text = QStringLiteral("No se pudo abrir el enlace. Copia la URL y ábrela manualmente.");
                    again.background = kWarningColor;
                    again.durationMs = 10000;
                    showSnackBar(context, again);
                }
            };
            showSnackBar(context, r);
        }
    } catch (...) {
        const QString message = utilsErrorText(std::current_exception());
        if (context) {
            SnackBarRequest r;
            r.text = QStringLiteral("Error al copiar URL: ") + message;
            r.background = kErrorColor;
            r.durationMs = 3000;
            showSnackBar(context, r);
        }
    }
    // The one coroutine keyword in this body; without it the function would not compile as a
    // coroutine returning a Task.
    co_return;
}
