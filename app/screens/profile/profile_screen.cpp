#include "screens/profile/profile_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "config/settings.h"
#include "navigator.h"
#include "services/http/service_exception.h"
#include "screens/common/screen_registry.h"
#include "screens/profile/business_card_screen.h"
#include "screens/profile/change_password_screen.h"
#include "screens/profile/edit_profile_screen.h"
#include "screens/profile/edit_social_profile_screen.h"
#include "screens/profile/profile_helpers.h"
#include "services/cloudinary_service.h"
#include "widgets/app_bar.h"
#include "widgets/card.h"
#include "widgets/confirm_dialog.h"
#include "widgets/no_connection_widget.h"
#include "widgets/profile_photo_widget.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

namespace {

const QStringList kTipos = {"Ahorros", "Corriente", "Monedero", "Otro"};

QCoro::Task<> nothing() { co_return; }

[[maybe_unused]] const bool registered =
    (ScreenRegistry::registerScreen(QStringLiteral("ProfileScreen"), [] { return new ProfileScreen(); }), true);

}  // namespace

// --- CuentaDialog ----------------------------------------------------------

CuentaDialog::CuentaDialog(QWidget* context, const QString& title, const std::optional<Cuenta>& cuenta, Save save)
    : ModalOverlay(context), m_save(std::move(save)) {
    setObjectName(QStringLiteral("CuentaDialog"));
    setBarrierDismissible(false);
    setPanelWidth(440);
    panelLayout()->setContentsMargins(24, 20, 24, 20);
    panelLayout()->setSpacing(12);
    auto* layout = panelLayout();
    auto* heading = new QLabel(title);
    heading->setProperty("role", "title");
    layout->addWidget(heading);

    m_banco = new FormField(FormField::Look::Plain, QStringLiteral("Banco"));
    m_numero = new FormField(FormField::Look::Plain, QStringLiteral("Número de Cuenta"));
    m_tipo = new QComboBox;
    m_tipo->addItems(kTipos);
    if (cuenta && cuenta->tipo && !kTipos.contains(*cuenta->tipo)) m_tipo->addItem(*cuenta->tipo);
    m_tipo->setPlaceholderText(QStringLiteral("Seleccione"));
    m_tipo->setCurrentIndex(cuenta && cuenta->tipo ? m_tipo->findText(*cuenta->tipo) : -1);
    m_tipoField = new FormField(FormField::Look::Plain, QStringLiteral("Tipo de Cuenta"), m_tipo);
    m_nota = new QPlainTextEdit;
    m_nota->setPlaceholderText(QStringLiteral("Información adicional sobre la cuenta"));
    m_nota->setFixedHeight(m_nota->fontMetrics().lineSpacing() * 3 + 16);
    auto* notaField = new FormField(FormField::Look::Plain, QStringLiteral("Nota (Opcional)"), m_nota);
    if (cuenta) {
        m_banco->setText(cuenta->banco.value_or(QString()));
        m_numero->setText(cuenta->numero.value_or(QString()));
        m_nota->setPlainText(cuenta->nota.value_or(QString()));
    }
    for (QWidget* w : {static_cast<QWidget*>(m_banco), static_cast<QWidget*>(m_numero),
                       static_cast<QWidget*>(m_tipoField), static_cast<QWidget*>(notaField)})
        layout->addWidget(w);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancelar = new QPushButton(QStringLiteral("Cancelar"));
    Theme::setVariant(m_cancelar, "text");
    m_guardar = new QPushButton(QStringLiteral("Guardar"));
    Theme::setVariant(m_guardar, "filled");
    buttons->addWidget(m_cancelar);
    buttons->addWidget(m_guardar);
    layout->addLayout(buttons);
    connect(m_cancelar, &QPushButton::clicked, this, [this] { finish(false); });
    connect(m_guardar, &QPushButton::clicked, this, [this] { guardar(); });
}

bool CuentaDialog::validate() {
    // Only an empty field fails: blanks are a value.
    m_banco->setError(m_banco->text().isEmpty() ? QStringLiteral("Por favor ingrese el nombre del banco") : QString());
    m_numero->setError(m_numero->text().isEmpty() ? QStringLiteral("Por favor ingrese el número de cuenta")
                                                  : QString());
    m_tipoField->setError(m_tipo->currentIndex() < 0 ? QStringLiteral("Por favor seleccione el tipo de cuenta")
                                                     : QString());
    return !m_banco->text().isEmpty() && !m_numero->text().isEmpty() && m_tipo->currentIndex() >= 0;
}

QCoro::Task<> CuentaDialog::guardar() {
    if (m_saving || !validate()) co_return;
    m_saving = true;
    QPointer<CuentaDialog> self(this);
    const QString nota = m_nota->toPlainText();
    std::optional<QString> notaArg;
    if (!nota.isEmpty()) notaArg = nota;
    Save save = m_save;
    co_await save(m_banco->text(), m_numero->text(), m_tipo->currentText(), notaArg);
    if (!self) co_return;
    finish(true);
}

// --- ProfileScreen ---------------------------------------------------------

ProfileScreen::ProfileScreen(QWidget* parent) : QWidget(parent), m_userService(Settings::instance().backendUrl) {
    setObjectName(QStringLiteral("ProfileScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new AppBar(QStringLiteral("Mi Perfil"));
    QToolButton* menuButton = bar->addAction(QStringLiteral("more_vert"), QStringLiteral("Menú"));
    auto* menu = new QMenu(menuButton);
    const std::pair<const char*, std::pair<const char*, const char*>> entries[] = {
        {"edit", {"edit", "Editar"}},
        {"edit_social", {"person_outline", "Editar Perfil Social"}},
        {"password", {"lock", "Cambiar Contraseña"}},
    };
    for (const auto& [value, look] : entries) {
        QAction* action = menu->addAction(Theme::icon(look.first, Theme::purple(), 20), QString::fromUtf8(look.second));
        const QString v = QString::fromLatin1(value);
        connect(action, &QAction::triggered, this, [this, v] { onMenu(v); });
    }
    menuButton->setMenu(menu);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setStyleSheet(menuButton->styleSheet() + QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    layout->addWidget(bar);
    m_bodyLayout = new QVBoxLayout;
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_bodyLayout, 1);
    redraw();
    cargarPerfil();
    cargarCuentas();
}

QCoro::Task<> ProfileScreen::cargarPerfil() {
    QPointer<ProfileScreen> self(this);
    try {
        const std::optional<QString> token = co_await m_auth.getToken();
        if (!self) co_return;
        if (!token) throw ServiceException(QStringLiteral("No se encontró el token de autenticación"));
        const std::optional<qint64> id = co_await m_auth.getIdConsultora();
        if (!self) co_return;
        if (!id) throw ServiceException(QStringLiteral("No se encontró el ID de la consultora"));
        const Consultora consultora = co_await m_consultoraService.getConsultora(*id);
        if (!self) co_return;
        m_consultora = consultora.toJson();
        const Json user = co_await m_userService.getUserById(*token, consultora.idUsuario);
        if (!self) co_return;
        m_user = user;
        m_isLoading = false;
        // A later successful reload leaves the no-connection view.
        m_error.reset();
    } catch (const std::exception& e) {
        if (!self) co_return;
        m_error = failureText(e);
        m_isLoading = false;
        qDebug() << "[Perfil] Error al cargar el perfil";
    }
    redraw();
}

QCoro::Task<> ProfileScreen::cargarCuentas() {
    QPointer<ProfileScreen> self(this);
    m_isLoadingCuentas = true;
    m_errorCuentas.reset();
    redraw();
    try {
        const std::optional<QString> token = co_await m_auth.getToken();
        if (!self) co_return;
        if (!token) throw ServiceException(QStringLiteral("No se encontró el token de autenticación"));
        const std::optional<qint64> id = co_await m_auth.getIdConsultora();
        if (!self) co_return;
        if (!id) throw ServiceException(QStringLiteral("No se encontró el ID de la consultora"));
        std::vector<Cuenta> cuentas = co_await m_cuentaService.getCuentas(*token, *id);
        if (!self) co_return;
        m_cuentas = std::move(cuentas);
        m_isLoadingCuentas = false;
    } catch (const std::exception& e) {
        if (!self) co_return;
        m_errorCuentas = failureText(e);
        m_isLoadingCuentas = false;
    }
    redraw();
}

QCoro::Task<> ProfileScreen::mostrarDialogoAgregarCuenta() {
    QPointer<ProfileScreen> self(this);
    auto* dialog = new CuentaDialog(this, QStringLiteral("Agregar Nueva Cuenta"), std::nullopt,
                                    [self](QString banco, QString numero, QString tipo, std::optional<QString> nota) {
                                        if (!self) return nothing();
                                        return self->agregarCuenta(banco, nota, numero, tipo);
                                    });
    dialog->open();
    co_await dialog->result();
}

QCoro::Task<> ProfileScreen::agregarCuenta(QString banco, std::optional<QString> nota, QString numero, QString tipo) {
    QPointer<ProfileScreen> self(this);
    QString failure;
    try {
        const std::optional<QString> token = co_await m_auth.getToken();
        if (!self) co_return;
        if (!token) throw ServiceException(QStringLiteral("No se encontró el token de autenticación"));
        if (!m_consultora) throw ServiceException(QStringLiteral("No se encontró la información del perfil"));
        Cuenta cuenta;
        cuenta.banco = banco;
        cuenta.numero = numero;
        cuenta.tipo = tipo;
        cuenta.nota = nota;
        cuenta.consultora = Consultora::fromJson(*m_consultora);
        co_await m_cuentaService.crearCuenta(*token, cuenta);
        if (!self) co_return;
        co_await cargarCuentas();
        if (!self) co_return;
        SnackBar::success(this, QStringLiteral("Cuenta agregada exitosamente"), 3000);
        co_return;
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    if (self) SnackBar::error(this, QStringLiteral("Error al agregar la cuenta: ") + failure, 5000);
}

QCoro::Task<> ProfileScreen::editarCuenta(Cuenta cuenta) {
    QPointer<ProfileScreen> self(this);
    auto* dialog = new CuentaDialog(this, QStringLiteral("Editar Cuenta"), cuenta,
                                    [self, cuenta](QString banco, QString numero, QString tipo,
                                                   std::optional<QString> nota) {
                                        if (!self) return nothing();
                                        // An emptied note must clear the stored one.
                                        return self->actualizarCuenta(banco, cuenta, nota.value_or(QString()), numero,
                                                                      tipo);
                                    });
    dialog->open();
    co_await dialog->result();
}

QCoro::Task<> ProfileScreen::actualizarCuenta(QString banco, Cuenta cuenta, std::optional<QString> nota, QString numero,
                                              QString tipo) {
    QPointer<ProfileScreen> self(this);
    QString failure;
    try {
        const std::optional<QString> token = co_await m_auth.getToken();
        if (!self) co_return;
        if (!token) throw ServiceException(QStringLiteral("No se encontró el token de autenticación"));
        const Cuenta cambiada = cuenta.copyWith(banco, numero, tipo, nota);
        if (!cambiada.id) throw ServiceException(QStringLiteral("La cuenta no tiene id"));
        co_await m_cuentaService.actualizarCuenta(*token, *cambiada.id, cambiada);
        if (!self) co_return;
        co_await cargarCuentas();
        if (!self) co_return;
        SnackBar::success(this, QStringLiteral("Cuenta actualizada exitosamente"), 3000);
        co_return;
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    if (self) SnackBar::error(this, QStringLiteral("Error al actualizar la cuenta: ") + failure, 5000);
}

QCoro::Task<> ProfileScreen::confirmarEliminarCuenta(Cuenta cuenta) {
    QPointer<ProfileScreen> self(this);
    const QString message = QStringLiteral("¿Está seguro de que desea eliminar la cuenta de ") +
                            cuenta.banco.value_or(QString()) +
                            QStringLiteral("?\n\nEsta acción no se puede deshacer.");
    const std::optional<bool> answer = co_await ConfirmDialog::show(
        this, QStringLiteral("Confirmar"), message, QStringLiteral("Eliminar"), QStringLiteral("Cancelar"), true);
    if (!self || answer != true) co_return;
    co_await eliminarCuenta(cuenta);
}

QCoro::Task<> ProfileScreen::eliminarCuenta(Cuenta cuenta) {
    QPointer<ProfileScreen> self(this);
    QString failure;
    try {
        const std::optional<QString> token = co_await m_auth.getToken();
        if (!self) co_return;
        if (!token) throw ServiceException(QStringLiteral("No se encontró el token de autenticación"));
        if (!cuenta.id) throw ServiceException(QStringLiteral("La cuenta no tiene id"));
        co_await m_cuentaService.eliminarCuenta(*token, *cuenta.id);
        if (!self) co_return;
        co_await cargarCuentas();
        if (!self) co_return;
        SnackBar::success(this, QStringLiteral("Cuenta eliminada exitosamente"), 3000);
        co_return;
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    if (self) SnackBar::error(this, QStringLiteral("Error al eliminar la cuenta: ") + failure, 5000);
}

QCoro::Task<> ProfileScreen::onMenu(QString value) {
    QPointer<ProfileScreen> self(this);
    Navigator* nav = Navigator::of(this);
    if (!nav) co_return;
    if (value == "password") {
        co_await nav->push(new ChangePasswordScreen());
        co_return;
    }
    // The edit screens need the record; without it there is nothing to edit.
    if (!m_consultora) {
        SnackBar::show(this, QStringLiteral("No se encontró la información del perfil"));
        co_return;
    }
    QWidget* screen = value == "edit" ? static_cast<QWidget*>(new EditProfileScreen(*m_consultora))
                                      : static_cast<QWidget*>(new EditSocialProfileScreen(*m_consultora));
    const QVariant result = co_await nav->push(screen);
    if (!self) co_return;
    if (result.toBool()) co_await cargarPerfil();
}

QCoro::Task<> ProfileScreen::abrirTarjeta() {
    Navigator* nav = Navigator::of(this);
    if (!nav || !m_consultora) co_return;
    nav->push(new BusinessCardScreen(*m_consultora, m_cuentas));
    co_return;
}

void ProfileScreen::toggleSection(const QString& key) {
    m_open[key] = !m_open.value(key);
    redraw();
}

QString ProfileScreen::valueOf(const std::optional<Json>& map, const char* key) const {
    if (!map || !profile::has(*map, key)) return QStringLiteral("No disponible");
    const Json& v = (*map)[key];
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump());
}

QWidget* ProfileScreen::buildInfoRow(const QString& label, const QString& value) {
    auto* row = new QWidget;
    auto* l = new QVBoxLayout(row);
    l->setContentsMargins(8, 4, 8, 4);
    l->setSpacing(2);
    auto* small = new QLabel(label);
    small->setProperty("role", "muted");
    small->setFont(Theme::font(9));
    auto* big = new QLabel(value);
    big->setFont(Theme::font(11, QFont::Medium));
    big->setWordWrap(true);
    big->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->addWidget(small);
    l->addWidget(big);
    return row;
}

QWidget* ProfileScreen::expandSection(QWidget* content, const QString& icon, const QString& key, const QString& title) {
    auto* card = new Card;
    auto* header = new QPushButton;
    Theme::setVariant(header, "text");
    header->setObjectName("section_" + key);
    header->setCursor(Qt::PointingHandCursor);
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(8, 6, 8, 6);
    auto* tile = Theme::iconLabel(icon, Theme::primary(), 22);
    tile->setFixedSize(36, 36);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(QStringLiteral("background: #FDF2F6; border-radius: 8px;"));
    hl->addWidget(tile);
    auto* t = new QLabel(title);
    t->setFont(Theme::font(11, QFont::DemiBold));
    t->setStyleSheet(QStringLiteral("color: #703838;"));
    hl->addWidget(t, 1);
    hl->addWidget(Theme::iconLabel(m_open.value(key) ? "expand_less" : "expand_more", Theme::purple(), 24));
    header->setMinimumHeight(52);
    card->body()->addWidget(header);
    connect(header, &QPushButton::clicked, this, [this, key] { toggleSection(key); });
    content->setVisible(m_open.value(key));
    card->body()->addWidget(content);
    return card;
}

QWidget* ProfileScreen::buildCuentasTable() {
    auto* table = new QWidget;
    auto* l = new QVBoxLayout(table);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    for (size_t i = 0; i < m_cuentas.size(); ++i) {
        const Cuenta cuenta = m_cuentas[i];
        auto* row = new QFrame;
        row->setObjectName(QStringLiteral("cuentaRow"));
        const bool last = i + 1 == m_cuentas.size();
        row->setStyleSheet(QStringLiteral("#cuentaRow { background: %1; border-bottom: 1px solid #F3E1E7; %2 }")
                               .arg(i % 2 == 0 ? "#FDF2F6" : "white",
                                    last ? "border-bottom-left-radius: 10px; border-bottom-right-radius: 10px;" : ""));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(10, 6, 6, 6);
        auto* banco = new QLabel(cuenta.banco.value_or(QString()));
        auto* numero = new QLabel(cuenta.numero.value_or(QString()));
        for (QLabel* label : {banco, numero}) {
            label->setMinimumWidth(20);
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            label->setToolTip(label->text());
            label->setText(label->fontMetrics().elidedText(label->text(), Qt::ElideRight, 150));
        }
        h->addWidget(banco, 2);
        h->addWidget(numero, 2);
        auto* edit = AppBar::iconButton("edit", "Editar", Theme::purple(), 20);
        edit->setObjectName(QStringLiteral("editarCuenta"));
        auto* del = AppBar::iconButton("delete", "Eliminar", Theme::error(), 20);
        del->setObjectName(QStringLiteral("eliminarCuenta"));
        auto* actions = new QHBoxLayout;
        actions->addStretch();
        actions->addWidget(edit);
        actions->addWidget(del);
        actions->addStretch();
        h->addLayout(actions, 1);
        connect(edit, &QToolButton::clicked, this, [this, cuenta] { editarCuenta(cuenta); });
        connect(del, &QToolButton::clicked, this, [this, cuenta] { confirmarEliminarCuenta(cuenta); });
        l->addWidget(row);
    }
    return table;
}

QWidget* ProfileScreen::buildCuentasSection() {
    auto* box = new QWidget;
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(8, 0, 8, 8);
    if (m_isLoadingCuentas) {
        l->addWidget(new Spinner(24), 0, Qt::AlignCenter);
    } else if (m_errorCuentas) {
        auto* e = new QLabel(QStringLiteral("Error: ") + *m_errorCuentas);
        e->setWordWrap(true);
        e->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::error().name()));
        l->addWidget(e);
    } else if (m_cuentas.empty()) {
        auto* e = new QLabel(QStringLiteral("No hay cuentas de recaudo disponibles"));
        e->setStyleSheet(QStringLiteral("color: #9E9E9E; font-style: italic;"));
        l->addWidget(e);
    } else {
        l->addWidget(buildCuentasTable());
    }
    auto* add = new QPushButton(Theme::icon("add", Qt::white, 20), QStringLiteral("Agregar Nueva Cuenta"));
    add->setObjectName(QStringLiteral("agregarCuenta"));
    Theme::setVariant(add, "filled");
    add->setMinimumHeight(42);
    connect(add, &QPushButton::clicked, this, [this] { mostrarDialogoAgregarCuenta(); });
    l->addWidget(add);
    return box;
}

QWidget* ProfileScreen::buildHeader() {
    auto* card = new Card;
    auto* h = new QHBoxLayout;
    card->body()->addLayout(h);
    const QString foto = profile::text(*m_consultora, "urlFoto");
    std::optional<QString> url;
    if (!foto.isEmpty()) url = CloudinaryService::instance().buildProfileImageUrl(foto);
    QPointer<ProfileScreen> self(this);
    auto* photo = new ProfilePhotoWidget(url, [self] {
        if (self) self->onMenu(QStringLiteral("edit_social"));
    });
    photo->setFixedSize(76, 76);
    h->addWidget(photo);
    auto* texts = new QVBoxLayout;
    auto* name = new QLabel(profile::text(*m_consultora, "nombres") + " " + profile::text(*m_consultora, "apellidos"));
    name->setObjectName(QStringLiteral("headerName"));
    name->setFont(Theme::font(13, QFont::DemiBold));
    name->setWordWrap(true);
    name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 4);
    auto* email = new QLabel(m_user ? profile::text(*m_user, "email") : QString());
    auto* celular = new QLabel(profile::text(*m_consultora, "celular"));
    for (QLabel* l : {email, celular}) l->setProperty("role", "muted");
    texts->addWidget(name);
    texts->addWidget(email);
    texts->addWidget(celular);
    h->addLayout(texts, 1);
    auto* qr = AppBar::iconButton("qr_code_2", "Tarjeta de presentación", Theme::primary(), 30);
    qr->setObjectName(QStringLiteral("tarjetaButton"));
    qr->setStyleSheet(QStringLiteral("QToolButton { background: #FDF2F6; border-radius: 12px; padding: 6px; }"));
    connect(qr, &QToolButton::clicked, this, [this] { abrirTarjeta(); });
    h->addWidget(qr);
    return card;
}

void ProfileScreen::redraw() {
    if (m_body) {
        m_bodyLayout->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
        m_body = nullptr;
    }
    QWidget* body = nullptr;
    if (m_isLoading) {
        body = new QWidget;
        auto* l = new QVBoxLayout(body);
        l->addWidget(new Spinner, 0, Qt::AlignCenter);
    } else if (m_error) {
        body = new NoConnectionWidget;
    } else if (!m_consultora) {
        body = new QWidget;
        auto* l = new QVBoxLayout(body);
        l->addWidget(new QLabel(QStringLiteral("No se encontró la información del perfil")), 0, Qt::AlignCenter);
    } else {
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        auto* content = new QWidget;
        auto* l = new QVBoxLayout(content);
        l->setContentsMargins(16, 12, 16, 16);
        l->setSpacing(12);
        l->addWidget(buildHeader());

        auto rows = [this](std::initializer_list<QWidget*> items) {
            auto* w = new QWidget;
            auto* v = new QVBoxLayout(w);
            v->setContentsMargins(44, 0, 0, 6);
            for (QWidget* item : items) v->addWidget(item);
            return w;
        };
        l->addWidget(expandSection(rows({buildInfoRow("Email", valueOf(m_user, "email")),
                                         buildInfoRow("Celular", valueOf(m_consultora, "celular"))}),
                                   "contact_page", "contact", QStringLiteral("Datos de Contacto")));
        l->addWidget(expandSection(rows({buildInfoRow("Tipo Documento", valueOf(m_consultora, "tipoDocumento")),
                                         buildInfoRow("Documento", valueOf(m_consultora, "documento"))}),
                                   "person", "personal", QStringLiteral("Datos Personales")));
        l->addWidget(expandSection(rows({buildInfoRow("Ciudad", valueOf(m_consultora, "ciudad")),
                                         buildInfoRow(QStringLiteral("Dirección"), valueOf(m_consultora, "direccion")),
                                         buildInfoRow("Barrio", valueOf(m_consultora, "barrio"))}),
                                   "location_on", "location", QStringLiteral("Datos de Ubicación")));
        l->addWidget(expandSection(buildCuentasSection(), "account_balance", "accounts",
                                   QStringLiteral("Cuentas de Recaudo")));
        l->addStretch();
        scroll->setWidget(content);
        body = scroll;
    }
    m_body = body;
    m_bodyLayout->addWidget(body);
    body->show();
    Q_EMIT stateChanged();
}

QStringList ProfileScreen::visibleTexts() const {
    QStringList out;
    if (!m_body) return out;
    for (QLabel* label : m_body->findChildren<QLabel*>())
        if (!label->text().isEmpty() && label->isVisibleTo(m_body)) out << label->text();
    for (QPushButton* b : m_body->findChildren<QPushButton*>())
        if (!b->text().isEmpty() && b->isVisibleTo(m_body)) out << b->text();
    return out;
}
