#pragma once

#include <QCoroTask>
#include <QMap>
#include <QWidget>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "models/cuenta.h"
#include "widgets/busy_button.h"
#include "widgets/form_field.h"
#include "services/auth_service.h"
#include "services/consultora_service.h"
#include "services/cuenta_service.h"
#include "services/user_service.h"
#include "widgets/modal_overlay.h"

class QComboBox;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

// The add and edit dialog of a collection account. "Guardar" validates,
// waits for the save and closes whatever its outcome.
class CuentaDialog : public ModalOverlay {
    Q_OBJECT
public:
    using Save = std::function<QCoro::Task<>(QString banco, QString numero, QString tipo, std::optional<QString> nota)>;

    CuentaDialog(QWidget* context, const QString& title, const std::optional<Cuenta>& cuenta, Save save);

    FormField* banco() const { return m_banco; }
    FormField* numero() const { return m_numero; }
    FormField* tipoField() const { return m_tipoField; }
    QComboBox* tipo() const { return m_tipo; }
    QPlainTextEdit* nota() const { return m_nota; }
    QPushButton* guardarButton() const { return m_guardar; }
    QPushButton* cancelarButton() const { return m_cancelar; }

    bool validate();
    QCoro::Task<> guardar();

private:
    FormField* m_banco;
    FormField* m_numero;
    FormField* m_tipoField;
    QComboBox* m_tipo;
    QPlainTextEdit* m_nota;
    QPushButton* m_guardar;
    QPushButton* m_cancelar;
    Save m_save;
    bool m_saving = false;
};

class ProfileScreen : public QWidget {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    explicit ProfileScreen(QWidget* parent = nullptr);

    QCoro::Task<> cargarPerfil();
    QCoro::Task<> cargarCuentas();
    QCoro::Task<> mostrarDialogoAgregarCuenta();
    QCoro::Task<> agregarCuenta(QString banco, std::optional<QString> nota, QString numero, QString tipo);
    QCoro::Task<> editarCuenta(Cuenta cuenta);
    QCoro::Task<> actualizarCuenta(QString banco, Cuenta cuenta, std::optional<QString> nota, QString numero,
                                   QString tipo);
    QCoro::Task<> confirmarEliminarCuenta(Cuenta cuenta);
    QCoro::Task<> eliminarCuenta(Cuenta cuenta);

    // Menu entries ("edit", "edit_social", "password") and the card tile.
    QCoro::Task<> onMenu(QString value);
    QCoro::Task<> abrirTarjeta();

    bool isLoading() const { return m_isLoading; }
    std::optional<QString> errorText() const { return m_error; }
    const std::optional<Json>& consultora() const { return m_consultora; }
    const std::optional<Json>& user() const { return m_user; }
    const std::vector<Cuenta>& cuentas() const { return m_cuentas; }
    bool isLoadingCuentas() const { return m_isLoadingCuentas; }
    std::optional<QString> errorCuentas() const { return m_errorCuentas; }
    bool isSectionOpen(const QString& key) const { return m_open.value(key); }
    void toggleSection(const QString& key);

    // Texts a person sees (for tests and the screenshots).
    QStringList visibleTexts() const;

Q_SIGNALS:
    void stateChanged();

private:
    void redraw();
    QWidget* buildHeader();
    QWidget* expandSection(QWidget* content, const QString& icon, const QString& key, const QString& title);
    QWidget* buildInfoRow(const QString& label, const QString& value);
    QWidget* buildCuentasSection();
    QWidget* buildCuentasTable();
    QString valueOf(const std::optional<Json>& map, const char* key) const;

    AuthService m_auth;
    ConsultoraService m_consultoraService;
    UserService m_userService;
    CuentaService m_cuentaService;

    bool m_isLoading = true;
    std::optional<QString> m_error;
    std::optional<Json> m_consultora;
    std::optional<Json> m_user;
    std::vector<Cuenta> m_cuentas;
    bool m_isLoadingCuentas = false;
    std::optional<QString> m_errorCuentas;
    QMap<QString, bool> m_open{{"contact", false}, {"personal", false}, {"location", false}, {"accounts", false}};

    QVBoxLayout* m_bodyLayout = nullptr;
    QWidget* m_body = nullptr;
};
