// The client forms' field rules and the birthday task date.
#include <QTimeZone>
#include <gtest/gtest.h>

#include "screens/clients/cliente_form.h"
#include "screens/clients/cliente_list_model.h"
#include "screens/clients/edit_client_screen.h"

namespace {

// Calls the static rules behind the client form, the client list and the edit screen directly,
// with no window or server. The phone cases pass the raw text through the mask and then hand the
// masked text to the validator. In the birthday cases the current time is an argument, so the
// results don't depend on the day the tests run. The remaining tests cover the initials shown for
// a client and the comparison of two birthdays.
TEST(ClienteFormRules, PhoneMaskAndValidator) {
    struct Case {
        const char* input;
        const char* pais;
        const char* masked;
        const char* error;
    };
    // The mask keeps digits only, cuts them to the country's length and then groups them. "(300)
    // 123-45678" has eleven digits, so MX drops the 8 and passes with ten; PE cuts 9876543210 to
    // nine. AR gets no grouping here.
    const Case cases[] = {
        {"", "CO", "", "Campo requerido"},
        {"3001234567", "CO", "300 123 4567", ""},
        {"30012", "CO", "300 12", "El número debe tener 10 dígitos"},
        {"300123456", "CO", "300 123 456", "El número debe tener 10 dígitos"},
        {"(300) 123-45678", "MX", "300 123 4567", ""},
        {"9876543210", "PE", "987 654 321", ""},
        {"12", "PE", "12", "El número debe tener 9 dígitos"},
        {"12 34 56 78 90 12", "AR", "123456789012", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClienteForm::formatPhoneNumber(c.input, c.pais), c.masked) << c.input << " " << c.pais;
        // The validator must count digits, not characters: "300 123 456" is eleven characters long
        // but has nine digits, so it fails for CO.
        EXPECT_EQ(ClienteForm::validatePhone(ClienteForm::formatPhoneNumber(c.input, c.pais), c.pais), c.error)
            << c.input;
    }
    // An empty result means no error.
    EXPECT_EQ(ClienteForm::validateRequired("   "), "");
    EXPECT_EQ(ClienteForm::validateEmail(""), "");
    EXPECT_EQ(ClienteForm::validateEmail("ana@correo"), "Por favor ingrese un email válido");
    // The same stored code gets a label per country, so CC reads DNI for PE.
    EXPECT_EQ(ClienteForm::getDocumentTypeLabel("PE", "CC"), "DNI");
    EXPECT_EQ(ClienteForm::birthdayText(QDateTime(QDate(1990, 3, 5), QTime(0, 0))), "5 de Marzo");
}

TEST(ClienteFormRules, BirthdayTaskIsTheNextOccurrence) {
    const QDateTime now(QDate(2025, 6, 15), QTime(10, 30), Qt::LocalTime);
    struct Case {
        QDate cumple;
        QDate expected;
    };
    // Only the day and month of the birthday count. 10 January 2030 is tried as 10 January 2025,
    // which is before now, so it moves to 2026.
    const Case cases[] = {
        {QDate(2025, 6, 20), QDate(2025, 6, 20)},  // ahead this year
        {QDate(1990, 6, 20), QDate(2025, 6, 20)},  // whatever year was picked
        {QDate(2025, 6, 15), QDate(2026, 6, 15)},  // today at midnight is already past
        {QDate(2030, 1, 10), QDate(2026, 1, 10)},  // a future year is not kept
        {QDate(2000, 2, 29), QDate(2026, 3, 1)},   // next year has no 29 February
    };
    for (const Case& c : cases) {
        const QDateTime got = ClienteForm::birthdayTaskDate(QDateTime(c.cumple, QTime(0, 0), Qt::LocalTime), now);
        EXPECT_EQ(got.date(), c.expected) << c.cumple.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(got.time(), QTime(0, 0));
    }
    // Leap year ahead: 29 February stays.
    EXPECT_EQ(ClienteForm::birthdayTaskDate(QDateTime(QDate(1996, 2, 29), QTime(0, 0)),
                                            QDateTime(QDate(2028, 1, 5), QTime(9, 0)))
                  .date(),
              QDate(2028, 2, 29));
    // A date-only birthday read back in UTC keeps its own day.
    EXPECT_EQ(ClienteForm::birthdayTaskDate(QDateTime(QDate(1990, 7, 1), QTime(0, 0), QTimeZone::utc()), now).date(),
              QDate(2025, 7, 1));
}

TEST(ClienteFormRules, InitialsByGrapheme) {
    // One initial comes from the first word and one from the last, in upper case: "ana maría" with
    // "gómez ruiz" gives A and R. Blank names count as empty and give "?".
    const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
        {{"ana maría", "gómez ruiz"}, "AR"}, {{"Lucía", ""}, "L"}, {{"", ""}, "?"}, {{"  ", " "}, "?"},
        {{"évelyn", "ñuñez"}, "ÉÑ"},
    };
    for (const auto& [name, initials] : cases) {
        Cliente c;
        c.nombres = QString::fromUtf8(name.first);
        c.apellidos = QString::fromUtf8(name.second);
        EXPECT_EQ(ClienteListModel::initialsFor(c), QString::fromUtf8(initials)) << name.first;
    }
    Cliente decomposed;  // "e" + combining acute: one grapheme
    decomposed.nombres = QStringLiteral("e\u0301va");
    // Taking one QChar would lose the accent, which is a second code unit.
    EXPECT_EQ(ClienteListModel::initialsFor(decomposed), QStringLiteral("E\u0301"));
    EXPECT_EQ(ClienteListModel::nombreCompleto(Cliente{}), "Sin nombre");
}

TEST(ClienteFormRules, SameDayMonthIgnoresTheYear) {
    const QDateTime a(QDate(1990, 4, 2), QTime(0, 0));
    // Two missing birthdays are equal, but a missing one differs from a set one.
    EXPECT_TRUE(EditClientScreen::sameDayMonth(std::nullopt, std::nullopt));
    EXPECT_FALSE(EditClientScreen::sameDayMonth(a, std::nullopt));
    EXPECT_TRUE(EditClientScreen::sameDayMonth(a, QDateTime(QDate(2025, 4, 2), QTime(0, 0))));
    EXPECT_FALSE(EditClientScreen::sameDayMonth(a, QDateTime(QDate(1990, 4, 3), QTime(0, 0))));
}

}  // namespace
