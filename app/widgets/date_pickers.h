#pragma once

#include <QCoroTask>
#include <QDate>
#include <optional>

#include "widgets/bottom_sheet.h"
#include "widgets/modal_overlay.h"

class QCalendarWidget;
class QLabel;
class QPushButton;
class WheelPicker;

// The calendar date dialog in the application's light colours. Answers the
// chosen date, or none when cancelled or dismissed.
QCoro::Task<std::optional<QDate>> showCustomDatePicker(QWidget* context, QDate initialDate, QDate firstDate,
                                                       QDate lastDate);

// The day-and-month wheels sheet. Answers the date (current year, chosen
// month and day), or none when closed without "Aceptar".
QCoro::Task<std::optional<QDate>> showDayMonthPicker(QWidget* context, int day, int month);

// Days of `month` (1 to 12) in the current year of the app clock.
int daysInMonth(int month);

class CustomDatePickerDialog : public ModalOverlay {
    Q_OBJECT
public:
    CustomDatePickerDialog(QWidget* context, QDate initialDate, QDate firstDate, QDate lastDate);
    QCalendarWidget* calendar() const { return m_calendar; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void refreshHeader();
    void markDays(int year, int month);
    QCalendarWidget* m_calendar;
    QLabel* m_header;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

class DayMonthPickerSheet : public BottomSheet {
    Q_OBJECT
public:
    DayMonthPickerSheet(QWidget* context, int day, int month);

    int selectedDay() const { return m_day; }
    WheelPicker* dayWheel() const { return m_dayWheel; }
    QPushButton* acceptButton() const { return m_accept; }
    QPushButton* cancelButton() const { return m_cancel; }

    // Turning a wheel to entry `index` (0-based).
    void turnMonth(int index);
    void turnDay(int index);
    void aceptar();
    void cancelar() { finish({}); }

    static const QStringList& monthNames();

private:
    void redraw();

    int m_day;
    int m_month;
    WheelPicker* m_dayWheel;
    WheelPicker* m_monthWheel;
    QPushButton* m_accept;
    QPushButton* m_cancel;
};
