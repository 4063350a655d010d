// Every text colour of the theme against what it is drawn on reads at 4.5:1
// or better, so no label, button or message is too pale to read.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QRegularExpression>
#include <cmath>

#include "widgets/snack_bar.h"
#include "widgets/theme.h"

namespace {

double luminance(const QColor& c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A colour of the sheet laid over `under` (rgba() text is blended).
std::optional<QColor> colourOf(QString value, const QColor& under) {
    value = value.trimmed();
    static const QRegularExpression rgba(QStringLiteral(R"(^rgba\((\d+),\s*(\d+),\s*(\d+),\s*([\d.]+)\)$)"));
    if (const auto m = rgba.match(value); m.hasMatch()) {
        double alpha = m.captured(4).toDouble();
        if (alpha > 1) alpha /= 255;
        const auto mix = [&](int c, int u) { return int(std::lround(c * alpha + u * (1 - alpha))); };
        return QColor(mix(m.captured(1).toInt(), under.red()), mix(m.captured(2).toInt(), under.green()),
                      mix(m.captured(3).toInt(), under.blue()));
    }
    if (value == QLatin1String("transparent") || !QColor::isValidColorName(value)) return std::nullopt;
    return QColor::fromString(value);
}

QString property(const QString& body, const char* name) {
    const QRegularExpression re(QStringLiteral(R"((?:^|[;{\s])%1:\s*([^;]+);)").arg(QLatin1String(name)));
    const auto m = re.match(body);
    return m.hasMatch() ? m.captured(1) : QString();
}

}  // namespace

TEST(ThemeContrast, EveryTextColourOfTheSheetReadsOnWhatItIsDrawnOn) {
    // Labels without a fill of their own sit on the pages' white or light
    // pink. A disabled control may be fainter: nothing there is to be read
    // as an answer.
    const QList<QColor> pages = {QColor(Qt::white), Theme::lightPink(), Theme::background()};
    static const QRegularExpression rule(QStringLiteral(R"(([^{}]+)\{([^}]*)\})"));
    int checked = 0;
    auto it = rule.globalMatch(Theme::styleSheet());
    while (it.hasNext()) {
        const auto m = it.next();
        const QString selector = m.captured(1).simplified();
        const QString body = m.captured(2);
        const QString text = property(body, "color");
        if (text.isEmpty() || selector.contains(QLatin1String(":disabled"))) continue;
        const QString fill = property(body, "background");
        const std::optional<QColor> own = fill.isEmpty() ? std::nullopt : colourOf(fill, Qt::white);
        for (const QColor& under : own ? QList<QColor>{*own} : pages) {
            const std::optional<QColor> ink = colourOf(text, under);
            if (!ink) continue;
            ++checked;
            EXPECT_GE(contrast(*ink, under), 4.5)
                << selector.toStdString() << ": " << text.toStdString() << " on " << under.name().toStdString();
        }
        // Selected text in a field is drawn on the selection colour.
        const QString selection = property(body, "selection-background-color");
        const QString selected = property(body, "selection-color");
        if (!selection.isEmpty() && !selected.isEmpty()) {
            EXPECT_GE(contrast(*colourOf(selected, Qt::white), *colourOf(selection, Qt::white)), 4.5)
                << selector.toStdString() << ": selection";
        }
    }
    EXPECT_GT(checked, 20);  // the sheet was read at all
}

TEST(ThemeContrast, MessagesAndAccentTextReadOnTheirFills) {
    struct Pair {
        const char* what;
        QColor ink, under;
    };
    const Pair pairs[] = {
        {"success message", Qt::white, SnackBar::colorFor(SnackKind::Success)},
        {"error message", Qt::white, SnackBar::colorFor(SnackKind::Error)},
        {"plain message", Qt::white, SnackBar::colorFor(SnackKind::Standard)},
        {"warning message", Theme::text(), SnackBar::colorFor(SnackKind::Warning)},
        {"accent text on white", Theme::accentStrong(), Qt::white},
        {"accent text on light pink", Theme::accentStrong(), Theme::lightPink()},
        {"accent text on the selected row", Theme::accentStrong(), Theme::selectedRow()},
        {"white on the accent", Qt::white, Theme::accentStrong()},
        {"green text on white", Theme::successStrong(), Qt::white},
    };
    for (const Pair& p : pairs) EXPECT_GE(contrast(p.ink, p.under), 4.5) << p.what;
}

// The pairs the screens draw themselves, outside the sheet: each as the
// screen paints it, against what is under it.
TEST(ThemeContrast, WhatTheScreensPaintReadsOnItsBackground) {
    const auto tinted = [](QColor c, double alpha) {
        return QColor(int(std::lround(c.red() * alpha + 255 * (1 - alpha))),
                      int(std::lround(c.green() * alpha + 255 * (1 - alpha))),
                      int(std::lround(c.blue() * alpha + 255 * (1 - alpha))));
    };
    struct Pair {
        const char* what;
        QColor ink, under;
    };
    const Pair pairs[] = {
        {"initials on a client or prospect card", Qt::white, Theme::initialsTile()},
        {"initials of an agenda card on the light pink", Theme::purpleText(), Theme::lightPink()},
        {"\"Total Abonos\" of the client's totals", Theme::accentStrong(), Qt::white},
        {"\"Saldo\" owed", Theme::purpleText(), Qt::white},
        {"\"Saldo\" settled", Theme::successStrong(), Qt::white},
        {"labels of an order card and detail", Theme::mutedText(), Qt::white},
        {"the product history's footnote", Theme::mutedText(), Qt::white},
        {"\"Ver ventas por mes\" on the sales card's lightest stop", Qt::white, QColor(0xB9, 0x4A, 0x64)},
        {"\"Recordatorio activado\" on its chip", Theme::purpleText(), tinted(Theme::purpleText(), 0.14)},
        {"\"Fecha\" of the instalment form's date tile", Theme::strongText(), QColor(0xEE, 0xEE, 0xEE)},
        {"the same tile under the pointer", Theme::strongText(), QColor(0xE0, 0xE0, 0xE0)},
        {"purple amounts and headings on the light pink", Theme::purpleText(), Theme::lightPink()},
        {"purple amounts on a selected row", Theme::purpleText(), Theme::selectedRow()},
        {"the \"+\" of the catalogue and the orders", Qt::white, QColor(0xC9, 0x30, 0x5F)},
        {"the same \"+\" under the pointer", Qt::white, QColor(0xB0, 0x2A, 0x53)},
    };
    for (const Pair& p : pairs) EXPECT_GE(contrast(p.ink, p.under), 4.5) << p.what;

    // A field's hint before she types, as the application's palette has it.
    Theme::install();
    const QColor placeholder = QApplication::palette().color(QPalette::PlaceholderText);
    for (const QColor& under : {QColor(Qt::white), Theme::lightPink()})
        EXPECT_GE(contrast(placeholder, under), 4.5) << "placeholder on " << under.name().toStdString();
}
