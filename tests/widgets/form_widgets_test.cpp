// The kit's form pieces in both of their looks: the field, its password eye
// and the busy button.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QScrollArea>
#include <QVBoxLayout>

#include "my_app.h"
#include "widgets/busy_button.h"
#include "widgets/form_column.h"
#include "widgets/form_field.h"
#include "widgets/prefijo_pais.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"
#include "widgets/widget_test_support.h"

using namespace widgettest;

namespace {

class FormPiecesTest : public ::testing::Test {
protected:
    void SetUp() override { MyApp::applyLocaleAndTheme(); }
};

// Pixels of clear colour (a flag's), which a disabled grey box has none of.
int colouredPixels(QWidget* w) {
    const QImage image = w->grab().toImage();
    // Grey has a saturation of 0 and a pure colour 255, so the limit of 120 keeps out greys and
    // pale edges. The comparison adds 1 for a pixel above it.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += QColor(image.pixel(x, y)).hsvSaturation() > 120;
    return n;
}

// Relies on the order of a field's labels, the caption first and the error line last. A label
// added to FormField after the error line would be returned in its place.
QLabel* errorLabelOf(FormField* field) { return field->findChildren<QLabel*>().last(); }

TEST_F(FormPiecesTest, FieldLooksAndErrors) {
    auto window = makeWindow(400, 300);
    auto* standard = new FormField(
        QStringLiteral("Correo"),
        [](const QString& v) { return v.contains('@') ? QString() : QStringLiteral("Correo inválido"); }, window.get());
    // With a null input the field has a line edit of its own. The combo box below is wrapped as it
    // is: there edit() is null and text() empty, so callers have to go through input().
    auto* plain = new FormField(FormField::Look::Plain, QStringLiteral("Banco"), nullptr, window.get());
    auto* combo = new QComboBox;
    auto* wrapped = new FormField(FormField::Look::Plain, QStringLiteral("Tipo"), combo, window.get());

    EXPECT_EQ(standard->edit()->minimumHeight(), 40);
    EXPECT_EQ(plain->edit()->minimumHeight(), 0);
    EXPECT_EQ(standard->edit()->accessibleName(), "Correo");
    EXPECT_EQ(wrapped->input(), combo);
    EXPECT_EQ(wrapped->edit(), nullptr);
    EXPECT_EQ(wrapped->text(), "");
    // The standard look sets its error line in the theme's font of size 9; the plain look must
    // differ from that.
    EXPECT_EQ(errorLabelOf(standard)->font().pointSizeF(), Theme::font(9).pointSizeF());
    EXPECT_NE(errorLabelOf(plain)->font().pointSizeF(), Theme::font(9).pointSizeF());

    // A validated field checks itself as it is typed in.
    QTest::keyClicks(standard->edit(), "ana");
    EXPECT_EQ(standard->errorText(), "Correo inválido");
    QTest::keyClicks(standard->edit(), "@x.co");
    EXPECT_EQ(standard->errorText(), "");
    // Set by the screen, a message goes as soon as she corrects the field,
    // and not when the screen sets a value itself.
    plain->setError(QStringLiteral("Por favor ingrese el nombre del banco"));
    // QLineEdit emits textEdited for keys but not for setText, and the field draws the same line:
    // setText leaves the message, while one typed letter clears it, as there is no validator to
    // ask.
    plain->setText(QStringLiteral("Banco"));
    EXPECT_EQ(plain->errorText(), "Por favor ingrese el nombre del banco");
    QTest::keyClicks(plain->edit(), "B");
    EXPECT_EQ(plain->errorText(), "");

    // The emptied field fails for want of an @. The plain one has no validator and passes both
    // times, so the standard one decides the two results.
    standard->setText({});
    EXPECT_FALSE(FormField::validateAll({standard, plain}));
    EXPECT_EQ(standard->errorText(), "Correo inválido");
    standard->setText(QStringLiteral("a@b.co"));
    EXPECT_TRUE(FormField::validateAll({standard, plain}));
}

TEST_F(FormPiecesTest, PasswordEyeOfEachLook) {
    // QIcon has no comparison of its own, so both are rendered at 20 pixels and compared as
    // images.
    const auto same = [](const QIcon& a, const QIcon& b) { return a.pixmap(20).toImage() == b.pixmap(20).toImage(); };
    struct Case {
        FormField::Eye eye;
        QIcon whileHidden, whileShown;
        QString tooltip;
    };
    // The two eyes use the same pair of pictures the opposite way round. OffersToShow draws what a
    // press would do, so hidden text has the visibility icon; ShowsState draws how things are, so
    // hidden text has visibility_off.
    const Case cases[] = {
        {FormField::Eye::OffersToShow, Theme::icon("visibility", Theme::purple(), 20),
         Theme::icon("visibility_off", Theme::purple(), 20), "Mostrar u ocultar"},
        {FormField::Eye::ShowsState, Theme::icon("visibility_off", Theme::iconGrey(), 20),
         Theme::icon("visibility", Theme::iconGrey(), 20), ""},
    };
    for (const Case& c : cases) {
        FormField field(FormField::Look::Plain, QStringLiteral("Contraseña"));
        field.makePassword(c.eye);
        EXPECT_TRUE(field.isObscured());
        EXPECT_TRUE(same(field.eyeAction()->icon(), c.whileHidden));
        EXPECT_EQ(field.eyeAction()->toolTip(), c.tooltip);
        // A trigger flips the echo mode and the icon together; the second one below has to bring
        // back the first state in full.
        field.eyeAction()->trigger();
        EXPECT_EQ(field.edit()->echoMode(), QLineEdit::Normal);
        EXPECT_TRUE(same(field.eyeAction()->icon(), c.whileShown));
        field.eyeAction()->trigger();
        EXPECT_TRUE(field.isObscured());
        EXPECT_TRUE(same(field.eyeAction()->icon(), c.whileHidden));
    }
}

TEST_F(FormPiecesTest, BusyButtonOfEachLook) {
    struct Case {
        BusyButton::Look look;
        bool textWhileBusy;
        bool buttonShownWhileBusy;
        int minimumHeight;
    };
    // Both looks keep the label while busy. They differ in that SpinnerInPlace hides the whole
    // button, and in their least height.
    const Case cases[] = {
        {BusyButton::Look::SpinnerOnButton, true, true, 44},
        {BusyButton::Look::SpinnerInPlace, true, false, 50},
    };
    for (const Case& c : cases) {
        auto window = makeWindow(400, 200);
        auto* busy = new BusyButton(c.look, QStringLiteral("Guardar"), QStringLiteral("filled"), window.get());
        busy->resize(300, 60);
        busy->show();
        processEvents();
        // Made before the click, since a spy records just what is emitted after it. The click
        // lands on the inner button and must come out once as BusyButton's own signal.
        QSignalSpy clicks(busy, &BusyButton::clicked);
        busy->button()->click();
        EXPECT_EQ(clicks.count(), 1);
        EXPECT_GE(busy->button()->minimumHeight(), c.minimumHeight);
        auto* spinner = busy->findChild<Spinner*>();
        ASSERT_NE(spinner, nullptr);
        EXPECT_FALSE(spinner->isVisible());

        busy->setBusy(true);
        EXPECT_TRUE(busy->isBusy());
        // Disabled in both looks, so a second click during the wait sends nothing.
        EXPECT_FALSE(busy->button()->isEnabled());
        EXPECT_TRUE(spinner->isVisible());
        EXPECT_EQ(busy->button()->text(), c.textWhileBusy ? "Guardar" : "");
        EXPECT_EQ(busy->button()->isVisible(), c.buttonShownWhileBusy);
        if (c.buttonShownWhileBusy) {
            // The spinner turns beside the label, not over it.
            const int label = busy->button()->fontMetrics().horizontalAdvance(QStringLiteral("Guardar"));
            // The label is centred, so it starts at half of what the width leaves over: in a
            // button 300 wide with a label of 60, at 120, and the spinner has to end by there.
            EXPECT_LE(spinner->geometry().right(), (busy->button()->width() - label) / 2);
        }

        busy->setBusy(false);
        EXPECT_TRUE(busy->button()->isEnabled());
        EXPECT_TRUE(busy->button()->isVisible());
        EXPECT_EQ(busy->button()->text(), "Guardar");
        EXPECT_FALSE(spinner->isVisible());
    }
}

// A form page's column: at most its one width, and a plain label over an
// input looks like every field label; other texts keep their own look.
TEST_F(FormPiecesTest, FormColumnWidthAndFieldLabels) {
    // A wide window, so that the column's limit and not a lack of room holds the combo box back.
    auto window = makeWindow(1600, 600);
    const FormColumn page = makeFormColumn();
    auto* label = new QLabel(QStringLiteral("Tipo"));
    auto* combo = new QComboBox;
    auto* note = new QLabel(QStringLiteral("Un texto"));
    auto* error = new QLabel(QStringLiteral("Falta"));
    Theme::setRole(error, "error");
    auto* field = new FormField(QStringLiteral("Nombre"));
    // The order makes the cases: label stands right before an input and gets the fieldLabel role,
    // note stands before another label and gets none, and error stands before a field but keeps
    // the role it already has.
    for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(combo), static_cast<QWidget*>(note),
                       static_cast<QWidget*>(error), static_cast<QWidget*>(field)})
        page.form->addWidget(w);
    auto* layout = new QVBoxLayout(window.get());
    layout->addWidget(page.scroll);
    window->show();
    processEvents();
    EXPECT_LE(combo->width(), kFormColumnWidth);
    EXPECT_EQ(label->property("role").toString(), QStringLiteral("fieldLabel"));
    // An invalid property means the role was never set, which is stricter than an empty one.
    EXPECT_FALSE(note->property("role").isValid());
    EXPECT_EQ(error->property("role").toString(), QStringLiteral("error"));
    const QLabel* fieldLabel = field->findChildren<QLabel*>().first();
    EXPECT_EQ(label->palette().color(QPalette::WindowText), fieldLabel->palette().color(QPalette::WindowText));
}

// The phone row's country: its flag in colour and its dial code; a country
// the form does not know leaves the frame empty.
TEST_F(FormPiecesTest, CountryPrefixShowsTheFlagInColour) {
    auto window = makeWindow(300, 80);
    auto* box = new PrefijoPais(window.get());
    box->resize(150, 40);
    const struct {
        const char* pais;
        const char* prefijo;
    } casos[] = {{"CO", "+57"}, {"MX", "+52"}, {"PE", "+51"}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.pais);
        box->setPais(QString::fromLatin1(caso.pais));
        EXPECT_EQ(box->prefijo(), caso.prefijo);
        EXPECT_EQ(box->accessibleName(), caso.prefijo);
        EXPECT_TRUE(box->isEnabled());
        // More than 40 strongly coloured pixels are asked for, so that a stray one is not taken
        // for a flag.
        EXPECT_GT(colouredPixels(box), 40);
    }
    box->vaciar();
    // Clearing has to take the flag away along with the code, and the frame that stays must have
    // no strong colour of its own.
    EXPECT_EQ(box->prefijo(), "");
    EXPECT_EQ(colouredPixels(box), 0);
}

}  // namespace
