/*
 * Keeps the state of a profile page apart from the widgets that show it. The cargar* coroutines
 * stand for two separate loads, the record and its bank accounts, each with a loading flag and an
 * error text of its own. The widgets are built once and redraw() brings them in line with the
 * state, so a change of state needs a redraw before it is seen. Collapsible sections are tracked
 * by string key in m_open, and m_values ties value labels to record fields.
 */
#pragma once

#include <QCoroTask>
#include <QMap>
#include <QWidget>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "models/consultora.h"
#include "models/cuenta.h"
#include "screens/profile/cuenta_dialog.h"
#include "services/auth_service.h"
#include "services/consultora_service.h"
#include "services/cuenta_service.h"
#include "services/user_service.h"

class NoConnectionWidget;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

class ProfileScreen : public QWidget {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    explicit ProfileScreen(QWidget* parent = nullptr);

    QCoro::Task<> cargarPerfil();
    QCoro::Task<> cargarCuentas();
    QCoro::Task<> mostrarDialogoAgregarCuenta();
    // Arguments are taken by value because a coroutine copies them into its frame; a reference
    // could dangle once the task is suspended and the caller has moved on.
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
    // Returned by reference to the live member, so a caller that waits on a task should copy what
    // it needs first.
    const std::optional<Consultora>& consultora() const { return m_consultora; }
    const std::vector<Cuenta>& cuentas() const { return m_cuentas; }
    bool isLoadingCuentas() const { return m_isLoadingCuentas; }
    std::optional<QString> errorCuentas() const { return m_errorCuentas; }
    // QMap::value gives false for an unknown key and does not insert it, so a misspelt key reads
    // as a closed section.
    bool isSectionOpen(const QString& key) const { return m_open.value(key); }
    void toggleSection(const QString& key);

    // Texts a person sees (for tests and the screenshots).
    QStringList visibleTexts() const;
    QScrollArea* scrollArea() const { return m_profilePage; }

Q_SIGNALS:
    void stateChanged();

private:
    struct Section {
        QWidget* content = nullptr;
        QLabel* chevron = nullptr;
    };

    // The widgets are built once; redraw() only sets their texts and
    // shows the right page, so the reader keeps her place.
    void buildPages();
    QWidget* buildHeader();
    QWidget* buildSection(QWidget* content, const QString& icon, const QString& key, const QString& title);
    // A field of her record; null stands for the user account's e-mail.
    using Campo = std::optional<QString> Consultora::*;
    // A Campo is a pointer to member, so a row can be tied to a field before a record exists and
    // read later as record.*campo. The null one must be tested before it is applied to a record.
    QWidget* buildInfoRows(std::initializer_list<std::pair<QString, Campo>> rows);
    QWidget* buildCuentasSection();
    void redraw();
    void redrawHeader();
    void redrawCuentas();
    void rebuildCuentasTable();

    AuthService m_auth;
    ConsultoraService m_consultoraService;
    UserService m_userService;
    CuentaService m_cuentaService;

    // Starts true, so the page counts as loading before the first request; m_isLoadingCuentas
    // starts false.
    bool m_isLoading = true;
    std::optional<QString> m_error;
    std::optional<Consultora> m_consultora;
    std::optional<Json> m_user;
    std::vector<Cuenta> m_cuentas;
    bool m_isLoadingCuentas = false;
    std::optional<QString> m_errorCuentas;
    QMap<QString, bool> m_open{{"contact", false}, {"personal", false}, {"location", false}, {"accounts", false}};

    QStackedWidget* m_pages = nullptr;
    QWidget* m_loadingPage = nullptr;
    NoConnectionWidget* m_errorPage = nullptr;
    QWidget* m_missingPage = nullptr;
    QScrollArea* m_profilePage = nullptr;
    QVBoxLayout* m_photoSlot = nullptr;
    QWidget* m_photo = nullptr;
    std::optional<QString> m_photoUrl;
    QLabel* m_name = nullptr;
    QLabel* m_email = nullptr;
    QLabel* m_celular = nullptr;
    QMap<QString, Section> m_sections;
    std::vector<std::pair<QLabel*, Campo>> m_values;
    QStackedWidget* m_cuentasState = nullptr;
    QLabel* m_cuentasError = nullptr;
    QWidget* m_cuentasTable = nullptr;
    std::vector<Cuenta> m_cuentasShown;  // what the table was built from
};
