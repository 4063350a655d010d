/*
 * Offers two ways to choose a date: a calendar dialog limited to a range, and a sheet with a day
 * wheel and a month wheel. Each has a coroutine that opens it, waits for its result and turns an
 * invalid value into none. In the calendar, Qt's widget holds the chosen day, and the header and
 * day colours are refreshed from its signals. In the sheet, m_day and m_month hold the choice and
 * redraw brings the wheels into line with them. Today and the current year come from the
 * application's clock, not straight from the system.
 */
#include "widgets/date_pickers.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QTableView>
#include <QTextCharFormat>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/app_context.h"
#include "utils/clock.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/wheel_picker.h"

namespace {

int currentYear() { return AppContext::instance().clock().now().date().year(); }

// Century years are leap only when 400 divides them: 2000 is, 1900 is not, and 2024 passes by the
// first test.
bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The grid's keyboard cell keeps its day number when another month is shown
// by the arrows, and the focus frame drawn there read as a second "today".
// The chosen day's fill already shows where the keys are.
class SinMarcoDeFoco : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        // Leaving out this one element hides the frame; the rest goes on to the base style.
        if (element == PE_FrameFocusRect) return;
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

QPushButton* lightTextButton(const QString& text) {
    auto* button = new QPushButton(text);
    Theme::setVariant(button, QStringLiteral("calendarAction"));
    return button;
}

}  // namespace

// A month outside 1 to 12 falls through to 31, so callers must pass a valid one; the sheet clamps
// its month for that.
int daysInMonth(int month) {
    if (month == 2) return isLeap(currentYear()) ? 29 : 28;
    if (month == 4 || month == 6 || month == 9 || month == 11) return 30;
    return 31;
}

// ---- calendar dialog ----

CustomDatePickerDialog::CustomDatePickerDialog(QWidget* context, QDate initialDate, QDate firstDate, QDate lastDate)
    : ModalOverlay(context, Placement::Center) {
    setObjectName(QStringLiteral("CustomDatePickerDialog"));
    setPanelWidth(360);
    panel()->setStyleSheet(QStringLiteral("#modalPanel { background: white; border-radius: 4px; }"));
    // The locale is fixed, so day and month names are Spanish whatever the system's language.
    const QLocale spanish(QLocale::Spanish, QLocale::Spain);

    auto* head = new QFrame;
    head->setObjectName(QStringLiteral("dateHead"));
    Theme::setSurface(head, "pinkPage");
    auto* headLayout = new QVBoxLayout(head);
    headLayout->setContentsMargins(24, 16, 24, 16);
    auto* caption = new QLabel(QStringLiteral("SELECCIONAR FECHA"));
    caption->setFont(Theme::font(8.5, QFont::DemiBold));
    caption->setStyleSheet(QStringLiteral("color: black;"));
    m_header = new QLabel;
    m_header->setObjectName(QStringLiteral("dateHeader"));
    m_header->setFont(Theme::font(20, QFont::Medium));
    m_header->setStyleSheet(QStringLiteral("color: black;"));
    headLayout->addWidget(caption);
    headLayout->addWidget(m_header);
    panelLayout()->addWidget(head);

    m_calendar = new QCalendarWidget;
    m_calendar->setLocale(spanish);
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    m_calendar->setGridVisible(false);
    m_calendar->setDateRange(firstDate, lastDate);
    // std::clamp needs firstDate not to be after lastDate. An initial date outside the range moves
    // to the nearer end: with a last date of 31 December, 5 January of the next year opens on the
    // 31st.
    m_calendar->setSelectedDate(std::clamp(initialDate, firstDate, lastDate));
    // QCalendarWidget shows weekends in red unless their weekday format gives another colour.
    QTextCharFormat weekend;
    weekend.setForeground(Theme::text());
    m_calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    m_calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
    QTextCharFormat header;
    header.setForeground(Theme::mutedText());
    header.setBackground(Qt::white);
    m_calendar->setHeaderTextFormat(header);
    m_calendar->setMinimumHeight(280);
    // These children are found by the names Qt gives them inside the calendar. If one is not found
    // its block is skipped, and the calendar works with its usual look there.
    if (auto* grid = m_calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"))) {
        // QProxyStyle takes ownership of its base style, so it gets a fresh one of the same name,
        // not the application's own. setStyle does not take ownership, so the grid is made the
        // parent to delete the proxy.
        auto* estilo = new SinMarcoDeFoco(QStyleFactory::create(QApplication::style()->name()));
        estilo->setParent(grid);
        grid->setStyle(estilo);
    }
    if (auto* prev = m_calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth")))
        prev->setIcon(Theme::icon(QStringLiteral("chevron_left"), Qt::black, 22));
    if (auto* next = m_calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth")))
        next->setIcon(Theme::icon(QStringLiteral("chevron_right"), Qt::black, 22));
    // The year box opened from the header: the form fields' padding would cut its digits.
    if (auto* year = m_calendar->findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit"))) {
        year->setStyleSheet(QStringLiteral("QSpinBox { padding: 0px 4px; border-radius: 4px; }"));
        year->setMinimumWidth(year->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 36);
    }
    panelLayout()->addWidget(m_calendar);
    connect(m_calendar, &QCalendarWidget::selectionChanged, this, &CustomDatePickerDialog::refreshHeader);
    connect(m_calendar, &QCalendarWidget::currentPageChanged, this, &CustomDatePickerDialog::markDays);
    // The signal comes when the page changes, so the month shown at the start has to be marked by
    // hand.
    markDays(m_calendar->yearShown(), m_calendar->monthShown());
    // Enter or a double click on a day accepts it at once, without "Aceptar".
    connect(m_calendar, &QCalendarWidget::activated, this, [this](QDate date) { finish(date); });

    auto* row = new QHBoxLayout;
    row->setContentsMargins(12, 8, 12, 12);
    row->addStretch(1);
    m_cancel = lightTextButton(QStringLiteral("Cancelar"));
    m_ok = lightTextButton(QStringLiteral("Aceptar"));
    row->addWidget(m_cancel);
    row->addWidget(m_ok);
    panelLayout()->addLayout(row);
    connect(m_cancel, &QPushButton::clicked, this, [this] { finish({}); });
    connect(m_ok, &QPushButton::clicked, this, [this] { finish(m_calendar->selectedDate()); });
    // The days take the keys: arrows move the day, PageUp/PageDown the month
    // and Enter accepts.
    setInitialFocus(m_calendar);
    refreshHeader();
}

// The shown weeks: days outside the range she may choose from are pale, and
// today stands out in the accent, as a date picker shows them.
void CustomDatePickerDialog::markDays(int year, int month) {
    // The dates run from 7 days before the first of the month to 42 after it: for March 2025, from
    // 22 February to 12 April.
    const QDate first(year, month, 1);
    const QDate today = AppContext::instance().clock().now().date();
    QTextCharFormat closed;
    closed.setForeground(QColor(0xBD, 0xBD, 0xBD));
    QTextCharFormat plain;
    QTextCharFormat hoy;
    hoy.setForeground(Theme::accentStrong());
    hoy.setFontWeight(QFont::Bold);
    // Six weeks around the month cover every day the grid can show.
    for (QDate d = first.addDays(-7); d <= first.addDays(42); d = d.addDays(1)) {
        const bool out = d < m_calendar->minimumDate() || d > m_calendar->maximumDate();
        // The range is tested first, so today is pale too when it cannot be chosen. The plain
        // format sets no colour and leaves the weekday's in place.
        m_calendar->setDateTextFormat(d, out ? closed : d == today ? hoy : plain);
    }
}

void CustomDatePickerDialog::refreshHeader() {
    const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    QString text = spanish.toString(m_calendar->selectedDate(), QStringLiteral("ddd, d MMM"));
    // The locale gives lower-case names, so "lun, 3 mar" becomes "Lun, 3 mar". The test matters
    // because an invalid date gives an empty text, which has no first letter to change.
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    m_header->setText(text);
}

QCoro::Task<std::optional<QDate>> showCustomDatePicker(QWidget* context, QDate initialDate, QDate firstDate,
                                                       QDate lastDate) {
    // No context means no dialog: the caller gets none at once, the same as after a cancel.
    if (!context) co_return std::nullopt;
    auto* dialog = new CustomDatePickerDialog(context, initialDate, firstDate, lastDate);
    dialog->open();
    const QVariant value = co_await dialog->result();
    if (!value.isValid()) co_return std::nullopt;
    co_return value.toDate();
}

// ---- day and month sheet ----

const QStringList& DayMonthPickerSheet::monthNames() {
    static const QStringList names = {"Ene", "Feb", "Mar", "Abr", "May", "Jun",
                                      "Jul", "Ago", "Sep", "Oct", "Nov", "Dic"};
    return names;
}

// The clamps bound the day and the month apart from each other. The redraw at the end fits them
// together, so day 31 with month 2 opens on 28, or 29 in a leap year, and it also gives the day
// wheel its first entries.
DayMonthPickerSheet::DayMonthPickerSheet(QWidget* context, int day, int month)
    : BottomSheet(context, 250), m_day(std::clamp(day, 1, 31)), m_month(std::clamp(month, 1, 12)) {
    setObjectName(QStringLiteral("DayMonthPickerSheet"));
    setPanelWidth(480);
    auto* layout = panelLayout();
    layout->setContentsMargins(16, 12, 16, 16);
    auto* title = new QLabel(QStringLiteral("Selecciona día y mes"));
    title->setAlignment(Qt::AlignCenter);
    title->setFont(Theme::font(12, QFont::Bold));
    layout->addWidget(title);
    auto* wheels = new QHBoxLayout;
    m_dayWheel = new WheelPicker;
    m_dayWheel->setObjectName(QStringLiteral("dayWheel"));
    m_monthWheel = new WheelPicker;
    m_monthWheel->setObjectName(QStringLiteral("monthWheel"));
    m_monthWheel->setBold(true);
    m_monthWheel->setItems(monthNames());
    wheels->addWidget(m_dayWheel, 1);
    wheels->addWidget(m_monthWheel, 1);
    layout->addLayout(wheels, 1);
    auto* buttons = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Cancelar"));
    Theme::setVariant(m_cancel, QStringLiteral("sheetCancel"));
    m_accept = new QPushButton(QStringLiteral("Aceptar"));
    Theme::setVariant(m_accept, QStringLiteral("filled"));
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_accept);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(m_monthWheel, &WheelPicker::turned, this, &DayMonthPickerSheet::turnMonth);
    connect(m_dayWheel, &WheelPicker::turned, this, &DayMonthPickerSheet::turnDay);
    connect(m_cancel, &QPushButton::clicked, this, &DayMonthPickerSheet::cancelar);
    connect(m_accept, &QPushButton::clicked, this, &DayMonthPickerSheet::aceptar);
    redraw();
}

// The day is cut to the month's length before the wheels are touched, and the entries are set
// before the index that points into them. For day 31 in April the wheel gets 30 entries and index
// 29.
void DayMonthPickerSheet::redraw() {
    const int n = daysInMonth(m_month);
    if (m_day > n) m_day = n;
    QStringList days;
    for (int d = 1; d <= n; ++d) days << QString::number(d);
    m_dayWheel->setItems(days);
    m_dayWheel->setCurrentIndex(m_day - 1);
    m_monthWheel->setCurrentIndex(m_month - 1);
}

// Index 1 is February, so a chosen 31 drops to 28 or 29. The earlier day is not remembered:
// turning on to March leaves the shorter one.
void DayMonthPickerSheet::turnMonth(int index) {
    m_month = std::clamp(index + 1, 1, 12);
    m_day = std::min(m_day, daysInMonth(m_month));
    redraw();
}

// Index 14 is day 15. redraw limits the upper end alone, so the index must be 0 or more.
void DayMonthPickerSheet::turnDay(int index) {
    m_day = index + 1;
    redraw();
}

void DayMonthPickerSheet::aceptar() {
    const int n = daysInMonth(m_month);
    if (m_day > n) {
        SnackBar::error(this, QStringLiteral("El mes seleccionado solo tiene %1 días.").arg(n));
        return;
    }
    // The year is the one daysInMonth used for its count, so 29 February is offered, and makes a
    // valid date, in leap years.
    finish(QDate(currentYear(), m_month, m_day));
}

QCoro::Task<std::optional<QDate>> showDayMonthPicker(QWidget* context, int day, int month) {
    if (!context) co_return std::nullopt;
    auto* sheet = new DayMonthPickerSheet(context, day, month);
    sheet->open();
    const QVariant value = co_await sheet->result();
    if (!value.isValid()) co_return std::nullopt;
    co_return value.toDate();
}
