/*
 * Lets the user turn the "2 + 2 + 2" follow-up on or off and stores the choice. The constructor
 * builds a progress page and a form page, then starts cargar(), which shows the form once both
 * stored values have been read. The radio buttons write m_seguimiento through their toggled
 * signals, and guardar() stores it together with the home design read earlier, then opens a new
 * home screen.
 */
#include "screens/config/config_screen.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "navigator.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_registry.h"
#include "services/storage_service.h"
#include "utils/log.h"
#include "widgets/app_bar.h"
#include "widgets/card.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

namespace {

// Registers the factory during static initialization; the constant exists only to run that call.
[[maybe_unused]] const bool configScreenRegistered =
    ScreenRegistry::registerScreen(QStringLiteral("ConfigScreen"), [] { return new ConfigScreen; });

// An option tile: tapping the tile or its radio button selects it.
class OptionTile : public QFrame {
public:
    // Adding the radio to the tile's layout makes the tile its Qt parent, which then deletes it.
    OptionTile(QRadioButton* radio) : m_radio(radio) {
        setObjectName(QStringLiteral("optionTile"));
        setCursor(Qt::PointingHandCursor);
        Theme::setSurface(this, "pink");
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->addWidget(radio);
    }

protected:
    // Only ever checks, so tapping the selected tile again does not clear the choice.
    void mouseReleaseEvent(QMouseEvent*) override { m_radio->setChecked(true); }

private:
    QRadioButton* m_radio;
};

}  // namespace

ConfigScreen::ConfigScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ConfigScreen"));
    m_stack = new QStackedLayout(this);
    auto* progress = new QWidget;
    auto* progressLayout = new QVBoxLayout(progress);
    progressLayout->addWidget(new Spinner(40), 0, Qt::AlignCenter);
    // Page 0, which shows until cargar() switches to page 1. The order of the addWidget() calls
    // sets these numbers.
    m_stack->addWidget(progress);

    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new AppBar(QStringLiteral("Configuraciones"));
    connect(bar, &AppBar::backRequested, this, &ConfigScreen::volver);
    layout->addWidget(bar);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(24, 24, 24, 24);
    body->setSpacing(20);
    auto* card = new Card;
    auto* heading = new QLabel(QStringLiteral("Seguimiento 2 + 2 + 2"));
    heading->setFont(Theme::font(13, QFont::DemiBold));
    Theme::setRole(heading, "heading");
    auto* hint = new QLabel(QStringLiteral("Selecciona si deseas activar el seguimiento 2 + 2 + 2"));
    hint->setWordWrap(true);
    hint->setProperty("role", "muted");
    card->body()->addWidget(heading);
    card->body()->addWidget(hint);
    m_activado = new QRadioButton(QStringLiteral("Activado"));
    m_desactivado = new QRadioButton(QStringLiteral("Desactivado"));
    // Radio buttons exclude each other by themselves only under the same parent, and here each
    // sits in its own tile. Without the group both could be checked at once.
    auto* group = new QButtonGroup(this);
    group->addButton(m_activado);
    group->addButton(m_desactivado);
    auto* options = new QHBoxLayout;
    options->setSpacing(12);
    options->addWidget(new OptionTile(m_activado), 1);
    options->addWidget(new OptionTile(m_desactivado), 1);
    card->body()->addLayout(options);
    body->addWidget(card);
    m_guardar = new QPushButton(QStringLiteral("Guardar"));
    m_guardar->setObjectName(QStringLiteral("configGuardar"));
    Theme::setVariant(m_guardar, QStringLiteral("filled"));
    m_guardar->setMinimumHeight(46);
    body->addWidget(m_guardar);
    body->addStretch(1);
    layout->addLayout(body, 1);
    m_stack->addWidget(page);

    // A switch makes both buttons emit toggled. Each handler acts only on being turned on, so the
    // result does not depend on which signal comes first.
    connect(m_activado, &QRadioButton::toggled, this, [this](bool on) {
        if (on) m_seguimiento = true;
    });
    connect(m_desactivado, &QRadioButton::toggled, this, [this](bool on) {
        if (on) m_seguimiento = false;
    });
    connect(m_guardar, &QPushButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al guardar la configuración: "), guardar()); });
    // Has to come last: cargar() may run as far as its first wait right here, and it relies on the
    // pages and the toggled connections.
    runAction(this, QString(), cargar());
}

// Checks the radio instead of writing the field; the toggled handler then updates m_seguimiento,
// so the two stay in step.
void ConfigScreen::setSeguimiento(bool value) { (value ? m_activado : m_desactivado)->setChecked(true); }

QCoro::Task<> ConfigScreen::cargar() {
    ScreenGuard guard(this);
    // Both values wait in locals until the two reads have succeeded, so a failure halfway changes
    // no member.
    std::optional<QString> design;
    bool seguimiento = true;
    try {
        design = co_await StorageService::getHomeSelected();
        seguimiento = co_await StorageService::getSeguimientoTriple2();
    } catch (const std::exception& e) {
        // Stays on the progress page.
        qCDebug(lcUi).noquote() << "no se pudo leer:" << e.what();
        co_return;
    }
    if (!guard) co_return;
    // Without a stored design, "modern" is used, and guardar() will write that value back.
    m_homeDesign = design.value_or(QStringLiteral("modern"));
    setSeguimiento(seguimiento);
    m_loading = false;
    m_stack->setCurrentIndex(1);
}

QCoro::Task<> ConfigScreen::guardar() {
    ScreenGuard guard(this);
    // The design is set only at the end of cargar(), so nothing can be stored before the current
    // settings are known.
    if (!m_homeDesign) co_return;
    // Copied before the first wait: both writes use the values from the moment of the press and
    // need no member, even if the screen is destroyed between them.
    const QString design = *m_homeDesign;
    const bool seguimiento = m_seguimiento;
    try {
        co_await StorageService::setHomeSelected(design);
        co_await StorageService::setSeguimientoTriple2(seguimiento);
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "no se pudo guardar:" << e.what();
        co_return;
    }
    if (!guard) co_return;
    SnackBar::success(this, QStringLiteral("Configuración guardada"));
    // A fresh home that reads the new choice; as a root route it replaces
    // the whole stack, so back from it never returns here.
    if (Navigator* navigator = Navigator::of(this))
        navigator->push(ScreenRegistry::create(QStringLiteral("CustomHome")), QStringLiteral("/home"));
}

// Leaving stores nothing; a choice not confirmed with "Guardar" is held only by this screen.
void ConfigScreen::volver() {
    // Back returns to the screen below and never builds one.
    if (Navigator* navigator = Navigator::of(this)) navigator->popScreen(this);
}
